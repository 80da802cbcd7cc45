/*
 * Edits one line of UTF-8 text inside a box, with a caret, a selection and sideways scrolling.
 * Touches give or take focus, while insertText and handleKey change the text or move the caret.
 * caret_ and selectionAnchor_ count characters, not bytes, and the selection is whatever lies
 * between them; equal values mean none. Each change ends in refreshLabel, which works out the
 * scroll and places label, caret bar and selection, and visit then clips the drawing if the text
 * does not fit.
 */
#include "engine/scene/EditBox.h"

#include <algorithm>
#include <cmath>

#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {
constexpr const char* kBoxFont = "Helvetica";
const Color4B kSelectionColor(120, 170, 255, 255);

// Byte offset of character `index` (clamped to the end).
size_t byteOf(const std::string& s, int index) {
    size_t i = 0;
    int n = 0;
    while (i < s.size()) {
        // Bytes of the form 10xxxxxx continue a character; any other byte starts one. In "aéb" the
        // é takes bytes 1 and 2, so index 2 gives offset 3.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == index)
                return i;
            ++n;
        }
        ++i;
    }
    return s.size();
}
int utf8Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}
// The first n characters of s.
std::string cutTo(const std::string& s, int n) {
    return s.substr(0, byteOf(s, n));
}
}  // namespace

EditBox* EditBox::create(const Size& size, const std::string& backgroundImage, float fontSize) {
    auto* e = new EditBox();
    if (!e->initWithSize(size, backgroundImage, fontSize)) {
        delete e;
        return nullptr;
    }
    e->autorelease();
    return e;
}

bool EditBox::initWithSize(const Size& size, const std::string& backgroundImage, float fontSize) {
    anchor_ = {0.5f, 0.5f};
    setContentSize(size);
    if (NineSliceSprite* bg = NineSliceSprite::create(backgroundImage)) {
        bg->setAnchorPoint({0, 0});
        bg->setContentSize(size);
        addChild(bg, -2);
        background_ = bg;
    }
    if (fontSize <= 0)
        fontSize = size.height * 0.6f;
    selection_ = ColorLayer::create(kSelectionColor, 0, fontSize * 1.2f);
    if (selection_) {
        selection_->setPosition(kPadding, (size.height - fontSize * 1.2f) / 2);
        selection_->setVisible(false);
        addChild(selection_, -1);
    }
    label_ = Label::createWithSystemFont("", kBoxFont, fontSize);
    if (label_) {
        label_->setAnchorPoint({0, 0.5f});
        label_->setPosition(kPadding, size.height / 2);
        addChild(label_);
    }
    // A hidden second label for textWidth, so that measuring part of the text does not disturb the
    // one on show.
    measure_ = Label::createWithSystemFont("", kBoxFont, fontSize);
    if (measure_) {
        measure_->setVisible(false);
        addChild(measure_);
    }
    caretBar_ = ColorLayer::create(Color4B(40, 40, 40, 255), 1.5f, fontSize * 1.2f);
    if (caretBar_) {
        caretBar_->setVisible(false);
        addChild(caretBar_, 1);
    }
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // A touch outside takes the focus away but returns false, so it is not claimed by this box.
    // Returning true claims it, and focus then waits for onTouchEnded.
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
    listener->onTouchEnded = [this](Touch*) {
        // A click selects the whole text, so that typing replaces it.
        setFocus(true);
        selectAll();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          this);
    refreshLabel();
    return true;
}

int EditBox::length() const {
    return utf8Length(text_);
}

