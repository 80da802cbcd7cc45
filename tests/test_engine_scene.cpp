// Scene graph geometry, scenes and transitions, input delivery.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "app/AppDelegate.h"
#include "engine/actions/Action.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/director/Transition.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Menu.h"
#include "engine/scene/NodeContext.h"
#include "engine/scene/Scene.h"

using namespace engine;
using testing_support::EngineFixture;

// Drives a booted engine with a running scene through the scene graph: ordering, coordinates,
// removal, transitions and touches. Most tests build nodes, advance frames or send taps at fixed
// points, then compare the outcome with hand-worked values. Touch tests register listeners against
// nodes, so who hears a tap depends on what is in the scene and what lies in front. The last two
// tests need no scene and check how the renderer groups quads into draw calls and how a texture
// finds a white spot to sample.
class SceneGraph : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        runScene(Scene::create());
    }
    // Asked afresh on each call, because the running scene changes during the transition tests.
    Scene* scene() { return director()->getRunningScene(); }
};

TEST_F(SceneGraph, ChildrenOrderedByZThenArrival) {
    Node* p = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    p->addChild(a, 5);
    p->addChild(b, 0);
    p->addChild(c, 5);
    ASSERT_EQ(p->getChildren().size(), 3u);
    // The lowest z comes first although b was added second; a and c share z 5 and keep their order
    // of arrival.
    EXPECT_EQ(p->getChildren()[0], b);
    EXPECT_EQ(p->getChildren()[1], a);
    EXPECT_EQ(p->getChildren()[2], c);
}

TEST_F(SceneGraph, LayerPositionIsItsCornerAndScalePivotsOnTheAnchor) {
    Layer* centred = Layer::create();  // anchor in the middle by default
    centred->setContentSize({100, 50});
    centred->setPosition(10, 20);
    centred->setScale(2);
    // The centre stays put; the corner moves out.
    EXPECT_EQ(centred->convertToWorldSpace({50, 25}), Vec2(60, 45));
    // The middle sits at (10 + 50, 20 + 25) = (60, 45). Doubling about it puts the corner at (60 -
    // 100, 45 - 50) = (-40, -5).
    EXPECT_EQ(centred->convertToWorldSpace({0, 0}), Vec2(-40, -5));

    Layer* corner = Layer::create();
    corner->setContentSize({100, 50});
    corner->setAnchorPoint({0, 0});
    corner->setPosition(10, 20);
    corner->setScale(2);
    EXPECT_EQ(corner->convertToWorldSpace({0, 0}), Vec2(10, 20));
    // With the anchor on the corner, scaling starts from the position itself: 10 + 50 * 2 = 110
    // and 20 + 25 * 2 = 70.
    EXPECT_EQ(corner->convertToWorldSpace({50, 25}), Vec2(110, 70));
}

TEST_F(SceneGraph, NodeAnchorPlacesThatPointAtThePositionAndRotationIsClockwise) {
    Node* n = Node::create();
    n->setContentSize({40, 40});
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition(100, 100);
    // Unlike a layer, whose position is its corner, a plain node puts its anchor at the position,
    // here the middle of a 40 by 40 square.
    EXPECT_EQ(n->convertToWorldSpace({20, 20}), Vec2(100, 100));
    n->setRotation(90);
    const Vec2 right = n->convertToWorldSpace({40, 20});  // the right edge's middle
    // The point lies 20 to the right of the anchor, and a quarter turn clockwise takes it 20
    // below, from (120, 100) to (100, 80). The tolerance allows for rounding in the rotation.
    EXPECT_NEAR(right.x, 100, 1e-4);
    EXPECT_NEAR(right.y, 80, 1e-4);  // clockwise: right goes down
    // Going back through the inverse must return the x that was put in.
    EXPECT_NEAR(n->convertToNodeSpace(right).x, 40, 1e-4);
}

TEST_F(SceneGraph, ColourAndOpacityDoNotCascade) {
    Node* p = Node::create();
    Node* c = Node::create();
    p->addChild(c);
    p->setColor({10, 20, 30});
    p->setOpacity(40);
    EXPECT_EQ(c->getColor(), Color3B::WHITE);
    EXPECT_EQ(c->getOpacity(), 255);
}

