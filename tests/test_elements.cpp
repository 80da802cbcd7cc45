// Level elements: the kind table, each kind's look in every level skin, the
// animated kinds over a long run, the diamond's collection and elements built
// from a damaged sprite atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/DiamondElementNode.h"
#include "elements/ElementKinds.h"
#include "elements/JumpElementNode.h"
#include "elements/LineElementNode.h"
#include "elements/LineWallElementNode.h"
#include "elements/Rect2ElementNode.h"
#include "elements/RectElementNode.h"
#include "elements/RectWallElementNode.h"
#include "elements/TeleportElementNode.h"
#include "elements/TriangleElementNode.h"
#include "engine/data/UserDefault.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Swarm.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::BaseElementNode;
using zelvor::GameManager;

namespace {

// The codes are not contiguous: 15, 16 and 17 build no element, as the kind table test below
// checks. A loop over every kind therefore has to use this list and not a numeric range.
constexpr int kAllKinds[] = {zelvor::kKindLine,     zelvor::kKindRect,     zelvor::kKindTriangle,
                             zelvor::kKindJump,     zelvor::kKindTeleport, zelvor::kKindRect2,
                             zelvor::kKindLineWall, zelvor::kKindRectWall, zelvor::kKindDiamond};

// Children of one type, in drawing order.
template <typename T>
std::vector<T*> childrenOf(const engine::Node* n) {
    // The dynamic_cast also accepts classes derived from T, so a specialised child is counted
    // under its base type. The pointers are borrowed from the parent: they hold only while the
    // nodes stay alive, so a caller that steps past a removal needs its own reference.
    std::vector<T*> out;
    for (engine::Node* c : n->getChildren())
        if (auto* t = dynamic_cast<T*>(c))
            out.push_back(t);
    return out;
}

// Colour layers that are exactly ColorLayer (frames, fills, bars).
std::vector<engine::ColorLayer*> colorLayersOf(const engine::Node* n) {
    return childrenOf<engine::ColorLayer>(n);
}

// The particles an element has in flight, in drawing order.
std::vector<engine::Swarm::Piece> particlesOf(const engine::Node* n) {
    // The pieces are copied out by value, so the result is a snapshot. Stepping the engine
    // afterwards moves or ends the particles in the swarm but leaves the copy as it was, which
    // lets the tests compare a particle before and after a step.
    std::vector<engine::Swarm::Piece> out;
    for (engine::Swarm* s : childrenOf<engine::Swarm>(n))
        out.insert(out.end(), s->getPieces().begin(), s->getPieces().end());
    return out;
}

// How many of `pieces` were made after frame `seen`; moves `seen` on to the newest.
int madeSince(const std::vector<engine::Swarm::Piece>& pieces, unsigned long& seen) {
    // Births are compared with the frame passed in and `seen` moves only after the loop, so
    // several particles born in one frame all count. With `seen` at 10 and births at 10, 12 and 12
    // the result is 2 and `seen` becomes 12. A particle that is born and gone between two calls is
    // missed, so call this more often than the shortest particle life.
    int made = 0;
    unsigned long newest = seen;
    for (const auto& p : pieces)
        if (p.bornFrame > seen) {
            ++made;
            newest = std::max(newest, p.bornFrame);
        }
    seen = newest;
    return made;
}

// Counts the diamond notifications that reach the registered observer, apart from the stored
// total. The test that uses it keeps it on the stack and hands over its address, so it has to be
// unregistered before it goes out of scope.
class DiamondCounter : public zelvor::GameObserver {
  public:
    void onDiamond() override { ++diamonds; }
    int diamonds = 0;
};

}  // namespace

// Fixture for single elements. bootAt must run before build or frame: it starts the engine at one
// scale and fills `scene` and `block`, and build adds to `block` unless given another parent. A
// second bootAt in the same test replaces both pointers.
class Elements : public EngineFixture {
  protected:
    // The screen size decides the scale factor k, and the ASSERT confirms that the size gave the
    // expected one. A failed ASSERT returns only from this helper, not from the test body, which
    // would then go on with `scene` and `block` not set up.
    void bootAt(float kk) {
        if (kk == 2)
            boot(2048, 1536);
        else
            boot(960, 640);
        ASSERT_EQ(zelvor::k(), kk);
        // The image folder the launch picks for these widths.
        director()->getFileUtils()->addSearchPath(kk == 2 ? "ipadhd" : "ipad");
        // Particle starts and the diamond's pauses are random. A fixed seed, set before any
        // element is built, makes a run repeatable.
        zelvor::seedRandom(5);
        GameManager::shared();
        scene = engine::Scene::create();
        runScene(scene);
        block = zelvor::BlockNode::create();
        // The block stands 200 above the scene's origin, so block and world coordinates differ.
        // Positions the tests read with getPosition are relative to the parent; only the line wall
        // test converts to world space.
        block->setPosition(0, 200);
        scene->addChild(block);
    }

    // Builds an element in a fixed order: flip flag, points, parent, lines. The flag comes before
    // initWithPoints so that a look built from the points can already depend on it. An unknown
    // code gives null, which the callers here do not expect, as they pass only real kinds. The
    // parent holds the returned node.
    BaseElementNode* build(int code, Vec2 a, Vec2 b, engine::Node* parent = nullptr,
                           bool flip = false) {
        BaseElementNode* e = zelvor::createElementOfKind(code);
        if (!e)
            return nullptr;
        e->setNeedFlip(flip);
        e->initWithPoints(a, b);
        (parent ? parent : block)->addChild(e, 10);
        e->initLines();
        return e;
    }

    engine::SpriteFrame* frame(const std::string& name) const {
        return director()->getSpriteFrameCache()->getSpriteFrameByName(name);
    }

    engine::Scene* scene = nullptr;
    zelvor::BlockNode* block = nullptr;
};

// --- the kind table ----------------------------------------------------------

