#pragma once
// A short message over everything else: a dark band with one line of text,
// shown for a few seconds, then faded out. A new notice on the same parent
// replaces the one before. Every notice shown is reported to the director's
// notice observer (traces).

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Scene.h"

namespace engine {

class Label;

class Notice : public ColorLayer {
  public:
    static constexpr int kTag = 0x6e6f74;  // one notice per parent
    static constexpr float kSeconds = 2.5f;
    static constexpr float kFontSize = 18;

    // Shows `text` centred at `centre` (the parent's coordinates) with the
    // text in `color`, above the parent's other children. Null when it
    // cannot be made.
    static Notice* show(Node* parent, const std::string& text, const Vec2& centre,
                        const Color3B& color = Color3B::WHITE, float seconds = kSeconds);

    const std::string& getText() const { return text_; }
    Label* getLabel() const { return label_; }

  private:
    std::string text_;
    Label* label_ = nullptr;  // child
};

}  // namespace engine