TEST_F(SceneGraph, RemovingAChildWithCleanupStopsItsSubtree) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    scene()->addChild(parent);
    // Removing the parent may free the whole subtree, and the child is still inspected afterwards.
    RefPtr<Node> holdChild(child);
    int ticks = 0;
    // An interval of 0 means once a frame, hence two ticks after two steps.
    child->schedule([&](float) { ++ticks; }, 0, "t");
    child->runAction(MoveBy::create(1.0f, Vec2(100, 0)));
    step(2);
    EXPECT_EQ(ticks, 2);
    parent->removeFromParent();
    step(5);
    // Only the parent was removed, so the unchanged count shows that clean-up reached down to its
    // child.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isRunning());
}

TEST_F(SceneGraph, ChildLookupByTagAndName) {
    Node* a = Node::create();
    a->setName("wall");
    scene()->addChild(a, 0, 33);
    EXPECT_EQ(scene()->getChildByTag(33), a);
    EXPECT_EQ(scene()->getChildByName("wall"), a);
    scene()->removeChildByTag(33);
    EXPECT_EQ(scene()->getChildByTag(33), nullptr);
}

TEST_F(SceneGraph, TransitionLastsItsTimeTakesNoInputAndReleasesTheOldScene) {
    // Weak, so that the test itself does not keep the old scene alive and can see when it is let
    // go.
    WeakPtr<Scene> oldScene = scene();
    Scene* next = Scene::create();
    int taps = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&) { ++taps; };
    // Tied to the incoming scene, so the counter shows whether that scene hears touches before the
    // transition is over.
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, next);
    director()->replaceScene(TransitionFadeTR::create(1.0f, next));
    step(1);
    EXPECT_NE(dynamic_cast<TransitionScene*>(director()->getRunningScene()), nullptr);
    tap({100, 100});  // during the transition: dropped
    // This makes 58 frames in all, just short of the 60 that one second takes; the two steps
    // further down complete it.
    step(57);
    EXPECT_NE(dynamic_cast<TransitionScene*>(director()->getRunningScene()), nullptr);
    EXPECT_TRUE(oldScene);  // still shown while the tiles shrink
    step(2);
    EXPECT_EQ(director()->getRunningScene(), next);
    EXPECT_FALSE(oldScene);  // released at the end
    // The early tap is lost, not saved up and delivered once the new scene takes over.
    EXPECT_EQ(taps, 0);
    tap({100, 100});
    EXPECT_EQ(taps, 1);
}

TEST_F(SceneGraph, FadeThroughBlackTakesItsThreeTenths) {
    Scene* next = Scene::create();
    director()->replaceScene(TransitionFade::create(0.3f, next));
    // 0.3 s is 18 frames. The transition is still the running scene after the last of them, and
    // the new scene takes over on the next step.
    step(18);
    EXPECT_NE(director()->getRunningScene(), next);
    step(1);
    EXPECT_EQ(director()->getRunningScene(), next);
}

// An overlay's menu swallows the tap; once the overlay is gone the tap
// reaches the all-at-once listener beneath.
TEST_F(SceneGraph, SwallowingMenuTakesTapsUntilRemoved) {
    Layer* under = Layer::create();
    scene()->addChild(under);
    int underTaps = 0;
    auto* all = EventListenerTouchAllAtOnce::create();
    all->onTouchesBegan = [&](const std::vector<Touch*>&) { ++underTaps; };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(all, under);

    Layer* overlay = Layer::create();
    int overlayTaps = 0;
    MenuItem* full = MenuItem::create([&](Ref*) { ++overlayTaps; });
    // Covers 960 by 640 around (480, 320), so the tap at (300, 300) falls on it.
    full->setContentSize({960, 640});
    full->setPosition(480, 320);
    Menu* menu = Menu::create(full);
    // With the menu at the origin, the item's position can be read directly as a scene position.
    menu->setPosition(0, 0);
    overlay->addChild(menu);
    scene()->addChild(overlay);

    tap({300, 300});
    EXPECT_EQ(overlayTaps, 1);
    EXPECT_EQ(underTaps, 0);
    overlay->removeFromParent();
    // The same tap at the same point: only the overlay's absence can explain the different
    // receiver.
    tap({300, 300});
    EXPECT_EQ(overlayTaps, 1);
    EXPECT_EQ(underTaps, 1);
}

