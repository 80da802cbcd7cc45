/*
 * Builds the editor's screen, with its toolbar, tool buttons and name box around one canvas, and
 * turns clicks and keys into changes of a block. After a change blockChanged takes a snapshot of
 * the elements and the name; if the history accepts it, afterChange updates the unsaved mark and
 * the recovery copy. Undo and redo run the other way and put a snapshot back through apply. The
 * session with the history outlives the screen: it is left with GameManager before a run or a new
 * layout, and the next init picks it up once canvas and name box exist.
 */
#include "editor/InterfaceLayer.h"

#include <algorithm>

#include "editor/BlockVerifier.h"
#include "editor/EditorPrompt.h"
#include "editor/LevelLayer.h"
#include "editor/LevelOpenLayer.h"
#include "editor/SketchNode.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/core/Log.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Notice.h"
#include "game/GameManager.h"
#include "online/SharedBlocks.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/CustomMenuItemImage.h"

namespace zelvor {

using engine::Vec2;

namespace {

constexpr float kPlayFadeSeconds = 0.3f;
constexpr float kNoticeHeight = 40;
const engine::Color3B kErrorColor(255, 120, 110);
const engine::Color3B kMarkColor(255, 170, 60);
// The slots of the mode buttons, in widths of the diamond button from the
// left edge. Slot 6.5 stays empty, between the element kinds and the tools.
struct ModeSlot {
    const char* image;
    int mode;
    // Multiplied by the diamond button's width: at 40 wide, slot 3.5 puts a button at x 140.
    float slot;
};
// In the order the mode menu holds them.
constexpr ModeSlot kModeSlots[] = {
    {"editor/iconDiamond.png", kKindDiamond, 0.5f},
    {"editor/iconRect.png", kKindRect, 1.5f},
    {"editor/iconDel.png", kModeDelete, 9.5f},
    {"editor/iconTriangle.png", kKindTriangle, 3.5f},
    {"editor/iconJump.png", kKindJump, 4.5f},
    {"editor/iconMove.png", kModeMove, 7.5f},
    {"editor/iconScale.png", kModeScale, 8.5f},
    {"editor/iconTeleport.png", kKindTeleport, 5.5f},
    {"editor/iconRect2.png", kKindRect2, 2.5f},
};

}  // namespace

engine::Scene* InterfaceLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (!scene)
        return nullptr;
    InterfaceLayer* layer = InterfaceLayer::create();
    if (!layer)
        return nullptr;
    scene->addChild(layer);
    return scene;
}

InterfaceLayer* InterfaceLayer::create() {
    // The layer comes back autoreleased, so it has to be given to a parent soon, as createScene
    // does.
    return engine::createAutoreleased<InterfaceLayer>();
}