TEST_F(Elements, TheKindTableNamesCodesTagsAndClasses) {
    bootAt(1);
    struct Row {
        const char* name;
        int code, tag;
        bool (*isClass)(BaseElementNode*);
    };
    // The pointer argument serves only to deduce T and is never read, so a null cast to the class
    // is enough. The unary plus turns the captureless lambda into a plain function pointer, the
    // type that Row::isClass can hold.
    auto is = []<typename T>(T*) {
        return +[](BaseElementNode* e) { return dynamic_cast<T*>(e) != nullptr; };
    };
    // Rows are matched with the table by index, so the order of the table is checked too. Tags do
    // not follow the codes: rect2 has code 19 but tag 32, while teleport has code 18 and tag 36.
    const Row rows[] = {
        {"line", 11, 29, is((zelvor::LineElementNode*)nullptr)},
        {"rect", 12, 31, is((zelvor::RectElementNode*)nullptr)},
        {"triangle", 13, 34, is((zelvor::TriangleElementNode*)nullptr)},
        {"jump", 14, 35, is((zelvor::JumpElementNode*)nullptr)},
        {"teleport", 18, 36, is((zelvor::TeleportElementNode*)nullptr)},
        {"rect2", 19, 32, is((zelvor::Rect2ElementNode*)nullptr)},
        {"lineWall", 20, 30, is((zelvor::LineWallElementNode*)nullptr)},
        {"rectWall", 21, 33, is((zelvor::RectWallElementNode*)nullptr)},
        {"diamond", 22, 37, is((zelvor::DiamondElementNode*)nullptr)},
    };
    int count = 0;
    const zelvor::ElementKindInfo* kinds = zelvor::elementKinds(&count);
    // This has to stop the test on a mismatch, because the loop below indexes `rows`, which has
    // exactly nine entries, with the table's own count.
    ASSERT_EQ(count, 9);
    for (int i = 0; i < count; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(kinds[i].name, row.name);
        EXPECT_EQ(kinds[i].code, row.code);
        EXPECT_EQ(kinds[i].tag, row.tag);
        // Both lookups are compared by address: they must return the entry inside the table
        // itself, not an equal copy of it.
        EXPECT_EQ(zelvor::elementKindForName(row.name), &kinds[i]);
        EXPECT_EQ(zelvor::elementKindForCode(row.code), &kinds[i]);

        BaseElementNode* e = zelvor::createElementOfKind(row.code);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(row.isClass(e));
        EXPECT_EQ(e->getName(), row.name);
        EXPECT_EQ(e->getTag(), row.tag);
        // A fresh element: active, not flipped, no lines, no movement.
        EXPECT_TRUE(e->getIsActive());
        EXPECT_TRUE(e->isVisible());
        EXPECT_FALSE(e->getNeedFlip());
        EXPECT_TRUE(e->getLines().empty());
        EXPECT_EQ(e->getDelta(), Vec2(0, 0));
        EXPECT_TRUE(e->isUpdateScheduled());
    }
    // The editor's tools and anything else are no element kinds.
    for (int code : {10, 15, 16, 17, 23, 29}) {
        // The values lie below the range (10), in its gap (15 to 17) and above it (23). 29 is the
        // tag of the line kind, so a tag passed in place of a code must find nothing.
        EXPECT_EQ(zelvor::elementKindForCode(code), nullptr) << code;
        EXPECT_EQ(zelvor::createElementOfKind(code), nullptr) << code;
    }
    EXPECT_EQ(zelvor::elementKindForName("Line"), nullptr);
}

TEST_F(Elements, LibraryNamesMapToKindCodesWithRectAsTheFallback) {
    // Unlike elementKindForName, which answers null for a name it does not know, this mapping
    // falls back to 12. The match is case-sensitive, so "line" gives 11 but "LINE" gives 12.
    // "rectWall" also gives 12 here, although the kind table lists that name with code 21.
    const std::map<std::string, int> cases = {
        {"line", 11},     {"rect", 12},    {"triangle", 13}, {"jump", 14},
        {"teleport", 18}, {"rect2", 19},   {"lineWall", 20}, {"diamond", 22},
        {"rectWall", 12}, {"unknown", 12}, {"", 12},         {"LINE", 12},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(zelvor::kindCodeForLibraryName(name), code) << '"' << name << '"';
}

TEST_F(Elements, InactiveElementsAreHiddenAndShownAgain) {
    bootAt(1);
    for (int code : kAllKinds) {
        BaseElementNode* e = build(code, {100, 100}, {160, 140});
        SCOPED_TRACE(e->getName());
        // The active flag drives visibility in both directions, so hiding is checked first and
        // then undone on the same element.
        e->setIsActive(false);
        EXPECT_FALSE(e->getIsActive());
        EXPECT_FALSE(e->isVisible());
        e->setIsActive(true);
        EXPECT_TRUE(e->getIsActive());
        EXPECT_TRUE(e->isVisible());
    }
}

// --- looks in every level skin -------------------------------------------------

TEST_F(Elements, GroundLineShowsOnlyItsOwnLengthOfTheStrip) {
    bootAt(1);
    const float stripWidth = frame("skin1_groundline.png")->getRect().size.width;
    struct Case {
        float x1, x2, shown;
    };
    // The strip is cropped for a short line and is neither tiled nor stretched for a long one. A
    // line from 100 to 300 shows 200 of it, while lines of 960 and 2000 both show the full strip
    // through a single sprite. The 960 case relies on the strip being no wider than that.
    const Case cases[] = {{100, 300, 200}, {0, 960, stripWidth}, {0, 2000, stripWidth}};
    for (const Case& c : cases) {
        BaseElementNode* e = build(zelvor::kKindLine, {c.x1, 100}, {c.x2, 100});
        const auto sprites = childrenOf<engine::Sprite>(e);
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0]->getSpriteFrame()->getRect().size.width,
                  std::min(c.shown, stripWidth));
        EXPECT_EQ(sprites[0]->getSpriteFrame()->getRect().size.height,
                  frame("skin1_groundline.png")->getRect().size.height);
    }
}