TEST_F(SceneGraph, MenuItemSelectedWhileFingerOnItActivatedOnlyWhenReleasedOnIt) {
    // Logs one letter for each state change and then calls the base class, so normal behaviour is
    // kept. The callback adds its mark from within the base activate(), which is why the mark
    // follows the letter a.
    struct Probe : MenuItem {
        std::string* log;
        void selected() override {
            *log += "s";
            MenuItem::selected();
        }
        void unselected() override {
            *log += "u";
            MenuItem::unselected();
        }
        void activate() override {
            *log += "a";
            MenuItem::activate();
        }
    };
    std::string log;
    // Built by hand because MenuItem::create() would make a plain item. It is handed to the pool
    // after initialisation, and log must be set before a touch arrives.
    auto* item = new Probe();
    item->log = &log;
    item->initWithCallback([&](Ref*) { log += "!"; });
    item->autorelease();
    item->setContentSize({100, 100});
    item->setPosition(100, 100);
    Menu* menu = Menu::create(item);
    menu->setPosition(0, 0);
    scene()->addChild(menu);

    touchDown({100, 100});
    touchMove({300, 300});  // slides off
    touchUp({300, 300});
    step();
    // Pressed, then left; letting go outside the item activates nothing.
    EXPECT_EQ(log, "su");
    log.clear();
    touchDown({100, 100});
    touchMove({300, 300});
    touchMove({110, 90});  // and back on
    touchUp({110, 90});
    step();
    // Pressed, left, entered again, then on release unselected first and activated after that.
    EXPECT_EQ(log, "susua!");
}

TEST_F(SceneGraph, AMinimumTouchTargetGrowsSmallItemsAroundTheirCentres) {
    // Two 20-point items 40 points apart (centres at x 100 and 140) and one
    // large one far off.
    std::string pressed;
    auto item = [&](const char* name, float x, float size) {
        MenuItem* m = MenuItem::create([&pressed, name](Ref*) { pressed += name; });
        m->setContentSize({size, size});
        m->setPosition(x, 100);
        return m;
    };
    Menu* menu = Menu::create(item("a", 100, 20), item("b", 140, 20), item("c", 400, 100));
    menu->setPosition(0, 0);
    scene()->addChild(menu);
    auto tap = [&](float x, float y) {
        pressed.clear();
        touchDown({x, y});
        touchUp({x, y});
        step();
        return pressed;
    };
    struct Case {
        float target, x, y;
        const char* expected;
    };
    const Case cases[] = {
        {0, 100, 100, "a"},   // on the picture
        {0, 115, 100, ""},    // beside it: only the pictures count
        {44, 115, 100, "a"},  // within a's target, nearer a
        {44, 126, 100, "b"},  // within both, nearer b
        {44, 100, 121, "a"},  // above, within half a target
        {44, 100, 123, ""},   // past half a target
        {44, 360, 100, "c"},  // a large item is hit on its picture as before
        {44, 345, 100, ""},   // and not beyond it
    };
    for (const Case& c : cases) {
        director()->setMinTouchTarget(c.target);
        EXPECT_EQ(tap(c.x, c.y), c.expected) << c.target << " at " << c.x << "," << c.y;
    }
    director()->setMinTouchTarget(0);
}

TEST_F(SceneGraph, FrontMostOneByOneListenerIsAskedFirst) {
    std::vector<std::string> asked;
    auto make = [&](const std::string& name, Node* node, bool claim) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(true);
        // The name and the answer are captured by value because the listener outlives this call of
        // make(); asked is a local of the test and is shared by reference.
        l->onTouchBegan = [&asked, name, claim](Touch*) {
            asked.push_back(name);
            return claim;
        };
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    };
    Node* back = Node::create();
    Node* front = Node::create();
    scene()->addChild(front, 10);
    scene()->addChild(back, 0);
    // Registered first, yet expected second: the node's z of 10 against 0 decides. The front
    // listener declines the touch, which lets the question pass on to the one behind.
    make("back", back, true);
    make("front", front, false);
    tap({5, 5});
    EXPECT_EQ(asked, (std::vector<std::string>{"front", "back"}));
}

