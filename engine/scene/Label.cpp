/*
 * Renders a string to a texture through the Director's asset decoder and draws it as a quad, with
 * an optional glow and shadow beneath. Creation renders the text once, so a font that does not
 * work is reported there. Later changes only set flags: a new text marks the textures stale and
 * the size due, and the two are settled separately, the pixels by the next draw and the size by
 * whoever reads it first. Colours are applied to the quads while drawing, so changing them needs
 * no new texture.
 */
#include "engine/scene/Label.h"

#include "engine/core/Log.h"
#include "engine/director/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
// Used twice and must agree: as the outline asked of the decoder, and as the shift left and down
// that lines the larger glow picture up with the text.
constexpr int kGlowOutline = 2;

Label* makeLabel(const std::string& text, const FontSpec& font) {
    auto* l = new Label();
    if (!l->initWithFont(text, font)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

void addTexturedQuad(Renderer& r, Texture2D* tex, const AffineTransform& t, float x, float y,
                     const Color4B& c) {
    const Size s = tex->getContentSize();
    // Corners run bottom-left, bottom-right, top-left, top-right. The node's y points up while the
    // image's rows run down, so the lower corners take v = 1.
    WorldVertex q[4] = {{t.apply({x, y}), 0, 1, c},
                        {t.apply({x + s.width, y}), 1, 1, c},
                        {t.apply({x, y + s.height}), 0, 0, c},
                        {t.apply({x + s.width, y + s.height}), 1, 0, c}};
    r.addQuad(tex, BlendMode::Alpha, q);
}
}  // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float size,
                            const Size&, TextHAlignment, TextVAlignment) {
    Director* d = Director::getInstance();
    const std::string path = d->getFileUtils()->fullPathForFilename(fontFile);
    if (path.empty()) {
        log(LogPriority::Warn, "labels", "font not found: " + fontFile);
        return nullptr;
    }
    FontSpec font;
    font.font = path;
    font.size = size;
    return makeLabel(text, font);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName,
                                   float size) {
    FontSpec font;
    font.font = fontName;
    font.isSystemFont = true;
    font.size = size;
    return makeLabel(text, font);
}

bool Label::initWithFont(const std::string& text, const FontSpec& font) {
    anchor_ = {0.5f, 0.5f};
    font_ = font;
    text_ = text;
    Director* d = Director::getInstance();
    if (!d || !d->getAssetDecoder())
        return false;
    // A font that cannot be opened fails the label here, not at every draw.
    Image probe;
    std::string error;
    if (!d->getAssetDecoder()->renderText(font_, text_, probe, error)) {
        log(LogPriority::Warn, "labels", "cannot render text: " + error);
        return false;
    }
    // A texture that could not be made does not fail the label; draw() skips it.
    textTexture_ = Texture2D::createWithImage(std::move(probe));
    if (textTexture_)
        setContentSize(textTexture_->getContentSize());
    return true;
}

void Label::render() {
    // Cleared before the attempt, so a text that cannot be rendered is not tried again at every
    // draw. The previous text texture then stays.
    stale_ = false;
    Director* d = Director::getInstance();
    if (!d || !d->getAssetDecoder())
        return;
    Image image;
    std::string error;
    if (d->getAssetDecoder()->renderText(font_, text_, image, error)) {
        textTexture_ = Texture2D::createWithImage(std::move(image));
        if (textTexture_)
            setContentSize(textTexture_->getContentSize());
    }
    // Dropped first, so that a failed render leaves no glow shaped like the old text.
    glowTexture_.reset();
    if (glow_) {
        FontSpec outlined = font_;
        outlined.outline = kGlowOutline;
        Image g;
        if (d->getAssetDecoder()->renderText(outlined, text_, g, error))
            glowTexture_ = Texture2D::createWithImage(std::move(g));
    }
}

void Label::textChanged() {
    stale_ = true;
    // Measured when the size is first read: a score that moves on frames
    // nobody draws or lays out is never measured.
    setContentSizeDue();
}

void Label::workOutContentSize() {
    Node::workOutContentSize();
    Director* d = Director::getInstance();
    if (!d || !d->getAssetDecoder())
        return;
    int w = 0, h = 0;
    std::string error;
    if (d->getAssetDecoder()->measureText(font_, text_, w, h, error))
        setContentSize(Size(static_cast<float>(w), static_cast<float>(h)));
}

void Label::setString(const std::string& text) {
    // An unchanged text costs neither a measurement nor a render.
    if (text == text_)
        return;
    text_ = text;
    textChanged();
}

void Label::enableGlow(const Color4B& color) {
    glowColor_ = color;
    // Only the first call needs the outlined texture; a later one just changes the tint used by
    // draw().
    if (!glow_) {
        glow_ = true;
        stale_ = true;
    }
}

void Label::enableShadow(const Color4B& color, const Size& offset, int) {
    shadow_ = true;
    shadowColor_ = color;
    shadowOffset_ = offset;
}

void Label::setTextColor(const Color4B& color) {
    color_ = color.rgb();
    // The alpha becomes the node's opacity, so it fades the glow and shadow along with the glyphs.
    opacity_ = color.a;
}

void Label::draw(Renderer& renderer, const AffineTransform& t) {
    if (stale_)
        render();
    if (!textTexture_ || opacity_ == 0 || textTexture_->getPixelsWide() == 0)
        return;
    // Scales a colour's own alpha by the label's opacity: alpha 200 at opacity 128 gives 200 * 128
    // / 255 = 100.
    auto scaled = [this](const Color4B& c) {
        return Color4B(c.r, c.g, c.b, static_cast<uint8_t>(c.a * opacity_ / 255));
    };
    if (shadow_) {
        // With a glow the shadow is cast by the outlined picture, so it must take the same inset:
        // an offset of 3 puts it at -2 + 3 = 1.
        Texture2D* shadowSource = glowTexture_ ? glowTexture_.get() : textTexture_.get();
        const float inset = glowTexture_ ? -static_cast<float>(kGlowOutline) : 0.0f;
        addTexturedQuad(renderer, shadowSource, t, inset + shadowOffset_.width,
                        inset + shadowOffset_.height, scaled(shadowColor_));
    }
    if (glowTexture_)
        addTexturedQuad(renderer, glowTexture_.get(), t, -static_cast<float>(kGlowOutline),
                        -static_cast<float>(kGlowOutline), scaled(glowColor_));
    addTexturedQuad(renderer, textTexture_.get(), t, 0, 0, Color4B(color_, opacity_));
}

}  // namespace engine