TEST_F(Elements, EveryKindDrawsTheFramesOfTheCurrentLevelSkin) {
    bootAt(1);
    for (const std::string skin : {"skin1", "skin2", "skin3"}) {
        SCOPED_TRACE(skin);
        // The skin has to be set before the elements are built, since the frames expected below
        // are those of the skin current at that moment. Elements from the previous pass stay in
        // the block and are not looked at again.
        GameManager::shared()->setSkin(skin);
        struct Case {
            int code;
            std::vector<std::string> frames;  // sprite children, drawing order
        };
        // Each list is in child order, so it also fixes what covers what: the thorn lies over its
        // backing, but the jump pad's backing lies over the pad. Rect and line wall are left out
        // because they are made of colour layers, and rect2 is checked separately through its
        // getter.
        const Case cases[] = {
            {zelvor::kKindLine, {skin + "_groundline.png"}},
            {zelvor::kKindTriangle, {skin + "_thornBacking.png", skin + "_thorn.png"}},
            {zelvor::kKindJump, {skin + "_tramplin.png", skin + "_tramplinBacking.png"}},
            // rings (z 5) under their centres (z 15)
            {zelvor::kKindTeleport,
             {skin + "_teleportIn.png", skin + "_teleportOut.png", skin + "_teleportInCenter.png",
              skin + "_teleportOutCenter.png"}},
            {zelvor::kKindRectWall, {skin + "_wall.png"}},
            {zelvor::kKindDiamond, {"diamond4.png"}},  // the same in every skin
        };
        for (const Case& c : cases) {
            BaseElementNode* e = build(c.code, {100, 100}, {300, 300});
            SCOPED_TRACE(e->getName());
            const auto sprites = childrenOf<engine::Sprite>(e);
            ASSERT_EQ(sprites.size(), c.frames.size());
            for (size_t i = 0; i < sprites.size(); ++i) {
                ASSERT_NE(frame(c.frames[i]), nullptr) << c.frames[i] << " missing from the atlas";
                // Same image and the same corner of it (a short ground line shows
                // only its own length of the strip).
                engine::SpriteFrame* shown = sprites[i]->getSpriteFrame();
                EXPECT_EQ(shown->getTexture(), frame(c.frames[i])->getTexture()) << c.frames[i];
                EXPECT_EQ(shown->getRect().origin, frame(c.frames[i])->getRect().origin)
                    << c.frames[i];
            }
        }
        // The cube shows its whole image, so the frame pointer itself can be compared, which would
        // not work for the cropped ground line.
        auto* rect2 = static_cast<zelvor::Rect2ElementNode*>(
            build(zelvor::kKindRect2, {100, 100}, {300, 300}));
        ASSERT_NE(rect2->getCubeSprite(), nullptr);
        EXPECT_EQ(rect2->getCubeSprite()->getSpriteFrame(), frame(skin + "_cube.png"));
    }
}

// --- surface elements ------------------------------------------------------------

TEST_F(Elements, GroundLineHangsItsImageBelowTheLine) {
    bootAt(2);
    BaseElementNode* line = build(zelvor::kKindLine, {0, 100}, {960, 100});
    EXPECT_EQ(line->getExtent(), Vec2(960, 0));
    EXPECT_EQ(line->getContentSize(), engine::Size(960, 20));  // 20, not scaled by k
    const auto sprites = childrenOf<engine::Sprite>(line);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0]->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(sprites[0]->getPosition(), Vec2(0, 0));
    EXPECT_EQ(sprites[0]->getContentSize(), sprites[0]->getSpriteFrame()->getOriginalSize());

    // The fraction of the width is dropped, so 100.8 becomes 100. The drop of 100 between the two
    // ends does not enter the height, which stays at 20.
    BaseElementNode* diagonal = build(zelvor::kKindLine, {0, 100}, {100.8f, 0});
    EXPECT_EQ(diagonal->getContentSize(), engine::Size(100, 20));
}

TEST_F(Elements, LineWallBarRunsAlongItsCollisionLine) {
    bootAt(2);
    struct Case {
        Vec2 a, b;
        float length, rotation;
        engine::Size contentSize;
    };
    // Length is the straight distance between the ends, so 30 across and 40 up gives 50. Rotation
    // counts clockwise, so a line rising at 53.13 degrees needs -53.13. Swapping the ends changes
    // nothing, and {30,0} to {0,40} expects the same bar as {0,0} to {30,40} because both span the
    // same box. The content size is 40 wide at this scale, with the vertical distance as its
    // height.
    const Case cases[] = {
        // lower-left first, as the library stores it: straight up
        {{200, 0}, {200, 300}, 300, -90, {40, 300}}, {{200, 300}, {200, 0}, 300, -90, {40, 300}},
        {{0, 0}, {30, 40}, 50, -53.1301f, {40, 40}}, {{30, 0}, {0, 40}, 50, -53.1301f, {40, 40}},
        {{0, 0}, {10.5f, 0}, 10.5f, 0, {40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.x) + "," + std::to_string(c.b.y));
        BaseElementNode* wall = build(zelvor::kKindLineWall, c.a, c.b);
        EXPECT_EQ(wall->getContentSize(), c.contentSize);
        const auto bars = colorLayersOf(wall);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->getColor(), engine::Color3B(255, 255, 255));
        EXPECT_EQ(bars[0]->getOpacity(), 255);
        EXPECT_FLOAT_EQ(bars[0]->getContentSize().width, c.length);
        EXPECT_FLOAT_EQ(bars[0]->getContentSize().height, 50);  // 25·k
        EXPECT_EQ(bars[0]->getAnchorPoint(), Vec2(0, 0.5f));
        EXPECT_EQ(bars[0]->getPosition(), Vec2(0, 0));
        EXPECT_NEAR(bars[0]->getRotation(), c.rotation, 1e-3);
        // The bar's centre line runs parallel to the wall's line, from the
        // pivot half a thickness above the layer's corner.
        const Vec2 pivot = bars[0]->convertToWorldSpace(Vec2(0, 25));
        // Subtracting the start points leaves direction and length only, so the half-thickness
        // offset between bar and line drops out of the comparison. The 25 is half of the bar's 50
        // thickness at k 2.
        const Vec2 farEnd = bars[0]->convertToWorldSpace(Vec2(c.length, 25));
        const Vec2 lineStart = wall->convertToWorldSpace(Vec2(0, 0));
        const Vec2 lineEnd = wall->convertToWorldSpace(wall->getExtent());
        EXPECT_NEAR((farEnd - pivot).distance(lineEnd - lineStart), 0, 1.0f);
    }
}

