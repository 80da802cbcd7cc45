#pragma once
// A one-line text box. A tap on it takes the keyboard focus and selects the
// whole text, so that typing replaces it; typed text arrives from the platform
// while it has focus; a tap elsewhere, Enter or Escape gives the focus up.
// Home, End and the arrows move the caret, Backspace and Delete erase; a text
// wider than the box scrolls inside it to keep the caret in view. Shows the
// placeholder while empty.

#include <functional>
#include <string>

#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace engine {

class ColorLayer;
class Label;
class NineSliceSprite;

class EditBox : public Node {
  public:
    // backgroundImage: a nine-slice image stretched over the size. The text is
    // fontSize points high; 0 takes it from the box's height.
    static EditBox* create(const Size& size, const std::string& backgroundImage,
                           float fontSize = 0);
    bool initWithSize(const Size& size, const std::string& backgroundImage, float fontSize = 0);

    // Replaces the text (cut to the maximum length); the caret goes to its end.
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setFontColor(const Color3B& color);
    const Color3B& getFontColor() const { return fontColor_; }
    // In characters; longer texts are cut.
    void setMaxLength(int n);
    int getMaxLength() const { return maxLength_; }

    bool hasFocus() const { return focused_; }
    void setFocus(bool focused);
    // Platform text input, delivered to the focused box: replaces the
    // selection; what would pass the maximum length is dropped.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void deleteForward();
    // An editing key while focused (arrows, Home, End, Backspace, Delete,
    // Enter, Escape); other keys do nothing here.
    void handleKey(KeyCode key);

    // Caret and selection, as character indices; the selection runs between
    // the anchor and the caret.
    int getCaret() const { return caret_; }
    int getSelectionStart() const;
    int getSelectionEnd() const;
    void selectAll();
    // How far the text is scrolled left, in points.
    float getScroll() const { return scroll_; }

    // Called after every change the user makes to the text (not setText).
    void setOnTextChanged(std::function<void(EditBox*)> fn) { onTextChanged_ = std::move(fn); }
    // Called when the box gains or loses the focus.
    void setOnFocusChanged(std::function<void(EditBox*)> fn) { onFocusChanged_ = std::move(fn); }

    // The box with keyboard focus, if any.
    static EditBox* getFocused();

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

    static constexpr float kPadding = 6;

  private:
    void refreshLabel();
    void changed();
    // Width of the first n characters in the box's font.
    float textWidth(int chars) const;
    int length() const;
    void eraseSelection();

    std::string text_, placeholder_;
    Color3B fontColor_{0, 0, 0};
    int maxLength_ = 64;
    bool focused_ = false;
    int caret_ = 0;            // characters
    int selectionAnchor_ = 0;  // the other end of the selection
    float scroll_ = 0;
    Label* label_ = nullptr;                 // child
    Label* measure_ = nullptr;               // child, never drawn
    ColorLayer* selection_ = nullptr;        // child
    ColorLayer* caretBar_ = nullptr;         // child
    NineSliceSprite* background_ = nullptr;  // child
    std::function<void(EditBox*)> onTextChanged_;
    std::function<void(EditBox*)> onFocusChanged_;
};

}  // namespace engine