TEST(Renderer, APieceJoinsAnEarlierBatchOfItsKindOnlyWhenNothingDrawnSinceLiesUnderIt) {
    // Pieces across a 200 × 100 output: an atlas (0) and a label (1); each
    // case lists the pieces in drawing order and the draw calls wanted, as
    // (texture, pieces in it).
    struct Piece {
        int texture;
        float x0, x1;
        engine::BlendMode blend = engine::BlendMode::Alpha;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<std::pair<int, int>> calls;
    };
    using engine::BlendMode;
    const std::vector<Case> cases = {
        {"a label between two buttons", {{0, 0, 20}, {1, 50, 70}, {0, 100, 120}}, {{0, 2}, {1, 1}}},
        {"the second button under the label",
         {{0, 0, 20}, {1, 50, 70}, {0, 60, 90}},
         {{0, 1}, {1, 1}, {0, 1}}},
        {"a pixel apart is too close",
         {{0, 0, 20}, {1, 50, 70}, {0, 70.5f, 90}},
         {{0, 1}, {1, 1}, {0, 1}}},
        {"another blend",
         {{0, 0, 20}, {1, 50, 70}, {0, 100, 120, BlendMode::Additive}},
         {{0, 1}, {1, 1}, {0, 1}}},
        {"past two labels",
         {{0, 0, 20}, {1, 30, 40}, {1, 140, 150}, {0, 100, 120}},
         {{0, 2}, {1, 2}}},
    };
    // The device outlives the textures, which the pool lets go last.
    engine::RecordingRenderDevice device(200, 100);
    engine::AutoreleasePool pool;
    engine::Renderer renderer;
    renderer.setDevice(&device);
    renderer.setViewGeometry({200, 100}, 1, 1);
    engine::Image image;
    image.width = image.height = 4;
    image.rgba.assign(64, 255);
    engine::RefPtr<engine::Texture2D> textures[2] = {engine::Texture2D::createWithImage(image),
                                                     engine::Texture2D::createWithImage(image)};
    for (const Case& c : cases) {
        for (const Piece& p : c.pieces) {
            engine::WorldVertex q[4];
            const float xs[4] = {p.x0, p.x1, p.x0, p.x1}, ys[4] = {10, 10, 40, 40};
            for (int i = 0; i < 4; ++i) {
                q[i].pos = {xs[i], ys[i]};
                q[i].u = static_cast<float>(i % 2);
                q[i].v = static_cast<float>(i / 2);
            }
            renderer.addQuad(textures[p.texture].get(), p.blend, q);
        }
        renderer.flush(engine::Color4B::BLACK);
        std::vector<std::pair<int, int>> got;
        for (const auto& call : device.calls)
            got.emplace_back(call.texture == textures[0]->deviceId(&device) ? 0 : 1, call.quads());
        EXPECT_EQ(got, c.calls) << c.name;
        EXPECT_EQ(renderer.getDrawCallsLastFrame(), static_cast<int>(c.calls.size())) << c.name;
    }
}