TEST_F(Elements, RectIsAFrameAroundAFillAndOnlyTheFrameFollowsAResize) {
    bootAt(2);
    auto* rect =
        static_cast<zelvor::RectElementNode*>(build(zelvor::kKindRect, {100, 60}, {20, 20}));
    // The points were given upper right first, and the size still comes out positive: from 100 to
    // 20 is 80, from 60 to 20 is 40. The fill below is then 80 - 12 by 40 - 12, which is 68 by 28.
    EXPECT_EQ(rect->getContentSize(), engine::Size(80, 40));
    const auto layers = colorLayersOf(rect);
    ASSERT_EQ(layers.size(), 2u);
    engine::ColorLayer* frameLayer = layers[0];
    engine::ColorLayer* fill = layers[1];  // drawn over the frame
    EXPECT_EQ(rect->getFrameLayer(), frameLayer);
    EXPECT_EQ(frameLayer->getColor(), engine::Color3B(196, 255, 255));
    EXPECT_EQ(frameLayer->getContentSize(), engine::Size(80, 40));
    EXPECT_EQ(frameLayer->getPosition(), Vec2(0, 0));
    EXPECT_EQ(fill->getColor(), engine::Color3B(2, 59, 88));
    EXPECT_EQ(fill->getContentSize(), engine::Size(68, 28));  // 6·k smaller
    EXPECT_EQ(fill->getPosition(), Vec2(6, 6));               // 3·k in

    // Copied by value before the resize, so the loop at the end compares old with new. A resize
    // moves the second point and the extent, but the collision lines keep the points they were
    // built with.
    const std::vector<zelvor::Line> lines = rect->getLines();
    rect->setContentSize(engine::Size(120, 70));
    EXPECT_EQ(frameLayer->getContentSize(), engine::Size(120, 70));
    EXPECT_EQ(fill->getContentSize(), engine::Size(68, 28));
    EXPECT_EQ(rect->getExtent(), Vec2(120, 70));
    EXPECT_EQ(rect->getP2(), rect->getP1() + Vec2(120, 70));
    EXPECT_EQ(colorLayersOf(rect).size(), 2u);  // no second look
    ASSERT_EQ(rect->getLines().size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(rect->getLines()[i].p1, lines[i].p1);
        EXPECT_EQ(rect->getLines()[i].p2, lines[i].p2);
    }
}

TEST_F(Elements, Rect2AndRectWallImagesFollowEveryResize) {
    bootAt(1);
    auto* rect2 =
        static_cast<zelvor::Rect2ElementNode*>(build(zelvor::kKindRect2, {10, 10}, {70, 50}));
    ASSERT_NE(rect2->getCubeSprite(), nullptr);
    EXPECT_EQ(rect2->getCubeSprite()->getContentSize(), engine::Size(60, 40));
    EXPECT_EQ(rect2->getCubeSprite()->getAnchorPoint(), Vec2(0, 0));
    // Here the image follows the new size, unlike the rect's fill, but the collision lines still
    // stay put. A rect2 has four lines, so index 3 is the last of them.
    const auto rect2Lines = rect2->getLines();
    rect2->setContentSize(engine::Size(90, 30));
    EXPECT_EQ(rect2->getCubeSprite()->getContentSize(), engine::Size(90, 30));
    EXPECT_EQ(rect2->getExtent(), Vec2(90, 30));
    EXPECT_EQ(rect2->getLines()[3].p1, rect2Lines[3].p1);

    auto* wall = static_cast<zelvor::RectWallElementNode*>(
        build(zelvor::kKindRectWall, {920, 0}, {960, 300}));
    ASSERT_NE(wall->getWallSprite(), nullptr);
    EXPECT_EQ(wall->getWallSprite()->getContentSize(), engine::Size(40, 300));
    const auto wallLines = wall->getLines();
    // Growing the wall from 300 to 500 must reuse the existing sprite. The sprite count below
    // shows that no second image is added on top of the first.
    wall->setContentSize(engine::Size(40, 500));
    EXPECT_EQ(wall->getWallSprite()->getContentSize(), engine::Size(40, 500));
    EXPECT_EQ(childrenOf<engine::Sprite>(wall).size(), 1u);
    EXPECT_EQ(wall->getLines()[3].p1, wallLines[3].p1);
}

TEST_F(Elements, RectWallIsMirroredOnlyWithNeedFlip) {
    for (float K : {1.0f, 2.0f}) {
        bootAt(K);
        SCOPED_TRACE("k=" + std::to_string(K));
        // The wall spans the full design height: 640 at k 1 and 1280 at k 2.
        const float h = 640 * K;
        for (bool flip : {true, false}) {
            SCOPED_TRACE(flip ? "needFlip" : "no flip");
            const Vec2 a = flip ? Vec2(0, 0) : Vec2(920 * K, 0);
            auto* wall = static_cast<zelvor::RectWallElementNode*>(
                build(zelvor::kKindRectWall, a, a + Vec2(40 * K, h), nullptr, flip));
            EXPECT_EQ(wall->getNeedFlip(), flip);
            engine::Sprite* sprite = wall->getWallSprite();
            ASSERT_NE(sprite, nullptr);
            const engine::Size image = sprite->getSpriteFrame()->getOriginalSize();
            // The image is scaled to the wall's height plus 20·k, so it reaches past the top of
            // the box. At k 1 with a height of 640 it covers 660.
            EXPECT_FLOAT_EQ(sprite->getScaleY(), (h + 20 * K) / image.height);
            if (flip) {
                // Mirroring uses a scale of exactly -1, so a flipped wall keeps the image's own
                // width and is not fitted to 40·k. The anchor moves to the right edge because a
                // negative scale turns the image around its anchor: a point 10 left of that edge
                // lands 10 to the right of x 0, inside the wall's box.
                EXPECT_EQ(sprite->getScaleX(), -1);
                EXPECT_EQ(sprite->getAnchorPoint(), Vec2(1, 0));
            } else {
                EXPECT_FLOAT_EQ(sprite->getScaleX(), 40 * K / image.width);
                EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0, 0));
            }
            EXPECT_EQ(sprite->getPosition(), Vec2(0, 0));
            // The sprite's content size reports the box, without the extra 20·k that the scale
            // adds to the drawn height. The two are separate: changing the content size must not
            // change the scale.
            EXPECT_EQ(sprite->getContentSize(), engine::Size(40 * K, h));
            EXPECT_EQ(wall->getContentSize(), engine::Size(40 * K, h));
        }
    }
}

