/*
 * Turns rectangles of textures into textured quads for the renderer. An atlas property list is
 * checked and stored as named frames, and the sprite factories look a frame up by name or make one
 * that covers a whole image. At draw time a frame's pixel rectangle becomes texture coordinates
 * and the node's transform places the corners. A plain sprite sends one quad, a nine-slice up to
 * nine, and a batch node gathers its children's quads into one call, sharing the sprite's own
 * corner code.
 */
#include "engine/scene/Sprite.h"

#include "engine/core/Log.h"
#include "engine/data/Plist.h"
#include "engine/director/Director.h"
#include "engine/render/Renderer.h"

namespace engine {

// --- frames --------------------------------------------------------------

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& pixelRect) {
    return createAutoreleased<SpriteFrame>(texture, pixelRect);
}

// The frame holds a counted reference to its texture, so the texture lives at least as long as any
// frame cut from it.
bool SpriteFrame::init(Texture2D* texture, const Rect& pixelRect) {
    if (!texture)
        return false;
    texture_ = texture;
    rect_ = pixelRect;
    return true;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistName,
                                               const std::string& textureName) {
    Director* d = Director::getInstance();
    const std::string path = d->getFileUtils()->fullPathForFilename(plistName);
    bool ok = false;
    Dictionary* root = readPlistFile(path, &ok);
    Dictionary* frames = root->dictionaryForKey("frames");
    if (!ok || !frames) {
        log(LogPriority::Warn, "atlas", plistName + ": no frames");
        return false;
    }
    std::string texName = textureName;
    // The caller's texture name wins; the list's own "texture" entry is read only when that name
    // is empty.
    if (texName.empty())
        if (String* s = root->stringForKey("texture"))
            texName = s->getString();
    Texture2D* texture = d->getTextureCache()->addImage(texName);
    if (!texture)
        return false;
    // A frame that is not a rectangle inside the texture would draw what lies
    // outside it: left out, and told once for the whole file.
    size_t skipped = 0;
    std::string firstSkipped;
    for (const auto& [name, value] : *frames) {
        auto* f = dynamic_cast<Dictionary*>(value.get());
        if (!f)
            continue;
        // A missing key reads as 0. A frame without "x" or "y" therefore starts at the texture's
        // edge, while one without "w" or "h" has no area and is rejected below.
        auto num = [f](const char* key) {
            String* s = f->stringForKey(key);
            return s ? static_cast<float>(s->intValue()) : 0.0f;
        };
        const Rect r(num("x"), num("y"), num("w"), num("h"));
        // Touching the far edge is allowed: in a texture 128 pixels wide, x 96 with w 32 ends at
        // 128 and is kept, while x 97 ends at 129 and is left out.
        if (r.origin.x < 0 || r.origin.y < 0 || r.size.width <= 0 || r.size.height <= 0 ||
            r.getMaxX() > texture->getPixelsWide() || r.getMaxY() > texture->getPixelsHigh()) {
            if (skipped++ == 0)
                firstSkipped = name;
            continue;
        }
        // A name already in the cache gets the new frame; sprites that hold the old one keep it
        // through their own reference.
        frames_[name] = SpriteFrame::create(texture, r);
    }
    if (skipped)
        log(LogPriority::Warn, "atlas",
            plistName + ": " + std::to_string(skipped) + (skipped == 1 ? " frame" : " frames") +
                " outside " + texName + " left out (\"" + firstSkipped.substr(0, 64) + "\"" +
                (skipped == 1 ? "" : " and others") + ")");
    // Skipped frames do not make the load fail, so true does not promise that a given name was
    // stored.
    return true;
}

// The pointer returned is borrowed from the cache. A caller that keeps it past a replacement or
// removeAll() must hold its own reference.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second.get();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame)
        frames_[name] = frame;
}

// --- sprite ----------------------------------------------------------------