TEST(Renderer, QuadsReachTheDeviceAsQuadsAndTrianglesAsTrianglesInTheirOrder) {
    // On a 200 × 100 output (y down on the device, up in the world): a quad,
    // three triangles, a quad turned so that one of its triangles lies off
    // the output, a quad wholly off it, and two quads more; all plain colour,
    // so one draw call.
    engine::RecordingRenderDevice device(200, 100);
    engine::Renderer renderer;
    renderer.setDevice(&device);
    renderer.setViewGeometry({200, 100}, 1, 1);
    const Color4B c{10, 20, 30, 255};
    auto quad = [&](float x0, float y0, float x1, float y1) {
        const WorldVertex q[4] = {
            {{x0, y0}, 0, 0, c}, {{x1, y0}, 1, 0, c}, {{x0, y1}, 0, 1, c}, {{x1, y1}, 1, 1, c}};
        renderer.addQuad(nullptr, BlendMode::Alpha, q);
    };
    quad(10, 10, 30, 20);
    std::vector<WorldVertex> fan;
    for (int i = 0; i < 3; ++i) {
        const float x = 50.0f + 10 * static_cast<float>(i);
        fan.push_back({{x, 50}, 0, 0, c});
        fan.push_back({{x + 8, 50}, 0, 0, c});
        fan.push_back({{x, 58}, 0, 0, c});
    }
    renderer.addTriangles(nullptr, BlendMode::Alpha, fan.data(), static_cast<int>(fan.size()));
    // Corners a, b, c, d: (a, b, c) on the output, (c, b, d) beyond its right edge.
    const WorldVertex across[4] = {
        {{190, 10}, 0, 0, c}, {{210, 30}, 0, 0, c}, {{220, 10}, 0, 0, c}, {{230, 30}, 0, 0, c}};
    renderer.addQuad(nullptr, BlendMode::Alpha, across);
    quad(300, 10, 320, 20);
    quad(100, 60, 120, 80);
    quad(130, 60, 150, 80);
    renderer.flush(Color4B::BLACK);

    ASSERT_EQ(device.calls.size(), 1u);
    const auto& call = device.calls[0];
    using Kind = DrawRun::Kind;
    const std::vector<std::pair<Kind, int>> want = {
        {Kind::Quads, 1}, {Kind::Triangles, 4}, {Kind::Quads, 2}};
    std::vector<std::pair<Kind, int>> got;
    for (const DrawRun& r : call.runs)
        got.emplace_back(r.kind, r.count);
    EXPECT_EQ(got, want);
    ASSERT_EQ(call.vertices.size(), 4u + 4 * 3 + 2 * 4);
    EXPECT_EQ(call.quads(), 3);
    // The first quad's corners in the order given, on the output's pixels.
    const float xs[4] = {10, 30, 10, 30}, ys[4] = {90, 90, 80, 80};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(call.vertices[i].x, xs[i]) << i;
        EXPECT_EQ(call.vertices[i].y, ys[i]) << i;
        EXPECT_EQ(call.vertices[i].u, static_cast<float>(i % 2)) << i;
        EXPECT_EQ(call.vertices[i].v, static_cast<float>(i / 2)) << i;
    }
    // The turned quad's triangle that shows: a, b, c.
    EXPECT_EQ(call.vertices[13].x, 190);
    EXPECT_EQ(call.vertices[14].x, 210);
    EXPECT_EQ(call.vertices[15].x, 220);
    EXPECT_EQ(call.vertices[16].x, 100);  // the first of the last two quads
}

TEST(Texture2D, TheWhiteTexelIsTheCentreOfTheFirstWhiteThreeByThreeBlock) {
    // Decoys before the block: a lone white texel, a white run of three with
    // a grey texel above its middle, a block cut by the image's edge.
    auto image = [](int w, int h) {
        engine::Image img;
        img.width = w;
        img.height = h;
        img.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        // Every fourth byte is alpha, so the image starts out black and opaque.
        for (size_t i = 3; i < img.rgba.size(); i += 4)
            img.rgba[i] = 255;
        return img;
    };
    auto paint = [](engine::Image& img, int x0, int y0, int w, int h, uint8_t v) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                std::fill_n(img.pixel(x, y), 4, v);
    };
    engine::AutoreleasePool pool;
    engine::Image img = image(40, 30);
    paint(img, 2, 1, 1, 1, 255);    // alone
    paint(img, 10, 3, 3, 3, 255);   // a block, but ...
    // Must come after the block is painted, since it overwrites one of its texels.
    paint(img, 11, 3, 1, 1, 200);   // ... its top middle is grey
    paint(img, 38, 4, 2, 3, 255);   // against the right edge: its centre is
    paint(img, 0, 8, 2, 3, 255);    // too near an edge for a whole block
    paint(img, 20, 12, 4, 3, 255);  // the first whole block: centre (21, 13)
    // Starts further left but lower down, so the search has to go row by row for the block at y =
    // 12 to come first.
    paint(img, 5, 20, 3, 3, 255);   // a later one
    engine::RefPtr<engine::Texture2D> tex = engine::Texture2D::createWithImage(img);
    engine::Vec2 uv;
    ASSERT_TRUE(tex->findWhiteTexel(uv));
    // The half is what leads to the middle of the texel: 21.5 / 40 = 0.5375 and 13.5 / 30 = 0.45.
    // Sampling there stays clear of the neighbours.
    EXPECT_FLOAT_EQ(uv.x, 21.5f / 40);
    EXPECT_FLOAT_EQ(uv.y, 13.5f / 30);

    engine::Image none = image(40, 30);
    paint(none, 38, 4, 2, 3, 255);
    // Three wide but only two high, on the bottom rows 28 and 29, so no texel here has white on
    // all sides.
    paint(none, 10, 28, 3, 2, 255);
    engine::RefPtr<engine::Texture2D> without = engine::Texture2D::createWithImage(none);
    EXPECT_FALSE(without->findWhiteTexel(uv));
}