// --- hazards and springs ------------------------------------------------------------

TEST_F(Elements, ThornPointsAlongTheLargerDistanceWithTiesGoingVertical) {
    bootAt(1);
    enum Dir { Up, Down, Left, Right };
    struct Case {
        Vec2 a, b;
        Dir dir;
        float rotation;
    };
    // The horizontal and vertical distances are compared by size, then the sign picks the side.
    // From {100,100} to {130,80} that is 30 against 20, so right; to {90,130} it is 10 against 30,
    // so up. Equal distances go vertical, as {10,-10} pointing down shows. The last case differs
    // by only 0.5, so the distances must not be cut to whole numbers before the comparison.
    const Case cases[] = {
        {{100, 100}, {100, 150}, Up, 0},
        {{100, 100}, {100, 50}, Down, 180},
        {{100, 100}, {60, 100}, Left, 270},
        {{100, 100}, {140, 100}, Right, 90},
        {{0, 0}, {10, 10}, Up, 0},
        {{0, 0}, {10, -10}, Down, 180},
        {{0, 0}, {-10, 10}, Up, 0},
        {{0, 0}, {-10, -10}, Down, 180},
        {{100, 100}, {130, 80}, Right, 90},
        {{100, 100}, {90, 130}, Up, 0},
        {{100, 100}, {100.5f, 100}, Right, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.a.x) + "," + std::to_string(c.a.y) + ") to (" +
                     std::to_string(c.b.x) + "," + std::to_string(c.b.y) + ")");
        auto* thorn =
            static_cast<zelvor::TriangleElementNode*>(build(zelvor::kKindTriangle, c.a, c.b));
        EXPECT_EQ(thorn->getPointsUp(), c.dir == Up);
        EXPECT_EQ(thorn->getPointsDown(), c.dir == Down);
        EXPECT_EQ(thorn->getPointsLeft(), c.dir == Left);
        EXPECT_EQ(thorn->getPointsRight(), c.dir == Right);
        EXPECT_EQ(thorn->getPosition(), c.a);
        const auto sprites = childrenOf<engine::Sprite>(thorn);
        ASSERT_EQ(sprites.size(), 2u);
        for (engine::Sprite* s : sprites) {
            EXPECT_EQ(s->getRotation(), c.rotation);
            EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0));
            EXPECT_EQ(s->getPosition(), Vec2(0, 0));
        }
        // Index 1 is the thorn itself and index 0 its backing, so the element takes its size from
        // the thorn image.
        EXPECT_EQ(thorn->getContentSize(), sprites[1]->getContentSize());
    }
    // Rebuilt the other way round: exactly one direction again.
    auto* thorn =
        static_cast<zelvor::TriangleElementNode*>(build(zelvor::kKindTriangle, {0, 0}, {0, 10}));
    // Calling initWithPoints a second time must clear the earlier direction. If the flags were
    // only ever set, this thorn would point up and left at once.
    thorn->initWithPoints({0, 0}, {-50, 0});
    EXPECT_FALSE(thorn->getPointsUp());
    EXPECT_TRUE(thorn->getPointsLeft());
}

TEST_F(Elements, JumpPadSquashesItsBackingForever) {
    bootAt(1);
    BaseElementNode* pad = build(zelvor::kKindJump, {300, 0}, {300, 0.5f});
    const auto sprites = childrenOf<engine::Sprite>(pad);
    ASSERT_EQ(sprites.size(), 2u);
    engine::Sprite* backing = sprites[1];
    EXPECT_EQ(backing->getOpacity(), 150);
    EXPECT_EQ(sprites[0]->getOpacity(), 255);
    EXPECT_EQ(pad->getContentSize(), sprites[0]->getContentSize());
    // Each 0.2 s cycle: down to half height, then back.
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Twelve frames are one 0.2 s cycle at 60 frames a second. The minimum starts again at 1
        // in each cycle, so a squash that ran only once would fail from the second cycle on. The
        // tolerance is there because a frame need not fall exactly on the lowest point.
        float lowest = 1;
        for (int f = 0; f < 12; ++f) {
            step();
            lowest = std::min(lowest, backing->getScaleY());
            EXPECT_EQ(backing->getScaleX(), 1);
        }
        EXPECT_NEAR(lowest, 0.5f, 0.05f) << "cycle " << cycle;
    }
}

