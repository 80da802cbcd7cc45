/*
 * Replaces any notice already on the parent, sizes a dark band around a text label, starts timed
 * fades on both and adds the band to the parent, which keeps it until the band's last action
 * removes it.
 */
#include "engine/scene/Notice.h"

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"

namespace engine {

namespace {
constexpr float kPadX = 14, kPadY = 7;
constexpr float kFadeSeconds = 0.4f;
}  // namespace

Notice* Notice::show(Node* parent, const std::string& text, const Vec2& centre,
                     const Color3B& color, float seconds) {
    if (!parent)
        return nullptr;
    if (Node* old = parent->getChildByTag(kTag))
        old->removeFromParent();
    auto* notice = new Notice();
    if (!notice->initWithColor(Color4B(20, 20, 20, 220), 0, 0)) {
        delete notice;
        return nullptr;
    }
    notice->autorelease();
    notice->text_ = text;
    Label* label = Label::createWithSystemFont(text, "Helvetica", kFontSize);
    if (label) {
        const Size s = label->getContentSize();
        notice->setContentSize(Size(s.width + 2 * kPadX, s.height + 2 * kPadY));
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        label->setPosition(notice->getContentSize().width / 2, notice->getContentSize().height / 2);
        label->setColor(color);
        notice->addChild(label);
        notice->label_ = label;
        // Opacity does not cascade to children, so the label runs its own fade, with the same
        // delay and length as the band's, and the two vanish together.
        label->runAction(
            Sequence::create(DelayTime::create(seconds), FadeTo::create(kFadeSeconds, 0)));
    }
    const Size size = notice->getContentSize();
    // A layer is placed by its lower-left corner: a 128 by 34 band centred at (200, 100) goes to
    // (136, 83).
    notice->setPosition(centre.x - size.width / 2, centre.y - size.height / 2);
    notice->runAction(Sequence::create(DelayTime::create(seconds), FadeTo::create(kFadeSeconds, 0),
                                       RemoveSelf::create()));
    parent->addChild(notice, 1000, kTag);
    if (Director* d = Director::getInstance())
        d->reportNotice(text);
    return notice;
}

}  // namespace engine
