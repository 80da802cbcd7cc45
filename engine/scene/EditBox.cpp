#include "engine/scene/EditBox.h"

#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {
constexpr const char* kBoxFont = "Helvetica";
// Removes the last UTF-8 character.
void popUtf8(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80)
            break;
    }
}
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}
}  // namespace

EditBox* EditBox::create(const Size& size, const std::string& backgroundImage) {
    auto* e = new EditBox();
    if (!e->initWithSize(size, backgroundImage)) {
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

bool EditBox::initWithSize(const Size& size, const std::string& backgroundImage) {
    anchor_ = {0.5f, 0.5f};
    setContentSize(size);
    if (NineSliceSprite* bg = NineSliceSprite::create(backgroundImage)) {
        bg->setAnchorPoint({0, 0});
        bg->setContentSize(size);
        addChild(bg, -1);
        background_ = bg;
    }
    label_ = Label::createWithSystemFont("", kBoxFont, size.height * 0.6f);
    if (label_) {
        label_->setAnchorPoint({0, 0.5f});
        label_->setPosition(6, size.height / 2);
        addChild(label_);
    }
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* t) {
        const Vec2 p = convertToNodeSpace(t->getLocation());
        const bool inside = Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
        if (!inside) {
            if (focused_)
                setFocus(false);
            return false;
        }
        return true;
    };
    listener->onTouchEnded = [this](Touch*) { setFocus(true); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          this);
    refreshLabel();
    return true;
}

void EditBox::setText(const std::string& text) {
    text_ = text;
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refreshLabel();
}

void EditBox::setFontColor(const Color3B& color) {
    fontColor_ = color;
    refreshLabel();
}

void EditBox::setFocus(bool focused) {
    focused_ = focused;
    if (Director* d = Director::getInstance()) {
        if (focused)
            d->setFocusedEditBox(this);
        else if (d->getFocusedEditBox() == this)
            d->setFocusedEditBox(nullptr);
    }
    refreshLabel();
}

void EditBox::insertText(const std::string& utf8) {
    for (unsigned char c : utf8)
        if (c < 0x20 || c == 0x7F)
            return;  // control characters are not text
    if (static_cast<int>(utf8Length(text_) + utf8Length(utf8)) > maxLength_)
        return;
    text_ += utf8;
    refreshLabel();
}

void EditBox::deleteBackward() {
    popUtf8(text_);
    refreshLabel();
}

EditBox* EditBox::getFocused() {
    Director* d = Director::getInstance();
    return d ? d->getFocusedEditBox() : nullptr;
}

void EditBox::refreshLabel() {
    if (!label_)
        return;
    const bool empty = text_.empty();
    label_->setString(empty ? placeholder_ : text_ + (focused_ ? "|" : ""));
    if (empty && focused_)
        label_->setString("|");
    label_->setColor(empty ? Color3B(150, 150, 150) : fontColor_);
}

}  // namespace engine