TEST_F(Elements, JumpPadEmitsTenParticlesASecondFromItsBase) {
    for (float K : {1.0f, 2.0f}) {
        bootAt(K);
        SCOPED_TRACE("k=" + std::to_string(K));
        BaseElementNode* pad = build(zelvor::kKindJump, {300, 0}, {300, 0});
        const double w = pad->getContentSize().width;
        // Each particle as it is made.
        for (int i = 0; i < 200; ++i) {
            const size_t before = particlesOf(pad).size();
            // Calling the emitter directly makes one particle without letting time pass. Nothing
            // ages or expires, so the count grows by exactly one and the last piece still has its
            // starting look.
            static_cast<zelvor::JumpElementNode*>(pad)->update2(0);
            const auto particles = particlesOf(pad);
            ASSERT_EQ(particles.size(), before + 1);
            const engine::Swarm::Piece& p = particles.back();
            EXPECT_EQ(p.flight.look().position.y, 0);
            // Bounds are cut to whole numbers after scaling. For a pad 100 wide, x would run from
            // -40 to 30, which is not symmetric about the pad's origin. The sizes below run from 3
            // to 10 at k 1 and from 6 to 20 at k 2.
            EXPECT_GE(p.flight.look().position.x, zelvor::trunc(-0.4 * w));
            EXPECT_LE(p.flight.look().position.x, zelvor::trunc(0.3 * w));
            EXPECT_EQ(p.size.height, p.size.width);
            EXPECT_GE(p.size.width, zelvor::trunc(3 * K));
            EXPECT_LE(p.size.width, zelvor::trunc(10 * K));
            EXPECT_GE(p.flight.look().opacity, 100);
            EXPECT_LE(p.flight.look().opacity, 200);
            EXPECT_EQ(p.color, engine::Color3B(255, 255, 255));
            EXPECT_GE(p.flight.getDuration(), 0.2f);
            EXPECT_LE(p.flight.getDuration(), 0.5f);
        }
        // One swarm over the pad's images, drawn by a plain colour layer.
        const auto swarms = childrenOf<engine::Swarm>(pad);
        ASSERT_EQ(swarms.size(), 1u);
        EXPECT_EQ(pad->getChildren().back(), swarms[0]);
        EXPECT_NE(dynamic_cast<engine::ColorLayer*>(swarms[0]->getStamp()), nullptr);
        // One second is longer than the longest life of 0.5 s, so all 200 particles made above
        // have expired. What remains comes from the pad's own timer: about five at one every 0.1
        // s, plus one for a birth and an expiry that meet on a frame.
        step(60);  // all of those are gone
        EXPECT_LE(particlesOf(pad).size(), 6u);

        // Two seconds of frames make 20 more.
        unsigned long seen = 0;
        // The result is dropped on purpose: this call only moves `seen` up to the newest particle,
        // so those already in flight are not counted below.
        madeSince(particlesOf(pad), seen);
        int made = 0;
        for (int f = 0; f < 120; ++f) {
            step();
            made += madeSince(particlesOf(pad), seen);
        }
        // Two seconds at ten a second is 20. One either way allows for where the timer stood in
        // its interval when counting began. Counting after each frame misses none, since the
        // shortest life, 0.2 s, is 12 frames.
        EXPECT_GE(made, 19);
        EXPECT_LE(made, 21);
    }
}

TEST_F(Elements, JumpPadHoldsOnlyItsLastHalfSecondOfParticlesAfterTenMinutes) {
    bootAt(1);
    BaseElementNode* pad = build(zelvor::kKindJump, {300, 0}, {300, 0});
    const size_t look = childrenOf<engine::Sprite>(pad).size();
    size_t most = 0;
    for (int f = 0; f < 10 * 60 * 60; ++f) {
        step();
        // One sample a second over 36000 frames shows slow growth. Reading each of the last 119
        // frames as well catches a peak that would fall between two samples.
        if (f % 60 == 0 || f > 10 * 60 * 60 - 120)
            most = std::max(most, particlesOf(pad).size());
    }
    // One every 0.1 s, none living longer than 0.5 s.
    EXPECT_LE(most, 6u);
    EXPECT_GE(particlesOf(pad).size(), 1u);
    EXPECT_EQ(childrenOf<engine::Sprite>(pad).size(), look);
    EXPECT_EQ(childrenOf<engine::Swarm>(pad).size(), 1u);
}

// --- teleport ----------------------------------------------------------------------

TEST_F(Elements, TeleportRingsSitOnBothPointsAndTakeTheTintAtTheFirstParticles) {
    bootAt(2);
    auto* tp = static_cast<zelvor::TeleportElementNode*>(
        build(zelvor::kKindTeleport, {100, 50}, {300, 400}));
    engine::Sprite* in = tp->getInSprite();
    engine::Sprite* out = tp->getOutSprite();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->getPosition(), Vec2(0, 0));
    EXPECT_EQ(out->getPosition(), Vec2(200, 350));
    EXPECT_FLOAT_EQ(in->getScale(), 0.6f);
    EXPECT_FLOAT_EQ(out->getScale(), 0.6f);
    EXPECT_EQ(in->getLocalZOrder(), 5);
    EXPECT_EQ(tp->getContentSize(), in->getContentSize());
    EXPECT_EQ(tp->getParticleColor(), engine::Color3B(62, 24, 95));
    EXPECT_EQ(in->getColor(), engine::Color3B::WHITE);

    // The ring radius is 50 at k 1, so 100 here. It is the distance at which entrance particles
    // start and which exit particles travel.
    const float r = static_cast<float>(zelvor::trunc(50 * 2));
    // A particle drawn into the entrance starts on the rim, unseen ...
    auto lastParticle = [tp] {
        // The last piece in drawing order is the one made most recently. The return value is a
        // copy, empty when nothing is in flight, so it stays valid after later steps.
        const auto pieces = particlesOf(tp);
        return pieces.empty() ? std::optional<engine::Swarm::Piece>() : pieces.back();
    };
    for (int i = 0; i < 50; ++i) {
        tp->addParticle1();
        const auto p = lastParticle();
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->flight.look().position.distance(in->getPosition()), r, 0.01);
        EXPECT_EQ(p->flight.look().scaleX, 0);
        EXPECT_EQ(p->flight.look().scaleY, 0);
        EXPECT_EQ(p->flight.look().opacity, 50);
        EXPECT_EQ(p->color, engine::Color3B(62, 24, 95));
    }
    // Drawn from the particle frame, between the rings and the centres.
    const auto swarms = childrenOf<engine::Swarm>(tp);
    ASSERT_EQ(swarms.size(), 1u);
    EXPECT_EQ(swarms[0]->getLocalZOrder(), 1);
    auto* stamp = dynamic_cast<engine::Sprite*>(swarms[0]->getStamp());
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->getSpriteFrame(), frame("skin1_teleportParticle.png"));
    EXPECT_EQ(in->getColor(), engine::Color3B(62, 24, 95));
    // Each ring is tinted by its own emitter. Fifty entrance particles must leave the exit white,
    // so this check has to come before the first addParticle2.
    EXPECT_EQ(out->getColor(), engine::Color3B::WHITE);
    // ... and one thrown out of the exit starts on its centre, fully shown.
    tp->addParticle2();
    auto thrown = lastParticle();
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->flight.look().position, out->getPosition());
    EXPECT_FLOAT_EQ(thrown->flight.look().scaleX, 0.5f);
    EXPECT_EQ(thrown->flight.look().opacity, 255);
    EXPECT_EQ(out->getColor(), engine::Color3B(62, 24, 95));
    // Half a second later it has nearly reached the rim, faded, and is gone.
    const unsigned long born = thrown->bornFrame;
    int frames = 0;
    for (; frames < 40; ++frames) {
        std::optional<engine::Swarm::Piece> now;
        for (const auto& p : particlesOf(tp))
            if (p.bornFrame == born)
                now = p;  // the last made in that frame
        if (!now)
            break;
        thrown = now;
        step();
    }
    // Each pass looks first and steps afterwards, so the particle is missing after 30 steps, half
    // a second. `thrown` then holds its state after 29 steps, one frame short of the end, which is
    // why the checks below allow 5 of the 100 radius and do not demand the rim itself.
    EXPECT_EQ(frames, 30);
    EXPECT_NEAR(thrown->flight.look().position.distance(out->getPosition()), r, r / 20);
    EXPECT_LT(thrown->flight.look().opacity, 60);
    EXPECT_LT(thrown->flight.look().scaleX, 0.05f);

    // Frames make two every 0.1 s.
    unsigned long seen = 0;
    madeSince(particlesOf(tp), seen);
    int made = 0;
    for (int f = 0; f < 60; ++f) {
        step();
        made += madeSince(particlesOf(tp), seen);
    }
    EXPECT_GE(made, 18);
    EXPECT_LE(made, 22);
    // Entrance and exit each get one particle on the same tick, so the count must be even. Ten
    // ticks in a second give 20, and the bounds above allow one pair either way.
    EXPECT_EQ(made % 2, 0);
}