Sprite* Sprite::create() {
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& filename) {
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(filename);
    return t ? createWithTexture(t) : nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* f =
        Director::getInstance()->getSpriteFrameCache()->getSpriteFrameByName(frameName);
    if (!f) {
        log(LogPriority::Warn, "sprites", "no sprite frame named " + frameName);
        return nullptr;
    }
    return createWithSpriteFrame(f);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture)
        return nullptr;
    const Size s = texture->getContentSize();
    return createWithSpriteFrame(SpriteFrame::create(texture, Rect(0, 0, s.width, s.height)));
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* s = new Sprite();
    // A null frame makes the init fail. The sprite is not yet in the release pool at that point,
    // so it is deleted directly; once autoreleased, it must not be.
    if (!s->initWithSpriteFrame(frame)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Sprite::init() {
    anchor_ = {0.5f, 0.5f};
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!init() || !frame)
        return false;
    setSpriteFrame(frame);
    return true;
}

// A null frame makes the sprite draw nothing but leaves the content size as it was, so the anchor
// offset and bounding box do not change.
void Sprite::setSpriteFrame(SpriteFrame* frame) {
    frame_ = frame;
    if (frame)
        setContentSize(frame->getOriginalSize());
}

// Needs a frame: draw() and the batch node both check for one before calling. Corners go bottom
// left, bottom right, top left, top right. Node y grows upwards while texture rows run down, so
// the lower corners take v1. For a 256 by 128 texture and a frame at (64, 32) sized 32 by 16, u
// runs from 0.25 to 0.375, and so does v.
void Sprite::fillQuad(const AffineTransform& t, WorldVertex q[4]) const {
    const Rect& r = frame_->getRect();
    const float tw = static_cast<float>(frame_->getTexture()->getPixelsWide());
    const float th = static_cast<float>(frame_->getTexture()->getPixelsHigh());
    const float u0 = r.origin.x / tw, u1 = r.getMaxX() / tw;
    const float v0 = r.origin.y / th, v1 = r.getMaxY() / th;  // v0 = top row
    // The image keeps its own size: scale stretches a sprite, content size
    // (its anchor and hit box) does not.
    const Size s = frame_->getOriginalSize();
    const float w = s.width, h = s.height;
    const Color4B c(color_, opacity_);
    q[0] = {t.apply({0, 0}), u0, v1, c};
    q[1] = {t.apply({w, 0}), u1, v1, c};
    q[2] = {t.apply({0, h}), u0, v0, c};
    q[3] = {t.apply({w, h}), u1, v0, c};
}

void Sprite::draw(Renderer& renderer, const AffineTransform& t) {
    if (!frame_ || opacity_ == 0)
        return;
    WorldVertex q[4];
    fillQuad(t, q);
    renderer.addQuad(frame_->getTexture(), blend_, q);
}

// --- batch -----------------------------------------------------------------

SpriteBatchNode* SpriteBatchNode::create(const std::string& textureName, int capacity) {
    // A failed load is passed on as null rather than ending here, unlike in the sprite factories,
    // because the batch node accepts having no texture.
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(textureName);
    return createWithTexture(t, capacity);
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, int capacity) {
    auto* b = new SpriteBatchNode();
    if (!b->initWithTexture(texture, capacity)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, int capacity) {
    // A missing texture still gives a node, so the level keeps its layout.
    texture_ = texture;
    // Four vertices per sprite, so 29 sprites reserve 116. The capacity is only a starting size:
    // the vector grows when more children are drawn.
    scratch_.reserve(static_cast<size_t>(capacity > 0 ? capacity : 1) * 4);
    return true;
}

// Replaces the usual walk of the tree: the children's own visit() and draw() are not called. Nodes
// that are not sprites, and anything below a child, are therefore not drawn, and a child's blend
// mode is ignored. Children must use frames of this node's texture, since their coordinates are
// worked out from their own frame but drawn with texture_.
void SpriteBatchNode::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!visible_)
        return;
    const AffineTransform t = parentTransform * getNodeToParentTransform();
    // Clearing keeps the vector's memory, so a steady number of sprites costs no new allocation
    // per frame.
    scratch_.clear();
    for (Node* child : getChildren()) {
        auto* s = dynamic_cast<Sprite*>(child);
        if (!s || !s->isVisible() || !s->getSpriteFrame() || s->getOpacity() == 0)
            continue;
        WorldVertex q[4];
        // The child's transform applies first, then the batch node's, which takes the corners from
        // sprite space to world space in one step.
        s->fillQuad(t * s->getNodeToParentTransform(), q);
        scratch_.insert(scratch_.end(), q, q + 4);
    }
    if (!scratch_.empty())
        renderer.addQuads(texture_.get(), BlendMode::Alpha, scratch_.data(),
                          static_cast<int>(scratch_.size() / 4));
}