namespace {

// Counts what it is asked to make: smooth (the 2x art) or plain, and what it
// destroys; it can refuse smooth textures, as a device with a small limit.
struct UploadCounting : engine::RecordingRenderDevice {
    UploadCounting() : RecordingRenderDevice(100, 100) {}
    TextureId createSmoothTexture(const engine::Image& image) override {
        if (refuseSmooth)
            return 0;
        smoothSizes.emplace_back(image.width, image.height);
        return createTexture(image);
    }
    void destroyTexture(TextureId id) override { destroyed.push_back(id); }
    bool refuseSmooth = false;
    std::vector<std::pair<int, int>> smoothSizes;
    std::vector<TextureId> destroyed;
};

engine::Image filled(int w, int h, uint8_t grey) {
    engine::Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, grey);
    return img;
}

}  // namespace

TEST(Texture2D, ASharperCopyIsDrawnInItsPlaceOnlyWhenItIsTheSamePictureTwiceAsFine) {
    // The devices outlive the textures (which the pool holds to its end).
    UploadCounting device, small, later;
    small.refuseSmooth = true;
    engine::AutoreleasePool pool;
    // A white block at (3..5, 3..5) for plain colours.
    engine::Image one = filled(10, 8, 40);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x)
            std::fill_n(one.pixel(x, y), 4, 255);
    engine::Image two = filled(20, 16, 40);
    for (int y = 6; y < 12; ++y)
        for (int x = 6; x < 12; ++x)
            std::fill_n(two.pixel(x, y), 4, 255);

    engine::RefPtr<engine::Texture2D> tex = engine::Texture2D::createWithImage(one);
    const TextureId before = tex->deviceId(&device);
    ASSERT_NE(before, 0u);

    // Not twice the size, or without the white block where plain colours
    // sample it: refused, the picture stays as drawn.
    engine::Image noWhite = filled(20, 16, 40);
    for (const engine::Image* wrong : {&one, &noWhite}) {
        EXPECT_FALSE(tex->setSharperImage(*wrong));
        EXPECT_FALSE(tex->isSharper());
        EXPECT_EQ(tex->deviceId(&device), before);
    }
    EXPECT_FALSE(tex->setSharperImage(filled(21, 16, 40)));

    // Taken: the old device copy goes, the next draw makes a smooth one of
    // the copy; the size the game lays out with and its image stay.
    ASSERT_TRUE(tex->setSharperImage(two));
    EXPECT_EQ(device.destroyed, std::vector<TextureId>{before});
    const TextureId after = tex->deviceId(&device);
    EXPECT_NE(after, before);
    EXPECT_EQ(device.smoothSizes, (std::vector<std::pair<int, int>>{{20, 16}}));
    EXPECT_EQ(tex->getContentSize().width, 10);
    EXPECT_EQ(tex->getPixelsHigh(), 8);
    EXPECT_EQ(tex->getImage().width, 10);
    EXPECT_EQ(tex->deviceId(&device), after);  // made once
    EXPECT_TRUE(tex->isSharper());
    // The copy is gone from memory once uploaded: another device gets the
    // picture as it is.
    EXPECT_NE(tex->deviceId(&later), 0u);
    EXPECT_TRUE(later.smoothSizes.empty());
    EXPECT_FALSE(tex->isSharper());

    // A device that cannot take the copy draws the picture as it is.
    engine::RefPtr<engine::Texture2D> other = engine::Texture2D::createWithImage(one);
    ASSERT_TRUE(other->setSharperImage(two));
    EXPECT_NE(other->deviceId(&small), 0u);
    EXPECT_FALSE(other->isSharper());
}

