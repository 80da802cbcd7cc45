#pragma once
// The block editor's root layer: the canvas underneath, and over the top of
// the window a dark bar with the file and run buttons at the right, the play
// button in the middle, the editor modes at the left and the block name box.

#include <functional>
#include <memory>
#include <string>

#include "editor/EditHistory.h"
#include "engine/core/RefPtr.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class CustomMenuItemImage;
class EditorPrompt;
class LevelLayer;
class LevelOpenLayer;
class SharedBlocks;
class SketchNode;
struct VerifyResult;

class InterfaceLayer : public engine::Layer {
  public:
    // A new scene holding one toolbar (and so the canvas); null on failure.
    static engine::Scene* createScene();
    static InterfaceLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    void addBlockName(const engine::Vec2& position);
    void addMenu();
    void addEditMenu();

    // Toggles edit and run mode; a null sender works like a tap.
    void clickEdit(engine::Ref* sender);
    void clickSave(engine::Ref* sender);
    void clickOpen(engine::Ref* sender);
    void clickNew(engine::Ref* sender);
    void clickPlay(engine::Ref* sender);
    // The sender's tag is the new editor mode.
    void clickMode(engine::Ref* sender);
    // As a tap on that mode's button, without its animation and sound;
    // modes without a button are ignored.
    void selectMode(int mode);

    // --- a small screen (a phone) -------------------------------------------------
    // How much a text of `points` is drawn larger to read on this screen: 1
    // where the editor's own sizes read, more where the picture is small.
    static float readableScale(float points);
    // Text must be drawn larger than the editor's own here. The page then
    // gives its own finger-sized tools in the free space, so the bar's small
    // text buttons and the readout panel (about a mouse pointer, with its
    // own small buttons) are left out, and the notices and questions grow.
    bool isPhoneLayout() const { return phoneLayout; }

    // --- a new window shape ------------------------------------------------------
    // Whether the editor can be built again for a new shape without losing
    // anything: the canvas in edit mode, no finger on it, no picker, question
    // or Verify under way, no name being typed.
    bool canRelayout() const;
    // Hands the block, its history and the view (mode, zoom, selection) to
    // the editor built next, which puts them back.
    void keepForRelayout();

    // Shows the name in the name box and makes it the current level name.
    void setNameBlock(const std::string& name);
    std::string getNameBlock() const;

    // --- the editor's own keys and its history ------------------------------
    // A key for the toolbar (shortcuts, questions, view keys); true when it
    // took the key and the canvas must not act on it. Releases return false.
    bool onKey(engine::KeyCode key, bool pressed);
    // Something may have changed the block (a gesture ended, a flip).
    void blockChanged();
    // The canvas has just opened a library block.
    void blockOpened();
    // Ctrl+Z, Ctrl+Shift+Z / Ctrl+Y (edit mode only).
    void undo();
    void redo();
    // Ctrl+S and the save button: saves under the typed name, with a notice.
    bool save();
    // Asks before unsaved changes would be lost; true when nothing would be.
    bool mayClose();
    // V and the Verify button: checks the block on the canvas with the block
    // validator, in the background; the answer comes as a notice and marks.
    void verify();
    // The last answer, when it is of the block as it is now.
    const VerifyResult* getVerifyResult() const;
    bool isVerifying() const { return verifying; }
    // G: the grid on and off.
    void toggleGrid();
    bool isGridShown() const { return gridShown; }
    // F1 and ?: every key and gesture.
    void toggleHelp();
    engine::Node* getHelp() const { return help.get(); }
    bool isCtrlHeld() const { return ctrlHeld; }
    bool isShiftHeld() const { return shiftHeld; }

    // --- the selection's commands (edit mode) ------------------------------------
    // Ctrl+C: the selected elements into the clipboard; false when none.
    bool copySelection();
    // Ctrl+X: copied, then deleted.
    bool cutSelection();
    // Ctrl+V: the clipboard's elements, at the pointer when it is over the
    // canvas, else one grid step right of and above where they were copied.
    // They become the selection.
    bool paste();
    // Ctrl+D: a copy of the selection one grid step right and up, selected.
    bool duplicateSelection();
    // Delete or Backspace.
    bool deleteSelection();
    // The arrows: one grid step, or one point with Shift.
    bool nudgeSelection(engine::Vec2 direction);
    // G: the grid's next step; Shift+G shows or hides it.
    void cycleGrid();
    engine::MenuItem* getSelectButton() const { return selectButton.get(); }