// The order matters: the canvas comes first, addMenu before addVerifyButton, which measures the
// play button, and addEditMenu before addSelectButton, which measures the diamond button. The
// session is dealt with last, since apply and snapshot use the canvas and the name box.
bool InterfaceLayer::init() {
    if (!engine::Layer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();
    GameManager::shared()->setInterfaceLayer(this);
    if (SharedBlocks* blocks = sharing()) {
        // Answers heard before this editor are not its news.
        shareSeen = blocks->shareSerial();
        voteSeen = blocks->voteSerial();
        fetchSeen = blocks->fetched().serial;
    }

    LevelLayer* level = LevelLayer::create();
    if (!level)
        return false;
    canvas = level;
    addChild(level);

    addMenu();
    addEditMenu();
    addBlockName(engine::Vec2(winSize.width - 400, winSize.height - 21));
    addUnsavedMark();
    addVerifyButton();
    addSelectButton();
    addMarks();
    addReadout();
    // A scale above 1 for 13 point text means that the display asks for larger text than the bar's
    // small buttons use.
    phoneLayout = readableScale(13) > 1;
    if (phoneLayout)
        applyPhoneLayout();

    // Back from a run started here: the block and its history as they were.
    GameManager* gm = GameManager::shared();
    if (auto* kept = dynamic_cast<EditorSession*>(gm->getEditorSession())) {
        // Taken over before GameManager is told to let go, so the session has an owner throughout.
        // Clearing it there means that it is picked up once.
        session = kept;
        gm->setEditorSession(nullptr);
        apply(session->history.current());
        // The work is already on the canvas, so onEnter must not offer the recovery copy on top of
        // it.
        recoveryChecked = true;
        // Has to follow apply: the kept selection is a list of positions among the restored
        // elements.
        restoreRelaid();
    } else {
        session = EditorSession::create();
        // The untouched canvas is the history's first entry, the state that undo can go back to.
        session->history.reset(snapshot());
    }
    gridShown = session->gridShown;
    level->setGridUnits(session->gridUnits);
    refreshUnsavedMark();
    return true;
}

void InterfaceLayer::onEnter() {
    engine::Layer::onEnter();
    // Both handlers hold a plain pointer to this layer, so onExit has to take them away again
    // before the layer can go.
    engine::Director::getInstance()->setCloseGuard([this] { return mayClose(); });
    engine::Director::getInstance()->setFileDropHandler(
        [this](const std::string& path) { fileDropped(path); });
    // A layer can be entered more than once; the flag keeps the question to the first time.
    if (!recoveryChecked) {
        recoveryChecked = true;
        offerRecovery();
    }
}

void InterfaceLayer::onExit() {
    engine::Director::getInstance()->setCloseGuard(nullptr);
    engine::Director::getInstance()->setFileDropHandler(nullptr);
    engine::Layer::onExit();
}

// --- history -------------------------------------------------------------------

BlockSnapshot InterfaceLayer::snapshot() const {
    // Name and elements come from the box and the shared element list. The records do not tell
    // whether a hero is on the canvas, so that is added from the canvas itself.
    BlockSnapshot s =
        BlockSnapshot::fromRecords(getNameBlock(), GameManager::shared()->elementRecords());
    if (LevelLayer* level = canvas.get())
        s.hasHero = level->getHero() != nullptr;
    return s;
}

// Puts a snapshot on the canvas, in the name box and in GameManager's current name, without
// recording it. Undo and redo rely on that, while offerRecovery calls blockChanged afterwards to
// make it a step.
void InterfaceLayer::apply(const BlockSnapshot& block) {
    if (LevelLayer* level = canvas.get())
        level->restoreBlock(block.toRecords(), block.hasHero);
    if (engine::EditBox* box = nameBox.get())
        box->setText(block.name);
    GameManager::shared()->setCurrentLevelName(engine::String::create(block.name));
}

// To be called once a change is complete. If the history does not take the snapshot, the mark and
// the recovery copy are left alone.
void InterfaceLayer::blockChanged() {
    if (session && session->history.record(snapshot()))
        afterChange();
}

// Opening is recorded like a change, so undo can bring back the block that was there before, but
// the opened state counts as saved.
void InterfaceLayer::blockOpened() {
    if (!session)
        return;
    session->history.record(snapshot());
    // What the library holds: nothing to save.
    session->history.markSaved();
    afterChange();
}

void InterfaceLayer::undo() {
    LevelLayer* level = canvas.get();
    // Steps are taken only in edit mode, so a snapshot is not put back under a running hero.
    if (!session || !level || !level->getEditMode())
        return;
    // Null when there is no earlier step. Otherwise the history has already moved, so the block is
    // applied and not recorded again.
    if (const BlockSnapshot* block = session->history.undo()) {
        apply(*block);
        afterChange();
    } else {
        showNotice("Nothing to undo");
    }
}

void InterfaceLayer::redo() {
    LevelLayer* level = canvas.get();
    if (!session || !level || !level->getEditMode())
        return;
    if (const BlockSnapshot* block = session->history.redo()) {
        apply(*block);
        afterChange();
    } else {
        showNotice("Nothing to redo");
    }
}

// Both depend on the history's current block, so this runs after the history has been changed.
void InterfaceLayer::afterChange() {
    refreshUnsavedMark();
    writeRecovery();
}

void InterfaceLayer::addUnsavedMark() {
    // Just right of the name box, in the gap before the new button.
    auto* mark = engine::Label::createWithSystemFont("\xe2\x97\x8f", "Helvetica", 16);
    if (!mark)
        return;
    // Tied to the name box's place in init: the box starts at the width less 400 and the mark
    // stands at the width less 190, so moving one means moving the other.
    mark->setPosition(winSize.width - 200 + 10, winSize.height - 21);
    mark->setColor(kMarkColor);
    mark->setVisible(false);
    unsavedMark = mark;
    addChild(mark);
}

void InterfaceLayer::refreshUnsavedMark() {
    if (engine::Label* mark = unsavedMark.get())
        mark->setVisible(session && session->history.isDirty());
}

// --- saving ----------------------------------------------------------------------

bool InterfaceLayer::save() {
    // Returns true only after the library was written. onKey depends on this when Ctrl+S answers
    // the closing question, as it quits on true.
    const std::string name = getNameBlock();
    if (name.empty()) {
        showNotice("Type a name first", kErrorColor);
        if (engine::EditBox* box = nameBox.get()) {
            box->setFocus(true);
            box->selectAll();
        }
        return false;
    }
    GameManager* gm = GameManager::shared();
    // On failure the history is not marked as saved, so the unsaved mark stays and closing still
    // asks.
    if (!gm->saveBlock(name)) {
        showNotice("Could not write the block library: \"" + name + "\" is not saved", kErrorColor);
        return false;
    }
    engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks");
    const size_t count = blocks ? blocks->count() : 0;
    showNotice("Saved \"" + name + "\" \xe2\x80\x94 " + std::to_string(count) +
               (count == 1 ? " block" : " blocks"));
    ++saves;  // the library changed: what Verify said may no longer hold
    if (session) {
        session->history.markSaved();
        // The recovery copy is written after a save too. It then equals the library's block, which
        // offerRecovery takes as a reason not to ask.
        afterChange();
    }
    return true;
}

void InterfaceLayer::showNotice(const std::string& text, const engine::Color3B& color) {
    const float scale = readableScale(engine::Notice::kFontSize);
    // Grown about its middle, with its lower edge where it would be.
    const float lift = (scale - 1) * engine::Notice::kFontSize;
    engine::Notice* notice = engine::Notice::show(
        this, text, engine::Vec2(winSize.width / 2, kNoticeHeight + lift), color);
    // A notice at normal size keeps its own anchor; one that is enlarged has to grow about its
    // middle for the lift to fit.
    if (notice && scale > 1) {
        notice->setAnchorPoint(Vec2(0.5f, 0.5f));
        notice->setScale(scale);
    }
}

// One question at a time: a new one takes the old one off the screen, and the old one's answer is
// not called from here.
void InterfaceLayer::ask(const std::string& question, std::function<void(bool)> answer) {
    if (EditorPrompt* old = prompt.get())
        old->removeFromParent();
    EditorPrompt* p = EditorPrompt::create(question, std::move(answer));
    if (!p)
        return;
    // The question over the whole window, grown about its middle where
    // small text would not read.
    p->setScale(readableScale(EditorPrompt::kAnswerSize));
    // While this is set, onKey sends keys to the question, mayClose refuses without asking again
    // and canRelayout says no.
    prompt = p;
    addChild(p, 2000);
}

// The director's close guard: true lets the window close now. With unsaved changes it returns
// false and asks, and a yes requests the quit afterwards.
bool InterfaceLayer::mayClose() {
    if (!session || !session->history.isDirty())
        return true;
    if (prompt.get())
        return false;  // already asking
    const std::string name = getNameBlock();
    ask("Discard changes to \"" + name + "\"? Y/N", [](bool yes) {
        if (yes)
            engine::Director::getInstance()->requestQuit();
    });
    return false;
}

// --- recovery ---------------------------------------------------------------------

std::string InterfaceLayer::recoveryPath() {
    // The file name is appended directly, so the writable path has to end with its separator.
    return engine::Director::getInstance()->getFileUtils()->getWritablePath() + kRecoveryFile;
}

// Writes the history's current block, not the canvas, so a change must be recorded before it can
// be recovered. Whether there was a hero is not written.
void InterfaceLayer::writeRecovery() const {
    if (!session)
        return;
    const BlockSnapshot& block = session->history.current();
    engine::Dictionary* copy = engine::Dictionary::create();
    copy->setString(block.name, "name");
    copy->setObject(block.toRecords(), "elements");
    // Never while another game holds the folder: its copy is its designer's work.
    const engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    // A failed write does not interrupt the editing. It is logged, except where the folder is
    // read-only, since failure is expected there.
    if (!engine::writeWritablePlist(copy, *files, kRecoveryFile) && !files->isWritableReadOnly())
        engine::log(engine::LogPriority::Warn, "editor",
                    recoveryPath() + ": could not write the recovery copy");
}

// Ends without a question if the copy is missing, unreadable or without elements, or if the
// library already holds the same block.
void InterfaceLayer::offerRecovery() {
    const std::string path = recoveryPath();
    engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    if (!files->isFileExist(path))
        return;
    bool ok = false;
    engine::RefPtr<engine::Dictionary> copy(engine::readPlistFile(path, &ok));
    if (!ok || !copy)
        return;
    engine::String* name = copy->stringForKey("name");
    // The name box never held more: a longer name is no name it wrote, and
    // drawing a huge one whole in the question would cost gigabytes.
    const BlockSnapshot kept = BlockSnapshot::fromRecords(
        name ? engine::utf8Prefix(name->getString(), kNameMaxLength) : std::string(),
        copy->arrayForKey("elements"));
    if (kept.elements.empty())
        return;  // nothing worth asking about
    // Saved already: the library has the same block under the same name.
    GameManager* gm = GameManager::shared();
    if (engine::Dictionary* block =
            GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", kept.name)) {
        // Both snapshots are made from records under the same name, so what is compared is the
        // elements, and neither side carries a hero from a canvas.
        if (BlockSnapshot::fromRecords(kept.name, block->arrayForKey("elements")).sameBlock(kept))
            return;
    }
    // The answer comes later, when this call has ended: the layer is held weakly and the block is
    // captured by value.
    engine::WeakPtr<InterfaceLayer> self(this);
    const std::string shown = kept.name.empty() ? std::string("an unnamed block") : kept.name;
    ask("Recover unsaved \"" + shown + "\"? Y/N", [self, kept](bool yes) {
        InterfaceLayer* layer = self.get();
        if (!layer)
            return;
        if (!yes) {
            // Kept until the next change replaces it, should they change their mind.
            return;
        }
        // The captured block is const inside the lambda, so a copy is needed to change the hero
        // flag.
        BlockSnapshot block = kept;
        block.hasHero = false;
        layer->apply(block);
        // Makes the recovery a step of its own, which undo can take back.
        layer->blockChanged();
    });
}

// --- keys ---------------------------------------------------------------------------

bool InterfaceLayer::onKey(engine::KeyCode key, bool pressed) {
    using engine::KeyCode;
    // Modifiers are followed before anything else, on press and release, so their state stays
    // right while a question, the help or the picker is open. The open question then has first
    // claim on a key, followed by help, picker and editor.
    if (key == KeyCode::Ctrl)
        ctrlHeld = pressed;
    if (key == KeyCode::Shift)
        shiftHeld = pressed;
    if (!pressed)
        return false;
    if (EditorPrompt* p = prompt.get()) {
        if (ctrlHeld && key == KeyCode::S) {
            // Save, then go on closing.
            if (save()) {
                // Answered with no, because a yes would run the question's own action. If saving
                // failed, the question stays open.
                p->answer(false);
                engine::Director::getInstance()->requestQuit();
            }
            return true;
        }
        // The press of a modifier alone must not count as an answer, or the Ctrl of Ctrl+S would
        // close the question first.
        if (key == KeyCode::Ctrl || key == KeyCode::Shift || key == KeyCode::LeftAlt)
            return true;
        return p->onKey(key);
    }
    // Keys other than the closing ones pass on to the editor while the help is shown.
    if (engine::Node* shown = help.get()) {
        if (key == KeyCode::F1 || key == KeyCode::Escape || key == KeyCode::Slash)
            shown->removeFromParent();
        // The closing key ends here. Passed on, F1 would reach toggleHelp below and open the panel
        // again.
        if (key == KeyCode::F1 || key == KeyCode::Escape || key == KeyCode::Slash)
            return true;
    }
    if (LevelOpenLayer* picker = getPicker()) {
        // While the picker is open, undo is the library's and Escape closes it.
        if (ctrlHeld && key == KeyCode::Z) {
            undoLibraryChange();
            return true;
        }
        if (key == KeyCode::Escape) {
            picker->anyClick(nullptr);
            return true;
        }
    }
    LevelLayer* level = canvas.get();
    // The selection's keys act on the canvas in edit mode, never on a name
    // being typed.
    const bool editing =
        level && level->getEditMode() && !engine::Director::getInstance()->getFocusedEditBox();
    // Ctrl combinations are dealt with here completely, so Ctrl with G, for instance, does not go
    // on to change the grid.
    if (ctrlHeld) {
        if (key == KeyCode::Z) {
            shiftHeld ? redo() : undo();
        } else if (key == KeyCode::Y) {
            redo();
        } else if (key == KeyCode::S) {
            save();
        } else if (editing && key == KeyCode::A) {
            level->selectAll();
        } else if (editing && key == KeyCode::C) {
            copySelection();
        } else if (editing && key == KeyCode::X) {
            cutSelection();
        } else if (editing && key == KeyCode::V) {
            paste();
        } else if (editing && key == KeyCode::D) {
            duplicateSelection();
        }
        // Ctrl with any other key is no editing key.
        return key != KeyCode::Ctrl && key != KeyCode::Shift && key != KeyCode::LeftAlt;
    }
    // Four fifths of the view, so a part of the old view stays in sight after a jump.
    const float page = (winSize.height - kBarHeight) * 0.8f;
    // Shift makes arrow steps fine, one unit instead of a whole grid step.
    const float nudge = shiftHeld || !level ? 1.0f : level->gridStep();
    switch (key) {
        case KeyCode::G:
            if (shiftHeld)
                toggleGrid();
            else
                cycleGrid();
            return true;
        case KeyCode::Space:
            // Shift+Space: the hero from the pointer; Space alone is the canvas's.
            if (shiftHeld)
                tryFromPointer();
            return shiftHeld;
        case KeyCode::Delete:
        case KeyCode::Backspace:
            // False when nothing is selected or a name is being typed, which leaves the key to
            // others, such as the name box.
            return editing && deleteSelection();
        case KeyCode::LeftArrow:
            return editing && nudgeSelection(engine::Vec2(-nudge, 0));
        case KeyCode::RightArrow:
            return editing && nudgeSelection(engine::Vec2(nudge, 0));
        case KeyCode::UpArrow:
            return editing && nudgeSelection(engine::Vec2(0, nudge));
        case KeyCode::DownArrow:
            return editing && nudgeSelection(engine::Vec2(0, -nudge));
        case KeyCode::V:
            verify();
            return true;
        case KeyCode::U:
            // Sharing is there only with a server.
            if (!sharing())
                return false;
            shareCanvasBlock();
            return true;
        case KeyCode::F1:
            toggleHelp();
            return true;
        case KeyCode::Slash:
            if (shiftHeld)
                toggleHelp();
            return shiftHeld;
        case KeyCode::Plus:
        case KeyCode::Minus:
            // The two factors undo each other, as 1.25 x 0.8 = 1, so plus and then minus returns
            // to the same zoom unless a limit came between. The point given is the middle of the
            // view below the bar.
            if (level)
                level->setZoom(level->getZoom() * (key == KeyCode::Plus ? 1.25f : 0.8f),
                               engine::Vec2(winSize.width / 2, (winSize.height - kBarHeight) / 2));
            return true;
        case KeyCode::PageUp:
        case KeyCode::PageDown:
            // Showing a higher part means moving the canvas down, hence the minus for PageUp.
            if (level)
                level->scrollBy(engine::Vec2(0, key == KeyCode::PageUp ? -page : page));
            return true;
        case KeyCode::Home:
            if (level)
                level->setPositionY(0);
            return true;
        case KeyCode::End:
            if (level) {
                // The top of the highest element just under the bar.
                float top = 0;
                for (const auto& item : *GameManager::shared()->getElements())
                    if (auto* n = dynamic_cast<engine::Node*>(item.get()))
                        top = std::max(
                            top, n->getBoundingBox().origin.y + n->getBoundingBox().size.height);
                // With 700 points under the bar, scale 1 and the highest edge at 2000, the canvas
                // goes to 700 - 60 - 2000 = -1360. The limit of 0 keeps a short block at the
                // bottom instead of lifting it.
                level->setPositionY(
                    std::min(0.0f, winSize.height - kBarHeight - 60 - top * level->getScale()));
            }
            return true;
        default:
            return false;
    }
}

// --- the selection's commands ----------------------------------------------------

bool InterfaceLayer::copySelection() {
    LevelLayer* level = canvas.get();
    if (!level || !session || level->getSelection().empty())
        return false;
    // The clipboard lives in the session, so it outlasts a change of block and a run started from
    // here.
    session->clipboard = level->selectionRecords();
    return true;
}

bool InterfaceLayer::cutSelection() {
    // Deletes only what was copied first. With nothing selected the copy fails and the clipboard
    // keeps its old content.
    return copySelection() && deleteSelection();
}

namespace {

// The lower left corner of the points of element records.
Vec2 recordsCorner(const engine::Array* records) {
    // Marks that no point has been read yet; starting from (0, 0) would pull the corner there
    // whenever the elements lie above and to the right of it.
    bool first = true;
    Vec2 corner;
    for (const auto& item : *records) {
        auto* dict = dynamic_cast<engine::Dictionary*>(item.get());
        if (!dict)
            continue;
        for (const auto& [kx, ky] : {std::pair{"x1", "y1"}, std::pair{"x2", "y2"}}) {
            engine::String* x = dict->stringForKey(kx);
            engine::String* y = dict->stringForKey(ky);
            // A record without this pair of coordinates still counts with its other pair.
            if (!x || !y)
                continue;
            const Vec2 p(static_cast<float>(x->intValue()), static_cast<float>(y->intValue()));
            // The smallest x and the smallest y may come from different points: (40, 60) and (80,
            // 20) give (40, 20).
            corner = first ? p : Vec2(std::min(corner.x, p.x), std::min(corner.y, p.y));
            first = false;
        }
    }
    return corner;
}

}  // namespace

bool InterfaceLayer::paste() {
    LevelLayer* level = canvas.get();
    if (!level || !session || !session->clipboard || session->clipboard->count() == 0) {
        showNotice("Nothing to paste");
        return false;
    }
    const engine::Array* records = session->clipboard.get();
    const float step = level->gridStep();
    // Used when the pointer is not over the canvas: one grid step up and to the right, so the
    // copies do not hide the originals.
    Vec2 offset(step, step);
    Vec2 pointer;
    if (level->getPointer(&pointer) && pointer.y < winSize.height - kBarHeight) {
        // The copied elements' lower left corner goes to the grid point under the pointer.
        const Vec2 at = level->convertToNodeSpace(pointer);
        const Vec2 corner = recordsCorner(records);
        // One offset serves all records, so they keep their places relative to each other. With
        // the corner at (40, 20) and the pointer snapping to (200, 100) it is (160, 80).
        offset = Vec2(static_cast<float>(level->snap(at.x)) - corner.x,
                      static_cast<float>(level->snap(at.y)) - corner.y);
    }
    // The new elements become the selection, ready to be moved. The clipboard is left as it is, so
    // pasting can be repeated.
    level->setSelection(level->addRecords(records, offset));
    blockChanged();
    return true;
}

bool InterfaceLayer::duplicateSelection() {
    LevelLayer* level = canvas.get();
    if (!level || level->getSelection().empty())
        return false;
    const float step = level->gridStep();
    // Goes past the clipboard, so what was copied earlier can still be pasted.
    level->setSelection(level->addRecords(level->selectionRecords(), Vec2(step, step)));
    blockChanged();
    return true;
}

bool InterfaceLayer::deleteSelection() {
    LevelLayer* level = canvas.get();
    // When nothing was deleted, false goes back to onKey and no step is recorded.
    if (!level || !level->deleteSelection())
        return false;
    blockChanged();
    return true;
}

// direction is the whole shift in canvas units, with its length already chosen by onKey.
bool InterfaceLayer::nudgeSelection(Vec2 direction) {
    LevelLayer* level = canvas.get();
    if (!level || !level->nudgeSelection(direction))
        return false;
    blockChanged();
    return true;
}

void InterfaceLayer::cycleGrid() {
    LevelLayer* level = canvas.get();
    if (!level)
        return;
    level->cycleGrid();
    // Kept in the session so that init can give the next canvas the same step.
    if (session)
        session->gridUnits = level->getGridUnits();
    showNotice("Grid " + std::to_string(level->getGridUnits()));
    drawGrid();
}

void InterfaceLayer::addMenu() {
    const float W = winSize.width, H = winSize.height;
    auto* bar = engine::ColorLayer::create(engine::Color4B(30, 30, 30, 255), W, kBarHeight);
    if (bar) {
        bar->setPosition(0, H - bar->getContentSize().height);
        addChild(bar);
    }

    auto* edit = CustomMenuItemImage::create("editor/iconEdit.png",
                                             [this](engine::Ref* s) { clickEdit(s); });
    auto* save = CustomMenuItemImage::create("editor/iconSave.png",
                                             [this](engine::Ref* s) { clickSave(s); });
    auto* open = CustomMenuItemImage::create("editor/iconOpen.png",
                                             [this](engine::Ref* s) { clickOpen(s); });
    auto* fresh =
        CustomMenuItemImage::create("editor/iconNew.png", [this](engine::Ref* s) { clickNew(s); });
    auto* play = CustomMenuItemImage::create("editor/iconPlay.png",
                                             [this](engine::Ref* s) { clickPlay(s); });
    // An image button may be null if it could not be made; the layout below and the later uses
    // test for that.
    editButton = edit;
    saveButton = save;
    openButton = open;
    newButton = fresh;
    playButton = play;

    // Every main button shares the edit button's size.
    const double w = edit ? edit->getContentSize().width : 0;
    const double h = edit ? edit->getContentSize().height : 0;
    const float y = static_cast<float>(H - h / 2);
    // Counted from the right edge: with a window 1024 wide and buttons of 40, edit is at 1004,
    // save at 964, open at 924 and new at 884, while play stands in the middle at 512.
    const struct {
        CustomMenuItemImage* item;
        float x;
    } places[] = {{edit, static_cast<float>(W - 0.5 * w)},
                  {save, static_cast<float>(W - 1.5 * w)},
                  {open, static_cast<float>(W - 2.5 * w)},
                  {fresh, static_cast<float>(W - 3.5 * w)},
                  {play, 0.5f * W}};
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    for (const auto& p : places) {
        if (!p.item)
            continue;
        p.item->setPosition(p.x, y);
        menu->addChild(p.item);
    }
    if (play)
        play->setColor(engine::Color3B::GREEN);
    // At (0, 0) the items' positions are window positions, which updateTooltip relies on when it
    // tests the pointer.
    menu->setPosition(0, 0);
    addChild(menu);
}

void InterfaceLayer::addEditMenu() {
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    CustomMenuItemImage* buttons[std::size(kModeSlots)] = {};
    for (size_t i = 0; i < std::size(kModeSlots); ++i)
        buttons[i] = CustomMenuItemImage::create(kModeSlots[i].image,
                                                 [this](engine::Ref* s) { clickMode(s); });
    // Assigned by index, so these lines must follow the order of kModeSlots; changing a row there
    // without changing them would mix up the buttons.
    diamondButton = buttons[0];
    rectButton = buttons[1];
    deleteButton = buttons[2];
    triangleButton = buttons[3];
    jumpButton = buttons[4];
    moveButton = buttons[5];
    scaleButton = buttons[6];
    teleportButton = buttons[7];
    rect2Button = buttons[8];

    // Every mode button shares the diamond button's size.
    const float w = buttons[0] ? buttons[0]->getContentSize().width : 0;
    const double h = buttons[0] ? buttons[0]->getContentSize().height : 0;
    const float y = static_cast<float>(winSize.height - h / 2);
    for (size_t i = 0; i < std::size(kModeSlots); ++i) {
        if (!buttons[i])
            continue;
        // The tag carries the mode: clickMode reads it from the button, and modeButton finds the
        // button by it.
        buttons[i]->setTag(kModeSlots[i].mode);
        buttons[i]->setPosition(kModeSlots[i].slot * w, y);
        menu->addChild(buttons[i]);
    }
    modeMenu = menu;
    menu->setPosition(0, 0);
    addChild(menu);
    // Chooses the diamond through the normal path, so a mode is set before the first drag. The
    // Select button does not exist yet, which clickMode allows for.
    if (buttons[0])
        clickMode(buttons[0]);
}

void InterfaceLayer::addBlockName(const engine::Vec2& position) {
    auto* box = engine::EditBox::create(engine::Size(kNameBoxWidth, kNameBoxHeight),
                                        "editor/whiteRect.png");
    if (!box)
        return;
    box->setAnchorPoint(engine::Vec2(0, 0.5f));
    box->setPosition(position);
    box->setPlaceHolder("enter name");
    box->setFontColor(engine::Color3B(70, 70, 70));
    // offerRecovery cuts a recovered name to the same length, so the two limits belong together.
    box->setMaxLength(kNameMaxLength);
    // Typing is one change per stay in the box.
    box->setOnTextChanged([this](engine::EditBox*) {
        // The second argument asks the history to merge this with the typing before it, so a name
        // is not undone letter by letter.
        if (session && session->history.record(snapshot(), true))
            afterChange();
    });
    // Closes the merged step, so a later stay in the box becomes a separate one.
    box->setOnFocusChanged([this](engine::EditBox*) {
        if (session)
            session->history.endMerge();
    });
    nameBox = box;
    addChild(box);
}

// Looks the mode up in kModeSlots first, so an unknown value gives null. That includes
// kModeSelect, whose button is not in this menu and is handled in selectMode.
engine::Node* InterfaceLayer::modeButton(int mode) const {
    engine::Menu* menu = modeMenu.get();
    if (!menu)
        return nullptr;
    for (const ModeSlot& slot : kModeSlots)
        if (slot.mode == mode)
            return menu->getChildByTag(mode);
    return nullptr;
}

// Makes the sender's tag the current mode and colours it alone green. The tag must be set before
// the button can be clicked.
void InterfaceLayer::clickMode(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    if (!button)
        return;
    if (engine::Menu* menu = modeMenu.get())
        for (engine::Node* child : menu->getChildren())
            child->setColor(engine::Color3B::WHITE);
    button->setColor(engine::Color3B::GREEN);
    GameManager::shared()->setCurrentEditorMode(button->getTag());
    // Select is not in the mode menu, so the loop above does not reset it. It is a text button, so
    // its state is shown by the colour of its label.
    if (engine::MenuItem* select = selectButton.get())
        for (engine::Node* child : select->getChildren())
            if (dynamic_cast<engine::Label*>(child))
                child->setColor(button == select ? engine::Color3B::GREEN : engine::Color3B::WHITE);
}

// Goes through clickMode, so a mode chosen by key or restored after a layout change colours the
// buttons as a click would. A mode without a button changes nothing.
void InterfaceLayer::selectMode(int mode) {
    if (mode == kModeSelect) {
        if (engine::MenuItem* select = selectButton.get())
            clickMode(select);
        return;
    }
    if (engine::Node* button = modeButton(mode))
        clickMode(button);
}

// Switches between editing and running; green on the button stands for edit mode.
void InterfaceLayer::clickEdit(engine::Ref*) {
    LevelLayer* level = canvas.get();
    if (!level)
        return;
    CustomMenuItemImage* edit = editButton.get();
    if (!level->getEditMode()) {
        if (edit)
            edit->setColor(engine::Color3B::GREEN);
        level->setEditMode(true);
    } else {
        if (edit)
            edit->setColor(engine::Color3B::WHITE);
        level->setEditMode(false);
    }
}

void InterfaceLayer::clickSave(engine::Ref*) {
    save();
}

void InterfaceLayer::clickOpen(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    // With no sender that is a node, the picker is placed at the open button as if that had been
    // clicked.
    if (!button)
        button = openButton.get();
    if (!button)
        return;
    LevelOpenLayer* picker = LevelOpenLayer::create();
    if (!picker)
        return;
    // 0.3 of the button's height below its centre.
    const engine::Vec2 here = getPosition();
    const engine::Vec2 at = button->getPosition();
    const double sh = button->getContentSize().height;
    const engine::Vec2 point(here.x + at.x, static_cast<float>(here.y + at.y - 0.3 * sh));
    // The point is set before the picker is added, and postInit runs once it is in the scene.
    picker->initForPoint(point);
    addChild(picker);
    picker->postInit();
}

void InterfaceLayer::clickNew(engine::Ref*) {
    // The name is cleared before the snapshot below is taken, so a single undo brings back the old
    // name together with the elements.
    setNameBlock("");
    if (LevelLayer* level = canvas.get())
        level->newBlock();
    // A new block is undoable like any change; an empty one has nothing to save.
    if (session) {
        session->history.record(snapshot());
        if (session->history.current().empty())
            session->history.markSaved();
        afterChange();
    }
}

float InterfaceLayer::readableScale(float points) {
    const engine::Director* director = engine::Director::getInstance();
    const float least = director ? director->getMinTextSize() : 0;
    // With a least size of 20, 13 point text gets about 1.54. Text that is large enough, or a
    // least size of 0, gives 1, so text is not made smaller.
    return points > 0 && least > points ? least / points : 1;
}

// The buttons are hidden, not removed, so selectMode can still use the Select button and the key
// for Verify still works.
void InterfaceLayer::applyPhoneLayout() {
    for (engine::Node* node : {static_cast<engine::Node*>(selectButton.get()),
                               static_cast<engine::Node*>(verifyButton.get()), readout.get()})
        if (node)
            node->setVisible(false);
    if (engine::Label* status = verifyStatus.get()) {
        // Under the bar at its middle, where the Verify button was.
        status->setScale(readableScale(13));
        // Anchored at its top, so the enlarged text grows down from the bar and not over it.
        status->setAnchorPoint(Vec2(0.5f, 1));
        status->setPosition(winSize.width / 2, winSize.height - kBarHeight - 4);
    }
    if (engine::Label* hint = gapHint.get())
        hint->setScale(readableScale(14));
}

bool InterfaceLayer::canRelayout() const {
    const LevelLayer* level = canvas.get();
    // True only when nothing is under way that keepForRelayout does not carry over, such as a
    // finger on the canvas, an open picker or question, a running check or a name being typed.
    return session && level && level->getEditMode() && level->fingersDown() == 0 && !getPicker() &&
           !prompt.get() && !verifying && !engine::Director::getInstance()->getFocusedEditBox();
}

void InterfaceLayer::keepForRelayout() {
    LevelLayer* level = canvas.get();
    if (!session || !level)
        return;
    session->history.record(snapshot());
    EditorSession::Relaid& kept = session->relaid;
    kept.kept = true;
    kept.mode = GameManager::shared()->getCurrentEditorMode();
    kept.zoom = level->getZoom();
    // Kept in canvas coordinates, because the window may have another size when the layer is built
    // again.
    kept.middle =
        level->convertToNodeSpace(Vec2(winSize.width / 2, (winSize.height - kBarHeight) / 2));
    kept.selected.clear();
    // The selection is kept as positions, since the element nodes will be made anew. Only element
    // nodes are counted, the same way as in restoreRelaid: with three elements and the second
    // selected, 1 is kept.
    size_t i = 0;
    for (const auto& obj : *GameManager::shared()->getElements()) {
        auto* e = dynamic_cast<BaseElementNode*>(obj.get());
        if (!e)
            continue;
        if (level->isSelected(e))
            kept.selected.push_back(i);
        ++i;
    }
    // The next init looks here for the session and takes it over.
    GameManager::shared()->setEditorSession(session.get());
}

void InterfaceLayer::restoreRelaid() {
    LevelLayer* level = canvas.get();
    if (!session || !session->relaid.kept || !level)
        return;
    // Taken out and cleared at once, so a later return from a run does not restore an outdated
    // view.
    EditorSession::Relaid kept = std::move(session->relaid);
    session->relaid = {};
    selectMode(kept.mode);
    const Vec2 middle(winSize.width / 2, (winSize.height - kBarHeight) / 2);
    // The zoom comes before the scroll, because the distance below has to be measured at the final
    // scale.
    level->setZoom(kept.zoom, middle);
    // The same part of the block in the middle of the view.
    level->scrollBy(middle - level->convertToWorldSpace(kept.middle));
    std::vector<BaseElementNode*> all;
    for (const auto& obj : *GameManager::shared()->getElements())
        if (auto* e = dynamic_cast<BaseElementNode*>(obj.get()))
            all.push_back(e);
    std::vector<BaseElementNode*> selected;
    for (size_t i : kept.selected)
        if (i < all.size())
            selected.push_back(all[i]);
    level->setSelection(selected);
}

void InterfaceLayer::clickPlay(engine::Ref*) {
    GameManager* gm = GameManager::shared();
    // The block and its history wait for the way back (Escape in the run).
    if (session) {
        // Has to come before the shared element list is emptied below, because snapshot reads that
        // list.
        session->history.record(snapshot());
        gm->setEditorSession(session.get());
    }
    // The list is shared through GameManager, so the editor's elements are cleared before the
    // scene of the run is made.
    gm->getElements()->removeAllObjects();
    engine::Scene* play = PlayInterfaceLayer::createScene(true);
    if (!play)
        return;
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kPlayFadeSeconds, play));
}

// Box and GameManager hold the name separately, and this keeps the two in step. It does not record
// a change; clickNew does that itself.
void InterfaceLayer::setNameBlock(const std::string& name) {
    if (engine::EditBox* box = nameBox.get())
        box->setText(name);
    GameManager::shared()->setCurrentLevelName(engine::String::create(name));
}

// The text in the box is what counts as the block's name when saving, verifying and taking
// snapshots. Without a box it is empty, which save refuses.
std::string InterfaceLayer::getNameBlock() const {
    engine::EditBox* box = nameBox.get();
    return box ? box->getText() : std::string();
}

}  // namespace zelvor