TEST_F(Elements, TeleportParticlesDoNotPileUpOverALongRun) {
    bootAt(1);
    auto* tp = static_cast<zelvor::TeleportElementNode*>(
        build(zelvor::kKindTeleport, {100, 50}, {300, 400}));
    size_t most = 0;
    // Two minutes of frames, sampled every half second. Five ticks of two particles make ten in
    // flight, and the limit of 12 leaves room for one more pair at the moment the oldest expires.
    for (int f = 0; f < 2 * 60 * 60; ++f) {
        step();
        if (f % 30 == 0)
            most = std::max(most, particlesOf(tp).size());
    }
    // At most 0.5 s of two particles every 0.1 s, beside the four ring sprites.
    EXPECT_LE(most, 12u);
    EXPECT_EQ(childrenOf<engine::Sprite>(tp).size(), 4u);
}

// --- diamond -------------------------------------------------------------------------

TEST_F(Elements, DiamondRocksOnItsOwnRhythm) {
    bootAt(1);
    auto* diamond = static_cast<zelvor::DiamondElementNode*>(
        build(zelvor::kKindDiamond, {400, 200}, {400, 250}));
    engine::Sprite* sprite = diamond->getDiamondSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->getScale(), 0.7f);
    EXPECT_EQ(diamond->getContentSize(), sprite->getContentSize());
    // A rock lasts 0.75 s and the next one starts 1.0 to 2.0 s after the last.
    std::vector<int> rockStarts;
    float previous = 0;
    for (int f = 1; f <= 10 * 60; ++f) {
        step();
        const float now = sprite->getRotation();
        EXPECT_GE(now, -20.001f);
        EXPECT_LE(now, 20.001f);
        // A start is the change from exactly 0 to a positive angle. This relies on the sprite
        // resting at 0 between rocks and swinging to the positive side first. The return from the
        // negative side is not taken for a start, because the previous angle is then below 0.
        if (previous == 0 && now > 0)
            rockStarts.push_back(f);
        previous = now;
    }
    // Even at the slowest rhythm the count is reached: a first start by frame 2 and four gaps of
    // 122 frames end at frame 490, within the 600 that are run.
    ASSERT_GE(rockStarts.size(), 5u);
    EXPECT_LE(rockStarts[0], 2);
    for (size_t i = 1; i < rockStarts.size(); ++i) {
        // Pauses of 1.0 to 2.0 s are 60 to 120 frames. The limits of 59 and 122 leave room for
        // rounding to whole frames.
        EXPECT_GE(rockStarts[i] - rockStarts[i - 1], 59) << i;
        EXPECT_LE(rockStarts[i] - rockStarts[i - 1], 122) << i;
    }
}

TEST_F(Elements, DiamondIsCollectedOnceAndItsCountIsOnDiskAtOnce) {
    bootAt(1);
    engine::UserDefault* store = director()->getUserDefault();
    store->setIntegerForKey("countDiamonds", 7);
    // Puts 7 on disk before the pick-up, so that finding 8 in the file later can only come from
    // the collection itself.
    store->flushAndWait();
    DiamondCounter counter;
    GameManager::shared()->setObserver(&counter);

    BaseElementNode* diamond = build(zelvor::kKindDiamond, {400, 200}, {400, 250});
    // The hero's probes may cross all four sides in one frame.
    for (int i = 0; i < 4; ++i)
        diamond->contact();
    // The first contact switches the diamond off, and a contact with an inactive diamond does
    // nothing. Four contacts therefore raise the count from 7 to 8, not to 11, and notify the
    // observer once.
    EXPECT_FALSE(diamond->getIsActive());
    EXPECT_FALSE(diamond->isVisible());
    EXPECT_EQ(store->getIntegerForKey("countDiamonds", 0), 8);
    EXPECT_EQ(counter.diamonds, 1);
    // Read back from the file, with nothing else flushing or draining in
    // between: the pick-up's own save lands within moments.
    auto stored = [this](int count) {
        // The check reads the store passed to it and not `store` above. The live one already holds
        // the new count in memory and would pass even if nothing had been written to the file.
        return storedSoon([count](const engine::UserDefault& s) {
            return s.getIntegerForKey("countDiamonds", 0) == count;
        });
    };
    EXPECT_TRUE(stored(8));

    // The editor may bring it back; then it counts again.
    diamond->setIsActive(true);
    diamond->contact();
    EXPECT_TRUE(stored(9));
    EXPECT_EQ(counter.diamonds, 2);
    // Must come before the reboot and before `counter` leaves scope, otherwise the game manager
    // would keep a pointer to an object that is gone.
    GameManager::shared()->setObserver(nullptr);

    // Still stored after the engine went away.
    boot();
    // Booting again ends the earlier director, so `store` and `diamond` must not be used from here
    // on. The value is read through the new director's own store.
    EXPECT_EQ(director()->getUserDefault()->getIntegerForKey("countDiamonds", 0), 9);
}