    // --- the library, from the picker ----------------------------------------------
    // Renames a library block (the name cut as the name box would, unique,
    // not empty) and writes the library; false, with a notice, when it cannot.
    bool renameLibraryBlock(const std::string& from, const std::string& to);
    // Asks first; yes deletes the block from the library and writes it.
    void askDeleteLibraryBlock(const std::string& name);
    bool deleteLibraryBlock(const std::string& name);
    // The picker's Undo and Ctrl+Z while it is open: the last rename or deletion.
    bool undoLibraryChange();
    // Writes the library block `name` to `path` as a block library holding
    // that one block; "" when written, else why not (one line).
    std::string exportLibraryBlock(const std::string& name, const std::string& path);
    // Where the host saves files the person chooses (a browser's download):
    // the same file offered there, under blockFileName(name); "" when offered.
    std::string offerLibraryBlock(const std::string& name);
    // "name.zelvor-block", without folder separators.
    static std::string blockFileName(const std::string& name);
    // Reads a block file as any library from elsewhere is read, and adds its
    // block to the library under its name (cut as the name box would, made
    // unique with " (2)" and on); false, with a one-line notice, for a file
    // that is not one good block. Undone like a deletion.
    bool importBlockFile(const std::string& path);
    static constexpr const char* kBlockFileSuffix = ".zelvor-block";
    static constexpr size_t kBlockFileLimit = 256 * 1024;
    // The open picker, if any.
    LevelOpenLayer* getPicker() const;
    // A file dropped on the window: read as Import reads a path.
    void fileDropped(const std::string& path);

    // --- blocks shared online (only with a server set) -------------------------------
    // The game's shared blocks; null when no server is set.
    static SharedBlocks* sharing();
    // U: the block on the canvas, as saving would write it, sent to be proven
    // climbable; the answer shows as a line and the code goes to the
    // clipboard. False, with a notice, when it cannot go.
    bool shareCanvasBlock();
    // The picker's Share: a library block.
    bool shareLibraryBlock(const std::string& name);
    // The picker's code box and a Community row: the shared block fetched
    // and added to the library as Import adds a file's, marked with its code
    // and its sharer.
    void openSharedBlock(const std::string& typedCode);
    // A Community row's +1 and -1 (asks for a name first when there is no player).
    void voteSharedBlock(const std::string& code, bool up);
    // Where a block from elsewhere came from, in its library record.
    static constexpr const char* kSharedCodeKey = "sharedCode";
    static constexpr const char* kSharedByKey = "sharedBy";

    // --- trying the block ---------------------------------------------------------
    // Shift+Space: the hero starts where the pointer is.
    bool tryFromPointer();
    // The "Try here" button: the next touch on the canvas says where.
    void clickTryHere();
    // The "Try the route" button: the hero plays the route Verify drew.
    bool tryVerifiedRoute();

    // --- the readout panel --------------------------------------------------------
    // The height the level stacks the block at: its highest box's top.
    static int blockHeight(const BlockSnapshot& block);
    engine::Node* getReadout() const { return readout.get(); }
    // "Try here" and "Try the route", by name.
    engine::Menu* getTryButtons() const { return tryButtons.get(); }
    engine::Label* getPointerReadout() const { return pointerReadout.get(); }
    engine::Label* getBlockReadout() const { return blockReadout.get(); }
    // The selection's x1, y1, x2, y2 (one element: its points; several: their box).
    engine::EditBox* getCornerField(size_t i) const { return cornerFields[i].get(); }
    bool selectionCorners(int corners[4]) const;
    SketchNode* getMarks() const { return marks.get(); }
    SketchNode* getGrid() const { return grid.get(); }
    // The words shown beside a side band ("gap drag"), when shown.
    engine::Label* getGapHint() const { return gapHint.get(); }
    void update(float dt) override;

    // A notice at the bottom of the window.
    void showNotice(const std::string& text, const engine::Color3B& color = engine::Color3B::WHITE);

    EditHistory& getHistory() { return session->history; }
    // The block as it is now, as its saved record.
    BlockSnapshot snapshot() const;
    engine::Label* getUnsavedMark() const { return unsavedMark.get(); }
    EditorPrompt* getPrompt() const { return prompt.get(); }
    // The recovery copy in the writable folder.
    static std::string recoveryPath();
    static constexpr const char* kRecoveryFile = "zelvor_editor_recovery.plist";

    LevelLayer* getCanvas() const { return canvas.get(); }
    engine::Menu* getModeMenu() const { return modeMenu.get(); }
    engine::EditBox* getNameBox() const { return nameBox.get(); }
    CustomMenuItemImage* getEditButton() const { return editButton.get(); }
    CustomMenuItemImage* getSaveButton() const { return saveButton.get(); }
    CustomMenuItemImage* getOpenButton() const { return openButton.get(); }
    CustomMenuItemImage* getNewButton() const { return newButton.get(); }
    CustomMenuItemImage* getPlayButton() const { return playButton.get(); }

    // The bar's height and the name box's size.
    static constexpr float kBarHeight = 42;
    static constexpr float kNameBoxWidth = 200;
    static constexpr float kNameBoxHeight = 30;
    // The most characters a block name has in the name box, and anywhere
    // the editor shows one.
    static constexpr int kNameMaxLength = 60;