TEST_F(SceneGraph, TheSharperArtReplacesTheOneXPicturesLoadedAndThoseLoadedLater) {
    // As a 1136-wide window finds its pictures.
    engine::FileUtils* files = director()->getFileUtils();
    files->addSearchPath("iphone5");
    files->addSearchPath("ipad");
    engine::TextureCache* cache = director()->getTextureCache();
    engine::Texture2D* atlas = cache->addImage("allSkins.png");
    engine::Texture2D* icon = cache->addImage("editor/iconDel.png");  // no 2x of its own
    ASSERT_TRUE(atlas && icon);
    const engine::Size atlasSize = atlas->getContentSize();

    EXPECT_EQ(cache->useSharperArt(zelvor::AppDelegate::sharperArtFile), 1);
    EXPECT_TRUE(atlas->isSharper());
    EXPECT_FALSE(icon->isSharper());
    EXPECT_EQ(atlas->getContentSize().width, atlasSize.width);
    engine::Texture2D* hero = cache->addImage("hero3.png");
    ASSERT_TRUE(hero);
    EXPECT_TRUE(hero->isSharper());
    EXPECT_EQ(cache->sharperCount(), 2);

    EXPECT_EQ(zelvor::AppDelegate::sharperArtFile("/r/iphone5/menus/a.png"),
              "/r/ipadhd/menus/a.png");
    EXPECT_EQ(zelvor::AppDelegate::sharperArtFile("/r/ipadhd/a.png"), "");
    EXPECT_EQ(zelvor::AppDelegate::sharperArtFile("/r/fonts/Square.ttf"), "");
}

// --- the scene graph on its own and the calls that can only be mistakes -------------

namespace {

// The error lines written while it lives.
struct ErrorLines {
    ErrorLines() {
        previous = setLogSink([this](LogPriority p, const std::string& tag, const std::string& m) {
            if (p == LogPriority::Error)
                lines.push_back(tag + ": " + m);
        });
    }
    ~ErrorLines() { setLogSink(previous); }
    std::vector<std::string> lines;
    LogSink previous;
};

}  // namespace

TEST(NodeAlone, BuildsMovesAndLetsGoOfATreeWithoutADirector) {
    ASSERT_EQ(Director::getInstance(), nullptr);
    AutoreleasePool pool;
    RefPtr<Node> root(Node::create());
    Node* child = Node::create();
    root->addChild(child, 2, 7);
    child->setPosition(10, 20);
    root->setScale(2);
    EXPECT_EQ(root->getChildByTag(7), child);
    EXPECT_EQ(child->convertToWorldSpace(Vec2(1, 1)), Vec2(22, 42));
    // Without a node context there is nothing to run them, but nothing breaks.
    child->scheduleUpdate();
    EXPECT_FALSE(child->isUpdateScheduled());
    child->removeFromParent();
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

namespace {

// A node that counts its per-frame updates.
struct Counting : Node {
    void update(float) override { ++updates; }
    int updates = 0;
};

}  // namespace

TEST(NodeAlone, RunsActionsAndSchedulesInAContextOfItsOwn) {
    ASSERT_EQ(Director::getInstance(), nullptr);
    AutoreleasePool pool;
    NodeContext context;
    RefPtr<Node> root(Node::create());
    root->onEnter();
    RefPtr<Counting> mover(createAutoreleased<Counting>());
    // Started before the node joins the running tree: it waits until then.
    mover->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    mover->scheduleUpdate();
    int ticks = 0;
    mover->schedule([&](float) { ++ticks; }, 0.25f, "tick");
    const float dt = 1.0f / 60.0f;
    unsigned long frame = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i)
            context.runFrame(dt, ++frame);
    };
    run(10);
    EXPECT_EQ(mover->getPositionX(), 0.0f);
    EXPECT_EQ(mover->updates, 0);
    EXPECT_EQ(ticks, 0);

    root->addChild(mover.get());
    run(30);
    EXPECT_NEAR(mover->getPositionX(), 30.0f, 0.01f);
    EXPECT_EQ(mover->updates, 30);
    EXPECT_EQ(ticks, 2);

    // Paused, nothing of it moves; resumed, it finishes where it was going.
    mover->pause();
    run(20);
    EXPECT_NEAR(mover->getPositionX(), 30.0f, 0.01f);
    EXPECT_EQ(mover->updates, 30);
    mover->resume();
    run(40);
    EXPECT_FLOAT_EQ(mover->getPositionX(), 60.0f);
    EXPECT_EQ(mover->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(mover->updates, 70);
    EXPECT_EQ(ticks, 4);

    // Removed with its clean-up, it leaves nothing behind in the context.
    root->removeChild(mover.get());
    EXPECT_FALSE(mover->isUpdateScheduled());
    EXPECT_FALSE(mover->isScheduled("tick"));
    run(30);
    EXPECT_EQ(mover->updates, 70);
    EXPECT_EQ(ticks, 4);
    root->onExit();
}