TEST_F(Elements, CollectedDiamondShowsARisingPlusOneInItsBlock) {
    for (float K : {1.0f, 2.0f}) {
        bootAt(K);
        SCOPED_TRACE("k=" + std::to_string(K));
        BaseElementNode* diamond = build(zelvor::kKindDiamond, {400, 200}, {400, 250});
        diamond->contact();
        const auto labels = childrenOf<engine::Label>(block);
        ASSERT_EQ(labels.size(), 1u);
        engine::RefPtr<engine::Label> label(labels[0]);  // outlives its removal here
        EXPECT_EQ(label->getString(), "+1");
        EXPECT_FLOAT_EQ(label->getFont().size, 35 * K);
        EXPECT_EQ(label->getColor(), engine::Color3B(226, 0, 122));
        EXPECT_EQ(label->getPosition(), Vec2(400, 200));
        int frames = 0;
        // The label is held by the reference above, so a missing parent is what shows its removal.
        // The limit of 200 frames keeps a label that never leaves from hanging the test.
        while (label->getParent() && frames < 200) {
            step();
            ++frames;
        }
        // One second up and out, then gone.
        EXPECT_GE(frames, 60);
        // One second is 60 frames, and up to two more are allowed for the start and the removal.
        // The label climbs 100·k in that time: from 200 to 300 at k 1 and to 400 at k 2.
        EXPECT_LE(frames, 62);
        EXPECT_NEAR(label->getPositionY(), 200 + 100 * K, 0.01);
        EXPECT_EQ(label->getOpacity(), 0);
        EXPECT_EQ(diamond->getParent(), block);  // the diamond stays in its block
    }
}

TEST_F(Elements, DiamondWithoutAParentIsCountedWithoutAPopUp) {
    bootAt(1);
    // Created directly because build would add it to the block. With no parent there is nowhere to
    // put the "+1" label, yet counting and switching off must still happen.
    auto* diamond = zelvor::DiamondElementNode::create();
    diamond->initWithPoints({10, 10}, {20, 20});
    diamond->initLines();
    diamond->contact();
    settleSaves();
    // A separate store opened on the same folder reads what is on disk. settleSaves has to come
    // first, because the save is not finished when contact returns.
    EXPECT_EQ(engine::UserDefault(writable()).getIntegerForKey("countDiamonds", 0), 1);
    EXPECT_FALSE(diamond->getIsActive());
}

// --- a damaged atlas -------------------------------------------------------------------

TEST_F(Elements, WithoutTheirImagesElementsStillCarryTheirLines) {
    bootAt(1);
    // Emptied after the boot and before any element is built, so each kind is constructed without
    // finding its frames.
    director()->getSpriteFrameCache()->removeAll();
    const std::map<int, size_t> lineCounts = {
        {zelvor::kKindLine, 1},     {zelvor::kKindRect, 4},     {zelvor::kKindTriangle, 2},
        {zelvor::kKindJump, 2},     {zelvor::kKindTeleport, 4}, {zelvor::kKindRect2, 4},
        {zelvor::kKindLineWall, 1}, {zelvor::kKindRectWall, 4}, {zelvor::kKindDiamond, 4},
    };
    std::vector<BaseElementNode*> elements;
    for (const auto& [code, count] : lineCounts) {
        // Built with the flip flag set, so the rect wall also goes through its mirrored setup with
        // no image to mirror.
        BaseElementNode* e = build(code, {100, 100}, {160, 140}, nullptr, true);
        SCOPED_TRACE(e->getName());
        EXPECT_EQ(e->getLines().size(), count);
        EXPECT_GT(e->getContentSize().width, 0);
        EXPECT_GT(e->getContentSize().height, 0);
        elements.push_back(e);
    }
    // Resizes, particles, rocking and collection all go on without images.
    for (BaseElementNode* e : elements)
        e->setContentSize(engine::Size(50, 50));
    // A second and a half is enough for many 0.1 s particle ticks and for the diamond's first
    // rock, which starts within the first two frames.
    step(90);
    for (BaseElementNode* e : elements)
        e->contact();
    // Every kind was touched once, but only the diamond adds to the stored count, so the total is
    // 1 and not 9.
    settleSaves();
    EXPECT_EQ(engine::UserDefault(writable()).getIntegerForKey("countDiamonds", 0), 1);
}

TEST_F(Elements, TheDiamondCountStopsAtTheLargestInt) {
    bootAt(1);
    engine::UserDefault* store = director()->getUserDefault();
    store->setIntegerForKey("countDiamonds", INT_MAX);
    BaseElementNode* diamond = build(zelvor::kKindDiamond, {400, 200}, {400, 250});
    // Adding one to INT_MAX would overflow a signed int, so the count has to stay where it is.
    // Both the value in memory and the one in the file are checked.
    diamond->contact();
    EXPECT_EQ(store->getIntegerForKey("countDiamonds", 0), INT_MAX) << "not wrapped to a debt";
    settleSaves();
    EXPECT_EQ(engine::UserDefault(writable()).getIntegerForKey("countDiamonds", 0), INT_MAX);
}
