/*
 * Gives scenes and layers their default size and turns filled layers into quads for the renderer.
 * A plain layer puts its colour and opacity into the vertices, while a gradient layer bakes its
 * colours into a texture one texel wide, keeps that between draws and stretches it over the layer.
 * Both paths use the transform handed to draw(), so moving a layer changes only its corners.
 */
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>

#include "engine/director/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
// Without a director the size falls back to 960 by 640, so layers can still be initialised.
Size winSize() {
    Director* d = Director::getInstance();
    return d ? d->getWinSize() : Size(960, 640);
}
Color4B withOpacity(const Color3B& c, uint8_t opacity) {
    return Color4B(c, opacity);
}
bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
// A column taller than any output we draw to is not worth its memory.
constexpr int kMaxColumnRows = 16384;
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
    // Must follow Layer::init(), which sets the window size; this replaces it with the caller's.
    setContentSize({w, h});
    return true;
}

void ColorLayer::setBatchTexture(Texture2D* texture) {
    Vec2 uv;
    // A texture without a white texel is dropped, and draw() then passes a null texture.
    batchTexture_ = texture && texture->findWhiteTexel(uv) ? texture : nullptr;
    whiteTexel_ = uv;
}

void ColorLayer::draw(Renderer& renderer, const AffineTransform& t) {
    if (opacity_ == 0)
        return;
    const Color4B c = withOpacity(color_, opacity_);
    const float w = contentSize_.width, h = contentSize_.height;
    const float u = whiteTexel_.x, v = whiteTexel_.y;
    // Corners go lower left, lower right, upper left, upper right. All four share one texel, so
    // the vertex colour alone decides what shows.
    WorldVertex q[4] = {{t.apply({0, 0}), u, v, c},
                        {t.apply({w, 0}), u, v, c},
                        {t.apply({0, h}), u, v, c},
                        {t.apply({w, h}), u, v, c}};
    renderer.addQuad(batchTexture_.get(), blend_, q);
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
    // The node's opacity scales both ends: a start opacity of 200 at node opacity 128 gives 200 *
    // 128 / 255 = 100.
    auto scaled = [this](uint8_t a) { return static_cast<uint8_t>(a * opacity_ / 255); };
    const Color4B top(start_, scaled(startOpacity_));
    const Color4B bottom(end_, scaled(endOpacity_));
    if (w <= 0 || h <= 0)
        return;
    // The layer's height in output pixels, along its own up direction.
    const Size px = renderer.getPixelScale();
    // Subtracting the transformed origin cancels the translation, leaving only scale and rotation
    // in the length.
    const Vec2 up = t.apply({0, h}) - t.apply({0, 0});
    const float length =
        std::sqrt(up.x * px.width * up.x * px.width + up.y * px.height * up.y * px.height);
    const int rows = std::clamp(static_cast<int>(std::lround(length)), 1, kMaxColumnRows);
    // The compared colours already include the node's opacity, so fading the layer rebuilds the
    // column too, while moving it or changing its width alone does not. If creation fails, column_
    // stays null and the next draw tries again.
    if (!column_ || rows != columnRows_ || !sameColor(top, columnTop_) ||
        !sameColor(bottom, columnBottom_)) {
        Image image;
        image.width = 1;
        image.height = rows;
        image.rgba.resize(static_cast<size_t>(rows) * 4);
        const uint8_t from[4] = {top.r, top.g, top.b, top.a};
        const uint8_t to[4] = {bottom.r, bottom.g, bottom.b, bottom.a};
        // With two rows f is 0.25 and 0.75, so a channel running from 0 to 200 becomes 50 and 150.
        for (int row = 0; row < rows; ++row) {
            // Each output row takes the colour at its centre.
            const float f = (static_cast<float>(row) + 0.5f) / static_cast<float>(rows);
            for (int c = 0; c < 4; ++c)
                image.rgba[static_cast<size_t>(row) * 4 + c] =
                    static_cast<uint8_t>(std::lround(from[c] + (to[c] - from[c]) * f));
        }
        column_ = Texture2D::createWithImage(std::move(image));
        columnRows_ = rows;
        columnTop_ = top;
        columnBottom_ = bottom;
    }
    if (!column_)
        return;
    const Color4B white(255, 255, 255, 255);
    // Row 0 holds the start colour, so v = 0 belongs to the top corners. The vertices stay white
    // because the texels already carry colour and opacity.
    WorldVertex q[4] = {{t.apply({0, 0}), 0, 1, white},
                        {t.apply({w, 0}), 1, 1, white},
                        {t.apply({0, h}), 0, 0, white},
                        {t.apply({w, h}), 1, 0, white}};
    renderer.addQuad(column_.get(), BlendMode::Alpha, q);
}

}  // namespace engine