TEST(NodeAlone, ANodeDyingInItsContextTakesItsEntriesWithIt) {
    AutoreleasePool pool;
    NodeContext context;
    int calls = 0;
    {
        RefPtr<Node> node(Node::create());
        node->onEnter();
        node->schedule([&](float) { ++calls; }, 0, "every frame");
        node->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(0.01f), CallFunc::create([&] { ++calls; }))));
        pool.drain();
        context.runFrame(1.0f / 60.0f, 1);
        EXPECT_GE(calls, 2);
    }
    // The node is gone: a frame must not reach it (the sanitizers watch).
    const int before = calls;
    context.runFrame(1.0f / 60.0f, 2);
    EXPECT_EQ(calls, before);
}

TEST_F(SceneGraph, AChildThatHasAParentIsAMistakeNotAMove) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Node* first = Node::create();
    Node* second = Node::create();
    Node* child = Node::create();
    first->addChild(child);
    ErrorLines errors;
    EXPECT_DEBUG_DEATH(second->addChild(child), "mistake");
    EXPECT_DEBUG_DEATH(child->addChild(child), "mistake");
    // A release build carries on: the child stays where it was, and the
    // mistake is told once, not at every call.
    EXPECT_EQ(child->getParent(), first);
    EXPECT_EQ(second->getChildrenCount(), 0u);
    EXPECT_LE(errors.lines.size(), 1u);
    for (const std::string& line : errors.lines)
        EXPECT_NE(line.find("already has a parent"), std::string::npos) << line;
}

namespace {

// An action that says whether it was ever given its target.
struct Started : Action {
    explicit Started(bool& started) : started_(started) {}
    void startWithTarget(Node* target) override {
        started_ = true;
        Action::startWithTarget(target);
    }
    void step(float) override {}
    bool isDone() const override { return true; }
    bool& started_;
};

// Runs an action from its destructor, as a careless subclass might.
struct ActsWhileDying : Node {
    static ActsWhileDying* create(bool& started) {
        auto* node = createAutoreleased<ActsWhileDying>();
        node->started_ = &started;
        return node;
    }
    ~ActsWhileDying() override {
        RefPtr<Action> action(new Started(*started_));
        action->release();  // the handle holds the one reference
        runAction(action.get());
    }
    bool* started_ = nullptr;
};

}  // namespace

TEST_F(SceneGraph, AnActionRunOnANodeBeingDestroyedIsAMistake) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bool started = false;
    EXPECT_DEBUG_DEATH(
        {
            WeakPtr<Node> dying(ActsWhileDying::create(started));
            step(1);  // the release pool lets it go
            ASSERT_EQ(dying.get(), nullptr);
        },
        "mistake");
    // A release build never hands the half-destroyed node to the action.
    EXPECT_FALSE(started);
}
