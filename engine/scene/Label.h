#pragma once
// Text labels from a TTF file or a system font name. The content size is the
// rendered text's size. The text is rendered at the first draw after a change
// of text or style, never per frame, and measured only when its size is read:
// a score that changes on frames that are not drawn (headless runs,
// look-aheads) costs nothing.

#include <string>

#include "engine/core/RefPtr.h"
#include "engine/render/AssetDecoder.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
  public:
    // fontFile is looked up through the resource search paths; null when it
    // cannot be found or opened.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float size,
                                const Size& dimensions = Size(),
                                TextHAlignment h = TextHAlignment::Left,
                                TextVAlignment v = TextVAlignment::Top);
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName,
                                       float size);
    bool initWithFont(const std::string& text, const FontSpec& font);

    const std::string& getString() const { return text_; }
    void setString(const std::string& text);
    const FontSpec& getFont() const { return font_; }

    // Glow: an outline of this colour around the glyphs.
    void enableGlow(const Color4B& color);
    // A copy of the text in this colour, drawn offset beneath it.
    void enableShadow(const Color4B& color, const Size& offset, int blurRadius = 0);
    void setTextColor(const Color4B& color);
    bool hasGlow() const { return glow_; }
    bool hasShadow() const { return shadow_; }
    const Color4B& getGlowColor() const { return glowColor_; }
    const Color4B& getShadowColor() const { return shadowColor_; }
    const Size& getShadowOffset() const { return shadowOffset_; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

  private:
    // Re-renders the text (and glow) and sets the content size.
    void render();
    // A change of text: the size when it is next read, the pixels at the
    // next draw.
    void textChanged();
    void workOutContentSize() override;

    std::string text_;
    FontSpec font_;
    bool glow_ = false, shadow_ = false;
    Color4B glowColor_, shadowColor_{0, 0, 0, 255};
    Size shadowOffset_;
    RefPtr<Texture2D> textTexture_;
    RefPtr<Texture2D> glowTexture_;
    bool stale_ = false;  // the textures show an older text or style
};

}  // namespace engine
