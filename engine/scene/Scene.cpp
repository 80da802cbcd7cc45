#include "engine/scene/Scene.h"

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
Size winSize() {
    Director* d = Director::getInstance();
    return d ? d->getWinSize() : Size(960, 640);
}
Color4B withOpacity(const Color3B& c, uint8_t opacity) {
    return Color4B(c, opacity);
}
}  // namespace

Scene* Scene::create() {
    return createAutoreleased<Scene>();
}

bool Scene::init() {
    setContentSize(winSize());
    return true;
}

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    ignoreAnchorForPosition_ = true;
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(winSize());
    return true;
}

ColorLayer* ColorLayer::create(const Color4B& color) {
    const Size s = winSize();
    return create(color, s.width, s.height);
}

ColorLayer* ColorLayer::create(const Color4B& color, float w, float h) {
    auto* l = new ColorLayer();
    if (!l->initWithColor(color, w, h)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool ColorLayer::initWithColor(const Color4B& color, float w, float h) {
    if (!Layer::init())
        return false;
    color_ = color.rgb();
    opacity_ = color.a;
    setContentSize({w, h});
    return true;
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& t) {
    if (opacity_ == 0)
        return;
    const Color4B c = withOpacity(color_, opacity_);
    const float w = contentSize_.width, h = contentSize_.height;
    WorldVertex q[4] = {{t.apply({0, 0}), 0, 0, c},
                        {t.apply({w, 0}), 0, 0, c},
                        {t.apply({0, h}), 0, 0, c},
                        {t.apply({w, h}), 0, 0, c}};
    renderer.addQuad(nullptr, blend_, q);
}

GradientLayer* GradientLayer::create(const Color4B& start, const Color4B& end) {
    auto* l = new GradientLayer();
    if (!l->initWithColors(start, end)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

bool GradientLayer::initWithColors(const Color4B& start, const Color4B& end) {
    if (!Layer::init())
        return false;
    start_ = start.rgb();
    end_ = end.rgb();
    startOpacity_ = start.a;
    endOpacity_ = end.a;
    return true;
}

void GradientLayer::draw(Renderer& renderer, const AffineTransform& t) {
    const float w = contentSize_.width, h = contentSize_.height;
    auto scaled = [this](uint8_t a) { return static_cast<uint8_t>(a * opacity_ / 255); };
    const Color4B top(start_, scaled(startOpacity_));
    const Color4B bottom(end_, scaled(endOpacity_));
    WorldVertex q[4] = {{t.apply({0, 0}), 0, 0, bottom},
                        {t.apply({w, 0}), 0, 0, bottom},
                        {t.apply({0, h}), 0, 0, top},
                        {t.apply({w, h}), 0, 0, top}};
    renderer.addQuad(nullptr, BlendMode::Alpha, q);
}

}  // namespace engine