  private:
    // A block file's bytes (named `shown` in messages) into the library;
    // `origin` (code, sharer) marks a shared block.
    bool importBlockText(std::string bytes, const std::string& shown,
                         const std::pair<std::string, std::string>* origin);
    bool shareBlockRecord(engine::Dictionary* block);
    // Every frame: what the server said of shares, fetches and votes.
    void pollSharing();
    // Serials of the answers already shown.
    int shareSeen = 0, fetchSeen = 0, voteSeen = 0;
    bool awaitingFetch = false;

    // The mode button carrying that mode as its tag, or null.
    engine::Node* modeButton(int mode) const;
    void addUnsavedMark();
    void refreshUnsavedMark();
    // Puts a step of the history back on the canvas and in the name box.
    void apply(const BlockSnapshot& block);
    // After every change: the mark and the recovery copy.
    void afterChange();
    void writeRecovery() const;
    // Offers a recovery copy left by an editor that did not end well.
    void offerRecovery();
    void ask(const std::string& question, std::function<void(bool)> answer);

    // Puts back the view a relaid editor handed over.
    void restoreRelaid();
    void applyPhoneLayout();
    void addMarks();
    void addVerifyButton();
    void addSelectButton();
    // After a change of the library: the picker lists it again, the file is written.
    bool libraryChanged(const std::string& notice);
    void addReadout();
    void updateReadout();
    // A corner typed into the readout: one element's point is set there,
    // several elements move so that their box's side is there.
    void typedCorner(size_t field, const std::string& text);
    // The words over a side band: what a drag from it does.
    void showGapHint(bool on, engine::Vec2 canvasPoint, const std::string& text);
    // A small text button in the bar, centred at x.
    engine::MenuItem* addTextButton(const std::string& text, float x, float width,
                                    std::function<void()> action);
    void drawGrid();
    void drawMarks();
    void pollVerify();
    void showVerifyResult(bool again);
    void updateTooltip(float dt);
    // The library with the canvas block in it, as the validator is to read it.
    std::string libraryForVerify(std::string* name) const;

    engine::RefPtr<EditorSession> session;
    engine::WeakPtr<SketchNode> grid;
    engine::WeakPtr<SketchNode> marks;
    engine::WeakPtr<engine::Node> help;
    engine::WeakPtr<engine::Label> tooltip;
    engine::WeakPtr<engine::Label> gapHint;
    engine::WeakPtr<engine::Node> readout;
    engine::WeakPtr<engine::Node> cornerRow;
    engine::WeakPtr<engine::Menu> tryButtons;
    engine::WeakPtr<engine::Label> pointerReadout;
    engine::WeakPtr<engine::Label> blockReadout;
    engine::WeakPtr<engine::EditBox> cornerFields[4];
    engine::WeakPtr<engine::Label> verifyStatus;
    engine::WeakPtr<engine::MenuItem> verifyButton;
    engine::WeakPtr<engine::MenuItem> selectButton;
    bool gridShown = true;
    bool phoneLayout = false;
    bool verifying = false;
    // The block (and the library, by its count of saves) an answer is for.
    BlockSnapshot verifyingBlock, verifiedBlock;
    int verifyingSaves = 0, verifiedSaves = -1, saves = 0;
    std::shared_ptr<VerifyResult> verifyResult;
    engine::Node* hovered = nullptr;  // the button under the pointer (compared only)
    float hoverSeconds = 0;
    bool ctrlHeld = false;
    bool shiftHeld = false;
    bool recoveryChecked = false;
    engine::WeakPtr<engine::Label> unsavedMark;
    engine::WeakPtr<EditorPrompt> prompt;

    engine::Size winSize;
    engine::WeakPtr<LevelLayer> canvas;
    engine::WeakPtr<engine::Menu> modeMenu;
    engine::WeakPtr<engine::EditBox> nameBox;
    engine::WeakPtr<CustomMenuItemImage> editButton;
    engine::WeakPtr<CustomMenuItemImage> saveButton;
    engine::WeakPtr<CustomMenuItemImage> openButton;
    engine::WeakPtr<CustomMenuItemImage> newButton;
    engine::WeakPtr<CustomMenuItemImage> playButton;
    engine::WeakPtr<CustomMenuItemImage> diamondButton;
    engine::WeakPtr<CustomMenuItemImage> rectButton;
    engine::WeakPtr<CustomMenuItemImage> deleteButton;
    engine::WeakPtr<CustomMenuItemImage> triangleButton;
    engine::WeakPtr<CustomMenuItemImage> jumpButton;
    engine::WeakPtr<CustomMenuItemImage> moveButton;
    engine::WeakPtr<CustomMenuItemImage> scaleButton;
    engine::WeakPtr<CustomMenuItemImage> teleportButton;
    engine::WeakPtr<CustomMenuItemImage> rect2Button;
};

}  // namespace zelvor