// --- nine-slice --------------------------------------------------------------

NineSliceSprite* NineSliceSprite::create(const std::string& filename) {
    Texture2D* t = Director::getInstance()->getTextureCache()->addImage(filename);
    if (!t)
        return nullptr;
    const Size s = t->getContentSize();
    auto* n = new NineSliceSprite();
    if (!n->initWithSpriteFrame(SpriteFrame::create(t, Rect(0, 0, s.width, s.height)))) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

NineSliceSprite* NineSliceSprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* f =
        Director::getInstance()->getSpriteFrameCache()->getSpriteFrameByName(frameName);
    if (!f) {
        log(LogPriority::Warn, "sprites", "no sprite frame named " + frameName);
        return nullptr;
    }
    auto* n = new NineSliceSprite();
    if (!n->initWithSpriteFrame(f)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

bool NineSliceSprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame)
        return false;
    frame_ = frame;
    anchor_ = {0.5f, 0.5f};
    setContentSize(frame->getOriginalSize());
    return true;
}

// Any negative inset brings back the default third for that side, whereas 0 means no border there.
void NineSliceSprite::setInsets(float l, float t, float r, float b) {
    left_ = l;
    top_ = t;
    right_ = r;
    bottom_ = b;
}

void NineSliceSprite::draw(Renderer& renderer, const AffineTransform& t) {
    if (!frame_ || opacity_ == 0)
        return;
    const Rect& r = frame_->getRect();
    const float iw = r.size.width, ih = r.size.height;
    // Default division: thirds of the image.
    const float l = left_ >= 0 ? left_ : iw / 3, rr = right_ >= 0 ? right_ : iw / 3;
    const float tp = top_ >= 0 ? top_ : ih / 3, bt = bottom_ >= 0 ? bottom_ : ih / 3;
    const float w = contentSize_.width, h = contentSize_.height;
    // Borders shrink together when the box is smaller than the two borders.
    const float sx = (l + rr) > w && (l + rr) > 0 ? w / (l + rr) : 1.0f;
    // With both borders 16 and a box 16 high, the factor is 0.5 and the cuts fall at 0, 8, 8 and
    // 16: the borders meet and the middle has no height. The sum is also tested against zero so
    // that two empty borders never lead to a division by zero.
    const float sy = (tp + bt) > h && (tp + bt) > 0 ? h / (tp + bt) : 1.0f;
    const float xs[4] = {0, l * sx, w - rr * sx, w};
    const float ys[4] = {0, bt * sy, h - tp * sy, h};  // bottom to top
    const float tw = static_cast<float>(frame_->getTexture()->getPixelsWide());
    const float th = static_cast<float>(frame_->getTexture()->getPixelsHigh());
    // The texture cuts use the full insets, not the shrunk ones, so a border squeezed in a small
    // box still shows its whole strip of the image.
    const float us[4] = {r.origin.x / tw, (r.origin.x + l) / tw, (r.getMaxX() - rr) / tw,
                         r.getMaxX() / tw};
    // Texture rows run top down: the bottom of the box is the image's last row.
    const float vs[4] = {r.getMaxY() / th, (r.getMaxY() - bt) / th, (r.origin.y + tp) / th,
                         r.origin.y / th};
    const Color4B c(color_, opacity_);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Skips cells without area, such as a border with inset 0 or a middle squeezed out by
            // its borders.
            if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row])
                continue;
            // Same corner order as Sprite::fillQuad(). Neighbouring cells take their shared edge
            // from the same array entries, so no gap opens between them.
            WorldVertex q[4] = {{t.apply({xs[col], ys[row]}), us[col], vs[row], c},
                                {t.apply({xs[col + 1], ys[row]}), us[col + 1], vs[row], c},
                                {t.apply({xs[col], ys[row + 1]}), us[col], vs[row + 1], c},
                                {t.apply({xs[col + 1], ys[row + 1]}), us[col + 1], vs[row + 1], c}};
            renderer.addQuad(frame_->getTexture(), BlendMode::Alpha, q);
        }
    }
}

}  // namespace engine
