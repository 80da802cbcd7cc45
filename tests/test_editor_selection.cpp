// The editor's selection: picking elements by tap, Shift+tap, box and Ctrl+A,
// then moving, resizing, nudging, deleting, copying, pasting and duplicating
// them, each undone again; the delete tool's tap and line; the gap drag's
// words and the Shift drag from a wall.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "RunnerE2E.h"
#include "elements/ElementKinds.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/director/Director.h"
#include "engine/scene/Label.h"

using editor_fixture::element;
using engine::KeyCode;
using engine::Vec2;
using zelvor::BlockSnapshot;

namespace {

using Records = std::vector<BlockSnapshot::Element>;

// The numbers become strings, as in the records of a snapshot, so expected and actual lists
// compare with ==.
BlockSnapshot::Element rec(const std::string& kind, int x1, int y1, int x2, int y2) {
    return {kind, std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2)};
}

// The block every case starts from: two boxes, a thorn standing on the first
// and a diamond high up.
const Records kStart = {
    rec("rect", 100, 100, 200, 160),
    rec("rect", 300, 100, 400, 160),
    rec("triangle", 150, 160, 150, 200),
    rec("diamond", 600, 400, 640, 440),
};

// Makes a failed comparison readable; the first box of kStart comes out as "rect 100,100 200,160;
// ".
std::string show(const Records& r) {
    std::string out;
    for (const auto& e : r)
        out += e[0] + " " + e[1] + "," + e[2] + " " + e[3] + "," + e[4] + "; ";
    return out;
}

// The records with the chosen ones shifted.
Records shifted(const std::set<size_t>& which, int dx, int dy) {
    Records out = kStart;
    // The coordinates are strings, so each is read as a number, moved and written back by rec().
    // The indices are places in kStart and are not checked, so they must be below its size.
    for (size_t i : which)
        out[i] = rec(kStart[i][0], std::stoi(kStart[i][1]) + dx, std::stoi(kStart[i][2]) + dy,
                     std::stoi(kStart[i][3]) + dx, std::stoi(kStart[i][4]) + dy);
    return out;
}

// Without the chosen ones.
Records without(const std::set<size_t>& which) {
    Records out;
    for (size_t i = 0; i < kStart.size(); ++i)
        if (!which.count(i))
            out.push_back(kStart[i]);
    return out;
}

// With copies of the chosen ones one grid step right and up, at the end.
Records withCopies(const std::set<size_t>& which) {
    Records out = kStart;
    const Records moved = shifted(which, 20, 20);
    // The set is walked in rising order, so the copies stand in the order of their originals,
    // whatever the order of picking.
    for (size_t i : which)
        out.push_back(moved[i]);
    return out;
}

}  // namespace

// Starts from kStart and describes a selection as a set of places in the block, which can be
// compared directly with the expected picks and handed to shifted(), without() and withCopies() to
// work out the expected block.
class EditorSelection : public editor_fixture::EditorFixture {
  protected:
    void start() {
        std::vector<editor_fixture::Fields> fields;
        for (const auto& e : kStart)
            fields.push_back(
                element(e[0], std::stoi(e[1]), std::stoi(e[2]), std::stoi(e[3]), std::stoi(e[4])));
        startEditor(960, 640, editor_fixture::blocksOf({{"start", fields}}));
        gm()->openBlock(engine::String::create("start"));
        step();
    }
    // Shift gets a step of its own before f() runs and stays down until f() is done, so a tap or
    // drag inside sees it held from its start. The last step lets the release arrive before the
    // next gesture.
    void withShift(const std::function<void()>& f) {
        keyDown(KeyCode::Shift);
        step();
        f();
        keyUp(KeyCode::Shift);
        step();
    }
    Records now() const { return toolbar->snapshot().elements; }
    // Gives places and not pointers, since an edit can rebuild the elements.
    std::set<size_t> selected() const {
        std::set<size_t> out;
        const auto all = elements();
        for (size_t i = 0; i < all.size(); ++i)
            if (canvas->isSelected(all[i]))
                out.insert(i);
        return out;
    }
};

