/*
 * Renders two overview pictures from finished resources: a labelled catalogue of frames and
 * images, and a mock level block for each of three skins. makeSheets loads the 1x and 2x folders
 * into two Sources, which own the pictures; the catalogue collects Cells that only point into
 * them, so the Sources must outlive the layout. layoutSheet runs twice over the same sections,
 * first to measure the height and then to draw. The level picture uses the 1x set alone and goes
 * through Panel, which turns level coordinates into image pixels. A missing frame or image makes
 * the result false.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Atlas.h"
#include "Compose.h"
#include "ImageIO.h"
#include "Palette.h"
#include "tools/ResourceNames.h"

namespace assetgen {

namespace {

const Color kPaper = rgb(242, 246, 246);
const Color kInkText = rgb(30, 44, 54);
const Color kSubText = rgb(110, 126, 136);

void checker(Image& dst, int x, int y, int w, int h) {
    const Color a = rgb(104, 112, 118), b = rgb(124, 132, 138);
    for (int j = std::max(0, y); j < std::min(dst.height(), y + h); ++j) {
        for (int i = std::max(0, x); i < std::min(dst.width(), x + w); ++i) {
            // Squares are counted from the area's own corner, so clipping at the image edge does
            // not shift the pattern.
            bool odd = (((i - x) / 8) + ((j - y) / 8)) % 2;
            dst.blend(i, j, odd ? a : b, 1);
        }
    }
}

// Also serves as a plain fill when both colours are the same.
void gradient(Image& dst, int x, int y, int w, int h, Color top, Color bottom) {
    for (int j = std::max(0, y); j < std::min(dst.height(), y + h); ++j) {
        // The first row gets exactly `top` and the last exactly `bottom`; a single row would
        // divide by zero and takes `top`.
        Color c = mix(top, bottom, h > 1 ? static_cast<float>(j - y) / (h - 1) : 0.0f);
        for (int i = std::max(0, x); i < std::min(dst.width(), x + w); ++i) {
            dst.blend(i, j, c, 1);
        }
    }
}

// A source of pictures: the atlas (frames by name) and single image files.
struct Sources {
    Image atlas;
    std::map<std::string, AtlasRect> frames;
    std::map<std::string, Image> files;
    std::string root;

    // Has to succeed before frames or atlas are used. The property list names its own texture,
    // which is looked up in the same folder.
    bool load(const std::string& resourceRoot, const std::string& folder) {
        root = resourceRoot + "/" + folder;
        std::string texture;
        if (!readAtlasPlist(root + "/" + std::string(resources::kAtlasPlist), texture, frames)) {
            return false;
        }
        atlas = loadPng(root + "/" + texture);
        return !atlas.empty();
    }
    // Loads an image on first request and keeps it. A failed load is kept too, as an empty image,
    // so it is tried once and gives null each time. The returned pointer stays valid while more
    // files are added, because std::map does not move its elements.
    const Image* file(const std::string& name) {
        auto it = files.find(name);
        if (it == files.end()) {
            it = files.emplace(name, loadPng(root + "/" + name)).first;
        }
        return it->second.empty() ? nullptr : &it->second;
    }
};

struct Fonts {
    Font title, heading, label, small, score;
    explicit Fonts(const std::string& path)
        : title(path, 40), heading(path, 26), label(path, 15), small(path, 13), score(path, 50) {}
};

// --- the contact sheet ----------------------------------------------------------------

enum class Backdrop { Checker, Hud, White, EditorBar };

// Points at a picture owned by a Sources object, with `rect` choosing the part to show; for a
// single file that is the whole image.
struct Cell {
    std::string name;
    const Image* image;
    AtlasRect rect;
    float scale = 1;  // on screen per image pixel
    Backdrop backdrop = Backdrop::Checker;
    float opacity = 1;
    std::string note;  // second line: size and how it is shown
};

struct Section {
    std::string title;
    std::vector<Cell> cells;
};

const int kSheetWidth = 2000;
const int kMargin = 36;
const int kGap = 22;

const int kLabelHeight = 40;

// Lays out (and, when `dst` is given, draws) the sheet; returns its height.
int layoutSheet(Image* dst, const std::vector<Section>& sections, const Fonts& fonts) {
    int y = kMargin;
    if (dst) {
        Image t = fonts.title.render("zelvor resources");
        drawText(*dst, t, kMargin, y, kInkText);
        Image s = fonts.label.render(
            "every atlas frame and image at 1x (folder \"ipad\"); \"ipadhd\" holds the same at 2x");
        drawText(*dst, s, kMargin, y + 50, kSubText);
    }
    // The steps of y stand outside the `if (dst)` blocks so that the measuring pass and the
    // drawing pass arrive at the same positions.
    y += 86;
    for (const Section& sec : sections) {
        if (dst) {
            drawText(*dst, fonts.heading.render(sec.title), kMargin, y, kInkText);
            gradient(*dst, kMargin, y + 34, kSheetWidth - 2 * kMargin, 2, kHudBottom, kHudTop);
        }
        y += 48;
        int x = kMargin, rowHeight = 0;
        for (const Cell& c : sec.cells) {
            int w = static_cast<int>(std::ceil(c.rect.w * c.scale));
            int h = static_cast<int>(std::ceil(c.rect.h * c.scale));
            int labelW =
                std::max(fonts.label.render(c.name).width(), fonts.small.render(c.note).width());
            // The picture has 6 pixels of backdrop on each side, hence w + 12; a long caption can
            // make the cell wider than that.
            int cellW = std::max(w + 12, labelW);
            // Wraps when the cell would cross the right margin at 1964. A cell that already stands
            // first in its row stays there, since wrapping could not give it more room.
            if (x + cellW > kSheetWidth - kMargin && x > kMargin) {
                x = kMargin;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            if (dst) {
                int ix = x, iy = y;
                switch (c.backdrop) {
                    case Backdrop::Checker:
                        checker(*dst, ix, iy, w + 12, h + 12);
                        break;
                    case Backdrop::Hud:
                        gradient(*dst, ix, iy, w + 12, h + 12, kHudTop, kHudBottom);
                        break;
                    case Backdrop::White:
                        gradient(*dst, ix, iy, w + 12, h + 12, kWhite, kWhite);
                        break;
                    case Backdrop::EditorBar:
                        gradient(*dst, ix, iy, w + 12, h + 12, rgb(30, 30, 30), rgb(30, 30, 30));
                        break;
                }
                Affine m;
                // No rotation or skew: only the scale and the offset that sets the picture 6
                // pixels inside its backdrop.
                m.a = m.d = c.scale;
                m.tx = ix + 6.0f;
                m.ty = iy + 6.0f;
                drawImage(*dst, *c.image, c.rect, m, kWhite, c.opacity);
                drawText(*dst, fonts.label.render(c.name), ix, iy + h + 16, kInkText);
                drawText(*dst, fonts.small.render(c.note), ix, iy + h + 36, kSubText);
            }
            // The captions sit at h + 16 and h + 36 below the cell's top, so the row reserves h +
            // 66 in all; the tallest cell decides for the whole row.
            rowHeight = std::max(rowHeight, h + 12 + kLabelHeight + 14);
            x += cellW + kGap;
        }
        y += rowHeight + kGap + 10;
    }
    return y + kMargin;
}

std::string sizeNote(int w, int h, const char* how) {
    // snprintf cuts a longer text to fit, so a note made here has at most 95 characters.
    char text[96];
    std::snprintf(text, sizeof text, "%d x %d%s%s", w, h, *how ? "  " : "", how);
    return text;
}

// Small pictures are shown at twice their size, taken from the 2x art so their detail shows.
Cell pictureCell(const std::string& name, const Image* sd, AtlasRect sdRect, const Image* hd,
                 AtlasRect hdRect, Backdrop backdrop) {
    // Both sides must be within 120. A 64 x 64 frame is then drawn from its 128 x 128 art at scale
    // 1, while the note still gives the 1x size.
    bool small = sdRect.w <= 120 && sdRect.h <= 120;
    if (small) {
        return {name, hd, hdRect, 1.0f, backdrop, 1.0f, sizeNote(sdRect.w, sdRect.h, "(2x art)")};
    }
    return {name, sd, sdRect, 1.0f, backdrop, 1.0f, sizeNote(sdRect.w, sdRect.h, "")};
}

bool contactSheet(Sources& src, Sources& hd, const Fonts& fonts, const std::string& path) {
    std::vector<Section> sections;
    const char* mood[3] = {"ocean", "sunset", "night"};
    // Looks a frame up in one of the two sets and names the set's folder in the message, so a
    // frame present at only one scale can be traced.
    auto frame = [&](Sources& from, const std::string& name, AtlasRect& out) {
        auto it = from.frames.find(name);
        if (it == from.frames.end()) {
            std::fprintf(stderr, "zelvor_assetgen: %s/allSkins.plist lacks %s\n", from.root.c_str(),
                         name.c_str());
            return false;
        }
        out = it->second;
        return true;
    };
    // `s` also indexes `mood` and kBackgroundOpacity, so another skin needs an entry in both.
    for (size_t s = 0; s < resources::kLevelSkins.size(); ++s) {
        const std::string skin(resources::kLevelSkins[s]);
        Section sec{"atlas \"allSkins.png\": " + skin + " - " + mood[s], {}};
        for (const auto& f : resources::kSkinFrames) {
            std::string name = resources::skinFrameName(skin, f.name);
            AtlasRect sdRect, hdRect;
            if (!frame(src, name, sdRect) || !frame(hd, name, hdRect)) {
                return false;
            }
            if (f.name == std::string_view("_backgroundTexture.png")) {
                // The background is translucent in the game, so its cell shows it over the HUD
                // gradient at the skin's own opacity. It is halved in size and skips pictureCell,
                // which has no way to set scale or opacity.
                int opacity = kBackgroundOpacity[s];
                sec.cells.push_back({name, &src.atlas, sdRect, 0.5f, Backdrop::Hud,
                                     opacity / 255.0f,
                                     sizeNote(sdRect.w, sdRect.h, "(half size, over the HUD at ") +
                                         std::to_string(opacity) + ")"});
            } else {
                sec.cells.push_back(
                    pictureCell(name, &src.atlas, sdRect, &hd.atlas, hdRect, Backdrop::Checker));
            }
        }
        sections.push_back(std::move(sec));
    }
    Section shared{"atlas \"allSkins.png\": shared frames", {}};
    for (const auto& f : resources::kSharedFrames) {
        AtlasRect sdRect, hdRect;
        if (!frame(src, std::string(f.name), sdRect) || !frame(hd, std::string(f.name), hdRect)) {
            return false;
        }
        shared.cells.push_back(pictureCell(std::string(f.name), &src.atlas, sdRect, &hd.atlas,
                                           hdRect, Backdrop::Checker));
    }
    sections.push_back(std::move(shared));

    // Needs the image in both folders, since pictureCell chooses between them. `label` is the
    // caption alone, so it may carry extra words such as "(disc)".
    auto fileCell = [&](Section& sec, const std::string& name, const std::string& label,
                        Backdrop backdrop) {
        const Image* a = src.file(name);
        const Image* b = hd.file(name);
        if (!a || !b) {
            return false;
        }
        sec.cells.push_back(pictureCell(label, a, {0, 0, a->width(), a->height()}, b,
                                        {0, 0, b->width(), b->height()}, backdrop));
        return true;
    };
    Section heroes{"heroes (squares spin, discs roll)", {}};
    for (const auto& h : resources::kHeroImages) {
        std::string file(h.file);
        if (!fileCell(heroes, file, file + (h.disc ? " (disc)" : ""), Backdrop::Checker)) {
            return false;
        }
    }
    Section menus{"menus/", {}}, editor{"editor/ (on the toolbar's colour)", {}},
        root{"splash (on white) and jump trail", {}};
    for (const auto& f : resources::kSingleImages) {
        std::string name(f.name);
        bool ok = true;
        // rfind with position 0 can match only at the start, so this is a prefix test. Names with
        // neither prefix go to the last section.
        if (name.rfind("menus/", 0) == 0) {
            ok = fileCell(menus, name, name, Backdrop::Checker);
        } else if (name.rfind("editor/", 0) == 0) {
            ok = fileCell(editor, name, name, Backdrop::EditorBar);
        } else {
            ok = fileCell(root, name, name,
                          name == "splash_mivo.png" ? Backdrop::White : Backdrop::Checker);
        }
        if (!ok) {
            return false;
        }
    }
    // The order of these calls is the order on the sheet.
    sections.push_back(std::move(heroes));
    sections.push_back(std::move(menus));
    sections.push_back(std::move(editor));
    sections.push_back(std::move(root));

    // With no target the layout only measures; the image can then be created at exactly the height
    // the second call fills.
    int height = layoutSheet(nullptr, sections, fonts);
    Image sheet(kSheetWidth, height);
    gradient(sheet, 0, 0, kSheetWidth, height, kPaper, kPaper);
    layoutSheet(&sheet, sections, fonts);
    return savePng(sheet, path);
}

// --- the level skins ---------------------------------------------------------------------

// Puts frames into one 960 x 640 panel the way the game does, in level coordinates (y up).
class Panel {
  public:
    Panel(Sources& src, Image& dst, int ox, int oy, std::string skin)
        : src_(src), dst_(dst), ox_(ox), oy_(oy), skin_(std::move(skin)) {}
    static constexpr int kW = 960, kH = 640;

    bool sprite(const std::string& frame, Vec2 at, Vec2 anchor, Vec2 scale = {1, 1},
                float rotation = 0, Color tintColor = kWhite, float opacity = 1) {
        auto it = src_.frames.find(frame);
        if (it == src_.frames.end()) {
            std::fprintf(stderr, "zelvor_assetgen: the atlas lacks %s\n", frame.c_str());
            return false;
        }
        drawClipped(src_.atlas, it->second, at, anchor, scale, rotation, tintColor, opacity);
        return true;
    }
    bool skinSprite(const char* suffix, Vec2 at, Vec2 anchor, Vec2 scale = {1, 1},
                    float rotation = 0, Color tintColor = kWhite, float opacity = 1) {
        return sprite(skin_ + suffix, at, anchor, scale, rotation, tintColor, opacity);
    }
    bool file(const std::string& name, Vec2 at, Vec2 anchor, Vec2 scale = {1, 1}) {
        const Image* img = src_.file(name);
        if (!img) {
            return false;
        }
        drawClipped(*img, {0, 0, img->width(), img->height()}, at, anchor, scale, 0, kWhite, 1);
        return true;
    }
    // The nine-slice wants the top left corner with y down: a box at y 70 that is 110 high starts
    // at 640 - 70 - 110 = 460.
    bool cube(Vec2 lowerLeft, Vec2 size) {
        auto it = src_.frames.find(skin_ + "_cube.png");
        if (it == src_.frames.end()) {
            return false;
        }
        Image layer(kW, kH);
        drawNineSlice(layer, src_.atlas, it->second, lowerLeft.x, kH - lowerLeft.y - size.y, size.x,
                      size.y);
        composite(dst_, layer, ox_, oy_);
        return true;
    }
    Image& target() { return dst_; }
    int ox() const { return ox_; }
    int oy() const { return oy_; }

  private:
    void drawClipped(const Image& img, const AtlasRect& r, Vec2 at, Vec2 anchor, Vec2 scale,
                     float rotation, Color tintColor, float opacity) {
        // Drawn into a panel-sized layer first so nothing spills over the panel's edges.
        Image layer(kW, kH);
        // Only y is flipped here, so level height 70 becomes row 570; the panel's offset is added
        // when the layer is composited.
        Affine m = spriteTransform(r, {at.x, kH - at.y}, anchor, scale, rotation);
        drawImage(layer, img, r, m, tintColor, opacity);
        composite(dst_, layer, ox_, oy_);
    }

    Sources& src_;
    Image& dst_;
    int ox_, oy_;
    std::string skin_;
};

bool mockBlock(Panel& p, int skinIndex, const std::string& hero, const Fonts& fonts) {
    const float opacity = kBackgroundOpacity[skinIndex] / 255.0f;
    gradient(p.target(), p.ox(), p.oy(), Panel::kW, Panel::kH, kHudTop, kHudBottom);
    // Results are gathered with &=, which does not short-circuit, so the drawing goes on after a
    // missing frame and one run can report several. Later calls cover earlier ones, so their order
    // is the stacking order.
    bool ok = true;
    // Two copies 512 apart, the lower one starting 40 below the panel's bottom edge.
    for (float y : {-40.0f, 472.0f}) {
        ok &= p.skinSprite("_backgroundTexture.png", {0, y}, {0, 0}, {1, 1}, 0, kWhite, opacity);
    }
    // Ground and a shelf; their strips hang below the lines and run on past the wall.
    ok &= p.skinSprite("_groundline.png", {40, 70}, {0, 1});
    ok &= p.skinSprite("_groundline.png", {520, 330}, {0, 1});
    ok &= p.cube({600, 70}, {200, 110});
    ok &= p.cube({110, 420}, {170, 46});
    // Thorns on the ground, on the box, and one hanging under the shelf.
    for (float x : {262.0f, 294.0f, 326.0f}) {
        ok &= p.skinSprite("_thornBacking.png", {x, 70}, {0.5f, 0});
        ok &= p.skinSprite("_thorn.png", {x, 70}, {0.5f, 0});
    }
    ok &= p.skinSprite("_thornBacking.png", {740, 180}, {0.5f, 0});
    ok &= p.skinSprite("_thorn.png", {740, 180}, {0.5f, 0});
    // Turned by 180 degrees about its anchor, the middle of the base, so the base stays at 310 and
    // the tip points down.
    ok &= p.skinSprite("_thornBacking.png", {660, 310}, {0.5f, 0}, {1, 1}, 180);
    ok &= p.skinSprite("_thorn.png", {660, 310}, {0.5f, 0}, {1, 1}, 180);
    ok &= p.skinSprite("_thornBacking.png", {230, 466}, {0.5f, 0});
    ok &= p.skinSprite("_thorn.png", {230, 466}, {0.5f, 0});
    // A jump pad, caught mid-squash, with its rising sparks.
    ok &= p.skinSprite("_tramplin.png", {470, 70}, {0.5f, 0});
    // The anchor is at the bottom, so the squash to 0.75 lowers the top and leaves the foot on the
    // ground.
    ok &= p.skinSprite("_tramplinBacking.png", {470, 70}, {0.5f, 0}, {1, 0.75f}, 0, kWhite,
                       150 / 255.0f);
    Image& img = p.target();
    // The seed depends on the skin alone, so each panel has its own sparks and keeps them from run
    // to run.
    Random rng(static_cast<uint32_t>(skinIndex + 3));
    for (int i = 0; i < 6; ++i) {
        // `y` is the spark's lower edge in level coordinates; the rectangle starts at its upper
        // edge, hence the extra - s below.
        float s = rng.range(3, 9), x = 470 + rng.range(-16, 12), y = 70 + rng.range(4, 46);
        Canvas c(img, 1);
        c.fill(rect(p.ox() + x, p.oy() + Panel::kH - y - s, s, s), kWhite, rng.range(0.3f, 0.7f));
    }
    // Diamonds over the pad.
    const float rock[3] = {-14, 0, 12};
    for (int i = 0; i < 3; ++i) {
        ok &= p.sprite("diamond4.png", {420.0f + 50 * i, i == 1 ? 250.0f : 225.0f}, {0.5f, 0.5f},
                       {0.7f, 0.7f}, rock[i]);
    }
    // A teleport: particles drawn in at the entrance, thrown out at the exit.
    const Color purple = rgb(62, 24, 95);
    Vec2 in{170, 210}, out{820, 430};
    for (int i = 0; i < 7; ++i) {
        // The seven particles spiral outwards from radius 20 to 47. Size and opacity fall with the
        // radius: at the entrance the scale goes from about 0.33 to 0.11 and the opacity from 0.8
        // to 0.53. The radius must stay below 60, where the scale reaches zero.
        float a = i * 0.9f, r = 20.0f + 4.5f * i;
        ok &= p.skinSprite("_teleportParticle.png", in + polar(r, a), {0.5f, 0.5f},
                           {0.5f * (1 - r / 60), 0.5f * (1 - r / 60)}, 0, purple,
                           0.4f + 0.6f * (1 - r / 60));
        ok &= p.skinSprite("_teleportParticle.png", out + polar(r, a + 0.4f), {0.5f, 0.5f},
                           {0.5f * (1 - r / 60), 0.5f * (1 - r / 60)}, 0, purple,
                           0.3f + 0.7f * (1 - r / 60));
    }
    ok &= p.skinSprite("_teleportIn.png", in, {0.5f, 0.5f}, {0.6f, 0.6f}, 0, purple);
    ok &= p.skinSprite("_teleportInCenter.png", in, {0.5f, 0.5f}, {1.1f, 1.1f});
    ok &= p.skinSprite("_teleportOut.png", out, {0.5f, 0.5f}, {0.6f, 0.6f}, 0, purple);
    ok &= p.skinSprite("_teleportOutCenter.png", out, {0.5f, 0.5f}, {1.2f, 1.2f});
    // The side walls, the left one mirrored, drawn 20 points taller than the block.
    const float wallScaleY = (Panel::kH + 20) / 200.0f;
    // With a scale of -1 the picture extends to the other side of its anchor, so anchoring the
    // right edge at x = 0 makes the mirrored wall run from 0 inwards.
    ok &= p.skinSprite("_wall.png", {0, 0}, {1, 0}, {-1, wallScaleY});
    ok &= p.skinSprite("_wall.png", {920, 0}, {0, 0}, {1, wallScaleY});
    // The hero, and the HUD's score and pause button.
    ok &= p.file(hero, {110, 90}, {0.5f, 0.5f});
    ok &= p.file("menus/buttonPause.png", {Panel::kW - 30.0f, Panel::kH - 30.0f}, {0.5f, 0.5f});
    Image digits = fonts.score.render("27");
    // A black copy two pixels down and right goes first and becomes the shadow of the white
    // digits.
    drawText(img, digits, p.ox() + 15 + 2, p.oy() + 15 + 2, kBlack);
    drawText(img, digits, p.ox() + 15, p.oy() + 15, kWhite);
    return ok;
}

bool levelSkins(Sources& src, const Fonts& fonts, const std::string& path) {
    const int gap = 28, top = 70;
    // Three panels with a gap before, between and after: 2880 + 112 = 2992 wide. Panels start at
    // 28, 1016 and 2004, and `top` leaves room for the headings.
    const int width = 3 * Panel::kW + 4 * gap, height = top + Panel::kH + gap;
    Image out(width, height);
    gradient(out, 0, 0, width, height, kPaper, kPaper);
    const char* mood[3] = {"ocean", "sunset", "night"};
    const char* heroes[3] = {"hero1.png", "hero10.png", "hero6.png"};
    bool ok = true;
    for (int s = 0; s < 3; ++s) {
        int ox = gap + s * (Panel::kW + gap);
        std::string skin(resources::kLevelSkins[s]);
        drawText(out, fonts.heading.render(skin + "  " + mood[s]), ox, 24, kInkText);
        Panel panel(src, out, ox, top, skin);
        ok &= mockBlock(panel, s, heroes[s], fonts);
    }
    // If any panel lacked something, no file is written.
    return ok && savePng(out, path);
}

}  // namespace

bool makeSheets(const std::string& resourceRoot, const std::string& fontPath,
                const std::string& outDir) {
    Sources src, hd;
    if (!src.load(resourceRoot, "ipad") || !hd.load(resourceRoot, "ipadhd")) {
        return false;
    }
    Fonts fonts(fontPath);
    // Only the title font is tested; the others are opened from the same path.
    if (!fonts.title.ok()) {
        return false;
    }
    bool ok = contactSheet(src, hd, fonts, outDir + "/contact-sheet.png");
    // levelSkins stands before the && so that it runs, and reports its own problems, even when the
    // contact sheet has failed.
    ok = levelSkins(src, fonts, outDir + "/level-skins.png") && ok;
    if (ok) {
        std::printf("zelvor_assetgen: wrote %s/contact-sheet.png and %s/level-skins.png\n",
                    outDir.c_str(), outDir.c_str());
    }
    return ok;
}

}  // namespace assetgen