void EditBox::setText(const std::string& text) {
    // Cut by characters, so a multi-byte one is never split. Unlike typing, this does not call
    // onTextChanged_.
    text_ = utf8Length(text) > maxLength_ ? cutTo(text, maxLength_) : text;
    caret_ = selectionAnchor_ = length();
    scroll_ = 0;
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

void EditBox::setMaxLength(int n) {
    maxLength_ = std::max(0, n);
    if (length() > maxLength_)
        setText(text_);
}

int EditBox::getSelectionStart() const {
    return std::min(caret_, selectionAnchor_);
}

int EditBox::getSelectionEnd() const {
    return std::max(caret_, selectionAnchor_);
}

void EditBox::selectAll() {
    selectionAnchor_ = 0;
    caret_ = length();
    refreshLabel();
}

void EditBox::setFocus(bool focused) {
    const bool was = focused_;
    focused_ = focused;
    // On losing focus the director's entry is cleared only if it still names this box; another box
    // that has taken over keeps it.
    if (Director* d = Director::getInstance()) {
        if (focused)
            d->setFocusedEditBox(this);
        else if (d->getFocusedEditBox() == this)
            d->setFocusedEditBox(nullptr);
    }
    if (!focused)
        selectionAnchor_ = caret_;
    refreshLabel();
    // Called last and only on a real change, so the handler sees the new state and repeated calls
    // stay quiet.
    if (was != focused && onFocusChanged_)
        onFocusChanged_(this);
}

void EditBox::changed() {
    refreshLabel();
    if (onTextChanged_)
        onTextChanged_(this);
}

// Turns character positions into byte offsets before erasing and leaves the caret where the
// selection began. Does nothing to the text when the selection is empty. Callers must follow with
// changed(), as nothing is redrawn or reported here.
void EditBox::eraseSelection() {
    const int from = getSelectionStart(), to = getSelectionEnd();
    const size_t a = byteOf(text_, from), b = byteOf(text_, to);
    text_.erase(a, b - a);
    caret_ = selectionAnchor_ = from;
}

void EditBox::insertText(const std::string& typed) {
    for (unsigned char c : typed)
        if (c < 0x20 || c == 0x7F)
            return;  // control characters are not text
    // What a property list cannot hold (U+FFFE, broken UTF-8 ...) never gets
    // into the box: the name must survive a save.
    const std::string utf8 = xmlSafeText(typed);
    // The selected characters are about to go, so they do not count: with a limit of 10, a full
    // box with 3 selected accepts 2 more (10 - 3 + 2 = 9). Text that does not fit is refused
    // whole, not cut.
    const int selected = getSelectionEnd() - getSelectionStart();
    if (length() - selected + utf8Length(utf8) > maxLength_)
        return;
    if (utf8.empty())
        return;
    // Comes after all the refusals, so rejected input leaves the selection untouched. It also sets
    // caret_ to the place where the new text goes.
    eraseSelection();
    text_.insert(byteOf(text_, caret_), utf8);
    caret_ += utf8Length(utf8);
    selectionAnchor_ = caret_;
    changed();
}

void EditBox::deleteBackward() {
    if (getSelectionEnd() > getSelectionStart()) {
        eraseSelection();
    } else {
        if (caret_ == 0)
            return;
        // Selects the character before the caret and erases that: from caret 3, characters 2 to 3
        // go and the caret ends at 2.
        selectionAnchor_ = caret_ - 1;
        eraseSelection();
    }
    changed();
}

void EditBox::deleteForward() {
    if (getSelectionEnd() > getSelectionStart()) {
        eraseSelection();
    } else {
        if (caret_ >= length())
            return;
        // Here the anchor lies after the caret, so erasing leaves the caret in place.
        selectionAnchor_ = caret_ + 1;
        eraseSelection();
    }
    changed();
}

void EditBox::handleKey(KeyCode key) {
    const bool selected = getSelectionEnd() > getSelectionStart();
    switch (key) {
        case KeyCode::Backspace:
            deleteBackward();
            return;
        case KeyCode::Delete:
            deleteForward();
            return;
        case KeyCode::LeftArrow:
            // With a selection, an arrow jumps to its edge on that side instead of moving by one
            // character.
            caret_ = selected ? getSelectionStart() : std::max(0, caret_ - 1);
            break;
        case KeyCode::RightArrow:
            caret_ = selected ? getSelectionEnd() : std::min(length(), caret_ + 1);
            break;
        case KeyCode::Home:
            caret_ = 0;
            break;
        case KeyCode::End:
            caret_ = length();
            break;
        case KeyCode::Enter:
        case KeyCode::Escape:
            setFocus(false);
            return;
        default:
            return;
    }
    // Reached by the caret keys alone; moving the anchor along drops the selection.
    selectionAnchor_ = caret_;
    refreshLabel();
}

EditBox* EditBox::getFocused() {
    Director* d = Director::getInstance();
    return d ? d->getFocusedEditBox() : nullptr;
}

// Measures the first `chars` characters as one string. Though const, it rewrites the text of
// measure_, so only the returned width may be relied on afterwards.
float EditBox::textWidth(int chars) const {
    if (!measure_ || chars <= 0)
        return 0;
    measure_->setString(cutTo(text_, chars));
    return measure_->getContentSize().width;
}

void EditBox::refreshLabel() {
    if (!label_)
        return;
    const bool empty = text_.empty();
    label_->setString(empty ? placeholder_ : text_);
    label_->setColor(empty ? Color3B(150, 150, 150) : fontColor_);
    if (empty && focused_)
        label_->setString("");

    // Keep the caret inside the box: scroll the text under it.
    const float inner = contentSize_.width - 2 * kPadding;
    const float caretX = empty ? 0 : textWidth(caret_);
    // With 100 points of room, a caret at 130 scrolls the text by 30. If it then moves to 10, it
    // would stand at -20, so the next test lowers the scroll to 10.
    if (caretX - scroll_ > inner)
        scroll_ = caretX - inner;
    if (caretX - scroll_ < 0)
        scroll_ = caretX;
    const float full = empty ? 0 : label_->getContentSize().width;
    // No empty room at the end while the text is longer than the box.
    scroll_ = std::max(0.0f, std::min(scroll_, std::max(0.0f, full - inner)));
    // The limit above may have lowered the scroll. With room in the box, this acts only if the
    // caret's measured position exceeds the label's own width.
    if (caretX - scroll_ > inner)
        scroll_ = caretX - inner;
    label_->setPosition(kPadding - scroll_, contentSize_.height / 2);

    if (caretBar_) {
        caretBar_->setVisible(focused_);
        caretBar_->setPosition(kPadding + caretX - scroll_,
                               (contentSize_.height - caretBar_->getContentSize().height) / 2);
    }
    if (selection_) {
        const int from = getSelectionStart(), to = getSelectionEnd();
        const bool shown = focused_ && to > from;
        selection_->setVisible(shown);
        if (shown) {
            // Both edges are measured from the start of the text, then shifted by the scroll like
            // the label.
            const float a = textWidth(from), b = textWidth(to);
            selection_->setContentSize(Size(b - a, selection_->getContentSize().height));
            selection_->setPositionX(kPadding + a - scroll_);
        }
    }
}

void EditBox::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    // A long text scrolls inside the box and must not run over what is
    // beside it; a short one needs no clipping.
    const float textRight = label_ ? label_->getPositionX() + label_->getContentSize().width : 0;
    // The right edge is tested as well as the scroll, because a long placeholder overruns the box
    // with scroll_ at 0.
    if (!isVisible() || (scroll_ == 0 && textRight <= contentSize_.width - kPadding)) {
        Node::visit(renderer, parentTransform);
        return;
    }
    const AffineTransform t = parentTransform * getNodeToParentTransform();
    const Vec2 a = t.apply(Vec2(0, 0));
    const Vec2 b = t.apply(Vec2(contentSize_.width, contentSize_.height));
    float sx = 1, sy = 1;
    if (const View* view = Director::getInstance()->getView()) {
        sx = view->getScaleX();
        sy = view->getScaleY();
    }
    // Two opposite corners are enough for a box that is moved, scaled or flipped; min and abs put
    // flipped corners in order. The view's scale turns design points into the frame points
    // enableScissor takes: at scale 2, a left edge at 100 becomes 200.
    const Rect clip(std::min(a.x, b.x) * sx, std::min(a.y, b.y) * sy, std::abs(b.x - a.x) * sx,
                    std::abs(b.y - a.y) * sy);
    // Visiting only queues drawing, so the scissor must be queued too, on before the children's
    // commands and off after them. Setting it directly here would miss the flush. The rectangle is
    // captured by value because it is used after this method returns.
    renderer.addCustomCommand([&renderer, clip] { renderer.enableScissor(clip); });
    Node::visit(renderer, parentTransform);
    renderer.addCustomCommand([&renderer] { renderer.disableScissor(); });
}

}  // namespace engine