// Pairs each of the 4 ways with each of the 7 commands, 28 fresh editors in all. A command works
// out the expected block from the picks of the way before it, so a new row in either table needs
// no other change. A new way must pick the first box, though, because "move" grabs the selection
// there.
TEST_F(EditorSelection, EachWayOfSelectingWithEachCommandAndItsUndo) {
    struct Selecting {
        const char* name;
        std::function<void()> pick;
        std::set<size_t> picks;
    };
    const std::vector<Selecting> ways = {
        {"tap",
         [this] {
             // The point lies below the thorn, which begins at y 160, so the box is what is hit.
             tap(win({150, 130}));
         },
         {0}},
        {"shift+tap",
         [this] {
             tap(win({150, 130}));
             withShift([&] { tap(win({350, 130})); });
         },
         {0, 1}},
        // Meets both boxes and nothing above y 150.
        {"box",
         [this] {
             drag({90, 60}, {410, 150});
         },
         {0, 1}},
        {"all",
         [this] {
             chord({KeyCode::Ctrl, KeyCode::A});
         },
         {0, 1, 2, 3}},
    };
    struct Command {
        const char* name;
        std::function<void()> run;
        std::function<Records(const std::set<size_t>&)> want;
    };
    const std::vector<Command> commands = {
        // Dragging the first box drags the whole selection; it lands on the grid.
        {"move",
         [this] {
             // From (150, 130) to (193, 147) is 43 right and 17 up, which the grid of 20 turns
             // into 40 and 20.
             drag({150, 130}, std::vector<Vec2>{{170, 140}, {193, 147}});
         },
         [](const std::set<size_t>& s) { return shifted(s, 40, 20); }},
        {"nudge right", [this] { press(KeyCode::RightArrow); },
         [](const std::set<size_t>& s) { return shifted(s, 20, 0); }},
        {"nudge up a point",
         [this] {
             chord({KeyCode::Shift, KeyCode::UpArrow});
         },
         [](const std::set<size_t>& s) { return shifted(s, 0, 1); }},
        {"delete", [this] { press(KeyCode::Delete); }, without},
        {"cut",
         [this] {
             chord({KeyCode::Ctrl, KeyCode::X});
         },
         without},
        // No pointer over the canvas: one grid step right and up.
        {"copy and paste",
         [this] {
             chord({KeyCode::Ctrl, KeyCode::C});
             chord({KeyCode::Ctrl, KeyCode::V});
         },
         withCopies},
        {"duplicate",
         [this] {
             chord({KeyCode::Ctrl, KeyCode::D});
         },
         withCopies},
    };
    for (const Selecting& way : ways) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(way.name) + ", then " + command.name);
            start();
            press(KeyCode::S);
            ASSERT_EQ(mode(), zelvor::kModeSelect);
            way.pick();
            ASSERT_EQ(now(), kStart) << "selecting changes nothing";
            ASSERT_EQ(selected(), way.picks);
            command.run();
            EXPECT_EQ(now(), command.want(way.picks)) << show(now());
            // One undo has to be enough even when the command changed all four elements, so a
            // command may record only a single step.
            chord({KeyCode::Ctrl, KeyCode::Z});
            EXPECT_EQ(now(), kStart) << show(now());
        }
    }
}

TEST_F(EditorSelection, PastedAndDuplicatedElementsBecomeTheSelectionAndPasteGoesToThePointer) {
    start();
    press(KeyCode::S);
    tap(win({150, 130}));  // the first box
    chord({KeyCode::Ctrl, KeyCode::C});
    // The pointer over the canvas: the copy's lower left corner goes to the
    // grid point under it.
    director()->queueMouseMove(win({507, 313}));
    step();
    chord({KeyCode::Ctrl, KeyCode::V});
    ASSERT_EQ(now().size(), 5u);
    // On the grid of 20, 507 goes to 500 and 313 to 320; the box keeps its size of 100 by 60. The
    // pasted box is now the selection, so Ctrl+D below copies it and not the first box.
    EXPECT_EQ(now()[4], rec("rect", 500, 320, 600, 380));
    EXPECT_EQ(selected(), (std::set<size_t>{4}));
    chord({KeyCode::Ctrl, KeyCode::D});
    EXPECT_EQ(now()[5], rec("rect", 520, 340, 620, 400));
    EXPECT_EQ(selected(), (std::set<size_t>{5}));

    // The clipboard outlives the block: pasted into another one.
    tapOn(toolbar->getNewButton());
    chord({KeyCode::Ctrl, KeyCode::V});
    EXPECT_EQ(now(), (Records{rec("rect", 500, 320, 600, 380)}));
}

