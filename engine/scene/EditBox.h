#pragma once
// A one-line text box. A tap on it takes the keyboard focus; typed text
// arrives from the platform while it has focus; a tap elsewhere, Enter or
// Escape gives the focus up. Shows the placeholder while empty.

#include <string>

#include "engine/input/EventListener.h"
#include "engine/scene/Node.h"

namespace engine {

class Label;
class NineSliceSprite;

class EditBox : public Node {
  public:
    // backgroundImage: a nine-slice image stretched over the size.
    static EditBox* create(const Size& size, const std::string& backgroundImage);
    bool initWithSize(const Size& size, const std::string& backgroundImage);

    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setFontColor(const Color3B& color);
    const Color3B& getFontColor() const { return fontColor_; }
    void setMaxLength(int n) { maxLength_ = n; }

    bool hasFocus() const { return focused_; }
    void setFocus(bool focused);
    // Platform text input, delivered to the focused box.
    void insertText(const std::string& utf8);
    void deleteBackward();

    // The box with keyboard focus, if any.
    static EditBox* getFocused();

  private:
    void refreshLabel();
    std::string text_, placeholder_;
    Color3B fontColor_{0, 0, 0};
    int maxLength_ = 64;
    bool focused_ = false;
    Label* label_ = nullptr;                 // child
    NineSliceSprite* background_ = nullptr;  // child
};

}  // namespace engine
