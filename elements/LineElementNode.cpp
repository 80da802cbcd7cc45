#include "elements/LineElementNode.h"

#include <cmath>

#include "common/Helpers.h"
#include "elements/ElementKinds.h"
#include "engine/scene/Sprite.h"

namespace zelvor {

namespace {
// The ground image is drawn for this band, whatever the scale.
constexpr float kGroundLineHeight = 20;
}  // namespace

LineElementNode* LineElementNode::create() {
    return engine::createAutoreleased<LineElementNode>();
}

bool LineElementNode::init() {
    if (!BaseElementNode::init())
        return false;
    setName("line");
    setTag(kTagLine);
    return true;
}

void LineElementNode::initWithPoints(const engine::Vec2& a, const engine::Vec2& b) {
    removeAllChildren();
    applyBoxRule(a, b);
    if (engine::Sprite* ground = createSkinSprite("_groundline.png")) {
        // Top-left corner on the line; the image keeps its own size.
        ground->setAnchorPoint(engine::Vec2(0, 1));
        ground->setPosition(0, 0);
        // The strip is drawn for the full level width; a shorter line shows
        // only its own length of it rather than running on past its end.
        engine::SpriteFrame* strip = ground->getSpriteFrame();
        const float length = extent.x;
        if (strip && length > 0 && length < strip->getRect().size.width) {
            engine::Rect cut = strip->getRect();
            cut.size.width = length;
            ground->setSpriteFrame(engine::SpriteFrame::create(strip->getTexture(), cut));
        }
        addChild(ground);
    }
    setContentSize(
        engine::Size(static_cast<float>(trunc(std::fabs(a.x - b.x))), kGroundLineHeight));
}

void LineElementNode::appendLines() {
    lines.emplace_back(getP1(), getP2(), kLineSolid);
}

}  // namespace zelvor