TEST_F(EditorSelection, ShiftTapTogglesATapOnEmptyCanvasClearsAndScaleResizesTheSelection) {
    start();
    press(KeyCode::S);
    tap(win({150, 130}));
    withShift([&] { tap(win({350, 130})); });
    withShift([&] { tap(win({150, 130})); });  // out again
    EXPECT_EQ(selected(), (std::set<size_t>{1}));
    withShift([&] { tap(win({150, 130})); });
    EXPECT_EQ(selected(), (std::set<size_t>{0, 1}));

    // The resize tool on one selected box resizes both.
    press(KeyCode::Digit8);
    drag({150, 130}, std::vector<Vec2>{{170, 135}, {190, 150}});
    // The pointer went 40 right and 20 up. That is added to the upper right corner of both boxes,
    // so (200, 160) becomes (240, 180), while the lower left corners stay. The thorn is not
    // selected and keeps its record.
    EXPECT_EQ(now()[0], rec("rect", 100, 100, 240, 180));
    EXPECT_EQ(now()[1], rec("rect", 300, 100, 440, 180));
    EXPECT_EQ(now()[2], kStart[2]);

    press(KeyCode::S);
    tap(win({500, 300}));
    EXPECT_TRUE(selected().empty());
    // Nothing selected: the keys change nothing and leave no step.
    const size_t steps = toolbar->getHistory().undoSteps();
    press(KeyCode::Delete);
    press(KeyCode::LeftArrow);
    chord({KeyCode::Ctrl, KeyCode::D});
    EXPECT_EQ(toolbar->getHistory().undoSteps(), steps);
}

TEST_F(EditorSelection, TheSelectionKeysLeaveANameBeingTypedAlone) {
    start();
    press(KeyCode::S);
    chord({KeyCode::Ctrl, KeyCode::A});
    tapNameBox();
    // All four elements are selected, so a key that got past the focused box would show in the
    // block: a nudge would move the first box and a deletion would change the count.
    press(KeyCode::Backspace);
    press(KeyCode::LeftArrow);
    EXPECT_EQ(now().size(), kStart.size());
    EXPECT_EQ(now()[0], kStart[0]);
}

TEST_F(EditorSelection, GridStepsCycleAndSnappingFollows) {
    start();
    EXPECT_EQ(canvas->getGridUnits(), 20);
    const int want[] = {40, 5, 10, 20};
    // Inside this loop step is the expected number and hides the fixture's step(), which cannot be
    // called by that name here.
    for (int step : want) {
        press(KeyCode::G);
        EXPECT_EQ(canvas->getGridUnits(), step);
    }
    for (int i = 0; i < 3; ++i)
        press(KeyCode::G);  // 40, 5, 10
    press(KeyCode::Digit2);
    // With the grid step at 10, each value goes to the nearest multiple: 513 to 510, 207 to 210,
    // 588 to 590 and 252 to 250.
    drag({513, 207}, {588, 252});
    EXPECT_EQ(now().back(), rec("rect", 510, 210, 590, 250));
    // Shift+G hides the grid, the step stays.
    chord({KeyCode::Shift, KeyCode::G});
    EXPECT_FALSE(toolbar->isGridShown());
    EXPECT_EQ(canvas->getGridUnits(), 10);
}

// --- the traps -------------------------------------------------------------------

TEST_F(EditorSelection, TheDeleteToolsPreviewIsWhatItTakes) {
    struct Case {
        const char* name;
        Vec2 from, to;
        std::vector<std::string> left;  // kinds left after the gesture
    };
    // The thorn stands on the first box: a line across the thorn only (above
    // the box's top at 160), a line down through thorn and box, a tap on the thorn.
    const std::vector<Case> cases = {
        {"line across the thorn", {120, 170}, {180, 170}, {"rect", "rect", "diamond"}},
        {"line through both", {145, 182}, {145, 120}, {"rect", "diamond"}},
        {"tap on the thorn", {150, 170}, {150, 170}, {"rect", "rect", "diamond"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        press(KeyCode::Digit9);
        // The touch is sent piece by piece instead of with drag(), because the preview has to be
        // read while the finger is still down.
        touchDown(win(c.from));
        step();
        touchMove(win(c.to));
        step();
        // Before the finger lifts: what the preview marks.
        std::vector<std::string> marked;
        // The names are copied out now, before the release deletes the elements these pointers
        // lead to.
        for (auto* e :
             canvas->deleteTargets(canvas->getGesture().dragStart, canvas->getGesture().dragEnd))
            marked.push_back(e->getName());
        touchUp(win(c.to));
        step();
        std::vector<std::string> taken;
        // What was taken is worked out from the records: those of kStart with no equal among the
        // present ones. This relies on the records in kStart all being different. The result is in
        // block order, so the preview has to list its targets in that order too.
        for (const auto& e : kStart) {
            bool kept = false;
            for (const auto& n : now())
                kept = kept || n == e;
            if (!kept)
                taken.push_back(e[0]);
        }
        EXPECT_EQ(marked, taken);
        EXPECT_EQ(elementNames(), c.left);
    }
}

TEST_F(EditorSelection, AGapDragSaysSoFromItsFirstFrameAndShiftDrawsFromTheWall) {
    start();
    press(KeyCode::Digit2);
    touchDown(win({20, 150}));
    step();
    // Checked before the finger moves: the first frame of the touch must already be a gap drag
    // with its words showing.
    ASSERT_TRUE(canvas->getGesture().gapDrag);
    ASSERT_NE(toolbar->getGapHint(), nullptr);
    EXPECT_TRUE(toolbar->getGapHint()->isVisible());
    EXPECT_EQ(toolbar->getGapHint()->getString(), "gap drag");
    touchMove(win({20, 190}));
    step();
    touchUp(win({20, 190}));
    step();
    EXPECT_FALSE(toolbar->getGapHint()->isVisible());
    // The finger went up by 40, from 150 to 190, and the diamond with it, from 400 to 440.
    EXPECT_EQ(now()[3], rec("diamond", 600, 440, 640, 480)) << "the gap moved it";

    // Shift as the drag starts: a box from the wall instead.
    chord({KeyCode::Ctrl, KeyCode::Z});
    // This starts in the same band at x 20, so Shift alone makes the difference; the diamond
    // staying in place shows that no gap was opened.
    withShift([&] { drag({20, 300}, {200, 340}); });
    EXPECT_EQ(now().size(), kStart.size() + 1);
    EXPECT_EQ(now().back(), rec("rect", 20, 300, 200, 340));
    EXPECT_EQ(now()[3], kStart[3]);
}

// --- through the runner's input, keys by name ------------------------------------

class EditorSelectionRunner : public runner_e2e::RunnerE2E {
  protected:
    // The element records of the saved block `name` in the writable copy.
    Records saved(const std::string& name) {
        // Autoreleased objects from the reading go with this pool when the method returns. The
        // records handed back are strings of their own and outlast it.
        engine::AutoreleasePool pool;
        bool ok = false;
        engine::RefPtr<engine::Dictionary> library =
            engine::readPlistFile(path("writable") + "/zelvor_levelDict.plist", &ok);
        // An unreadable library, like a missing block below, gives an empty list, so the
        // comparison in the test fails instead of the helper crashing.
        if (!ok || !library)
            return {};
        engine::Dictionary* block =
            zelvor::GameManager::getObjectForTypeAndName(library.get(), "blocks", name);
        if (!block)
            return {};
        return BlockSnapshot::fromRecords(name, block->arrayForKey("elements")).elements;
    }
};

// Each script line begins with its frame. The two drawn boxes are duplicated 20 right and 20 up,
// then nudged 20 right and one point up; the undo takes back just that last point, so a copy of
// (100, 100) ends at (140, 120).
TEST_F(EditorSelectionRunner, SelectDuplicateNudgeUndoAndSaveByScript) {
    // The toolbar at 960 x 640, where canvas units are window points.
    const std::string input =
        "2 key down 2\n3 key up 2\n"  // rect
        "4 touch down 100 100\n5 touch move 200 160\n6 touch up 200 160\n"
        "7 touch down 300 100\n8 touch move 400 160\n9 touch up 400 160\n"
        "10 key down S\n11 key up S\n"
        "12 touch down 90 60\n13 touch move 410 150\n14 touch up 410 150\n"  // box
        "15 key down CTRL\n16 key down D\n17 key up D\n18 key up CTRL\n"     // duplicate
        "19 key down RIGHT\n20 key up RIGHT\n"                               // the copies on
        "21 key down SHIFT\n22 key down UP\n23 key up UP\n24 key up SHIFT\n"
        "25 key down CTRL\n26 key down Z\n27 key up Z\n28 key up CTRL\n"  // the point back
        "30 touch down 600 619\n31 touch up 600 619\n32 text sel\n"
        "33 key down ENTER\n34 key up ENTER\n"
        "36 touch down 900 620\n37 touch up 900 620\n";
    // The 40 frames cover the script, whose last entry is at 37; a longer script needs a higher
    // number.
    const runner_e2e::RunResult r = runHeadless(
        40, {"--scene", "editor", "--window", "960x640", "--input", script("select.txt", input)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved("sel"),
              (Records{rec("rect", 100, 100, 200, 160), rec("rect", 300, 100, 400, 160),
                       rec("rect", 140, 120, 240, 180), rec("rect", 340, 120, 440, 180)}));
}

TEST_F(EditorSelectionRunner, ExportBlockWritesOneBlockOfTheLibraryOrSaysWhyNot) {
    const std::string file = path("steps.zelvor-block");
    runner_e2e::RunResult r = run({"--export-block", "first-steps", file, "--resources",
                                   ZELVOR_TEST_RESOURCES, "--writable", path("writable")});
    ASSERT_EQ(r.status, 0) << r.err;
    {
        engine::AutoreleasePool pool;
        bool ok = false;
        engine::RefPtr<engine::Dictionary> written = engine::readPlistFile(file, &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(written->arrayForKey("blocks")->count(), 1u);
        engine::RefPtr<engine::Dictionary> shipped = engine::readPlistFile(
            std::string(ZELVOR_TEST_RESOURCES) + "/plists/zelvor_levelDict.plist", &ok);
        engine::Dictionary* block =
            zelvor::GameManager::getObjectForTypeAndName(shipped.get(), "blocks", "first-steps");
        ASSERT_NE(block, nullptr);
        auto* one =
            static_cast<engine::Dictionary*>(written->arrayForKey("blocks")->getObjectAtIndex(0));
        // Both sides are read with an empty name, so this compares the elements alone; upType is
        // checked on its own below.
        EXPECT_EQ(BlockSnapshot::fromRecords("", one->arrayForKey("elements")).elements,
                  BlockSnapshot::fromRecords("", block->arrayForKey("elements")).elements);
        EXPECT_EQ(one->stringForKey("upType")->getString(),
                  block->stringForKey("upType")->getString());
    }
    r = run({"--export-block", "no such block", file, "--resources", ZELVOR_TEST_RESOURCES,
             "--writable", path("writable")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zelvor: --export-block: no block called 'no such block' in the library\n");
    // Leaving out the file fails with the same status 2 as an unknown block. Only part of the
    // message is compared here, so the text around it may change.
    r = run({"--export-block", "first-steps"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--export-block needs a block name and a file"), std::string::npos);
}
