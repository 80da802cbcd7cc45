/*
 * Shows the library's blocks in a panel hanging under a pointer, filters them by a search text and
 * starts work on the block that is marked. The layer is built in order: init settles the sizes,
 * initForPoint makes the panel and its inner area, and postInit fills that area and calls refresh,
 * which makes the rows from the game manager's "blocks" array. Changes to the library are passed
 * to the InterfaceLayer, which has to be the direct parent. A name or path is typed into one
 * temporary box: beginEntry opens it, finishEntry carries it out, and the two share `entering` and
 * `renaming`. With sharing on, showView swaps the library's parts for the community list.
 */
#include "editor/LevelOpenLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "editor/CommunityList.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelScrollContainer.h"
#include "editor/TextButton.h"
#include "engine/actions/Action.h"
#include "engine/data/UserDefault.h"
#include "engine/data/Value.h"
#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "engine/director/HostBridge.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

constexpr float kButtonWidth = 76;
constexpr float kButtonHeight = 22;
// One limit for the search box, the rename box and the name line, so change it with all three in
// mind.
constexpr size_t kShownNameChars = 60;
const engine::Color3B kNameLineColor(235, 235, 235);

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 can be as plain char. In the C locale only A to Z change,
// so accented letters match only in the same case.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

LevelOpenLayer* LevelOpenLayer::create() {
    return engine::createAutoreleased<LevelOpenLayer>();
}

// Must run before anything is built, since both building steps lay out from these sizes. On a
// phone, a touch target of 44 and a text size of 12 give buttonHeight 44, searchRow 52 and nameRow
// 21.6; otherwise the members keep the values they have.
bool LevelOpenLayer::init() {
    if (!ModalLayer::init())
        return false;
    panelSize = engine::Size(kPanelWidth, kPanelHeight);
    const engine::Director* director = engine::Director::getInstance();
    phone = InterfaceLayer::readableScale(kTextSize) > 1;
    if (phone) {
        textSize = director->getMinTextSize();
        // Whole points, so that rounding never takes a row under a finger.
        const float finger = std::ceil(std::max(director->getMinTouchTarget(), kButtonHeight));
        // The 8 extra points are the search box's margins: postInit makes the box searchRow - 8
        // high and sets it 4 above the row's lower edge.
        searchRow = finger + 8;
        buttonHeight = finger;
        nameRow = textSize * 1.8f;
    }
    return true;
}

// Null when the layer has no parent or a parent of another kind, so callers test the result before
// using it.
InterfaceLayer* LevelOpenLayer::getToolbar() const {
    return dynamic_cast<InterfaceLayer*>(getParent());
}

// Call it after init and before postInit. If either colour layer can't be made, innerArea stays
// unset and postInit then adds nothing.
void LevelOpenLayer::initForPoint(const engine::Vec2& point) {
    // The pointer's top edge is its tip, at the point.
    float pointerY = point.y;
    float th = 0;
    // The sprite is placed by its centre, half its height below the point. With point.y 600 and an
    // image 20 high the centre is at 590 and the panel's top at 580. Without the image th stays 0
    // and the panel starts at the point itself.
    if (engine::Sprite* pointer = engine::Sprite::create("editor/triangle.png")) {
        th = pointer->getContentSize().height;
        pointerY = point.y - th / 2;
        pointer->setPosition(point.x, pointerY);
        addChild(pointer);
    }

    // The panel hangs under the pointer, centred on it unless that would take
    // it past the window's right edge or too close to its left edge.
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float top = pointerY - th / 2;
    // Takes the room below the pointer less 4 points, no more than kPanelHeight and no less than
    // 120: a top of 300 leaves 296 before the cap, and a top of 100 still gives 120.
    panelSize.height = std::max(120.0f, std::min(kPanelHeight, top - 4));
    // A phone drops the kPanelHeight cap and uses the whole width between the margins. The two
    // limits on x below then both come to kPanelMinX, wherever the point is.
    if (phone)
        panelSize = engine::Size(win.width - kPanelMinX - 6, std::max(120.0f, top - 4));
    // In a window 800 wide, a 300 wide panel for a point at x 750 would centre at 600 but is held
    // to 494. The left limit is applied last, so it wins when both can't be met.
    float x = std::min(point.x - panelSize.width / 2, win.width - panelSize.width - 6);
    if (x < kPanelMinX)
        x = kPanelMinX;
    const float y = top - panelSize.height;
    auto* panel = engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255), panelSize.width,
                                             panelSize.height);
    if (!panel)
        return;
    panel->setPosition(x, y);
    addChild(panel);

    // Inset by kBorder on every side, so the white panel behind shows as a frame.
    auto* inner =
        engine::ColorLayer::create(engine::Color4B(150, 150, 150, 255),
                                   panelSize.width - 2 * kBorder, panelSize.height - 2 * kBorder);
    if (!inner)
        return;
    inner->setPosition(kBorder, kBorder);
    panel->addChild(inner);
    // Everything added from here on is a child of this area and positioned in its coordinates,
    // from its lower left corner.
    innerArea = inner;
}

// The order matters: the list, name line and button menu must exist before addOnlineParts, whose
// showView sets their visibility, and refresh needs the container.
void LevelOpenLayer::postInit() {
    engine::ColorLayer* inner = innerArea.get();
    if (!inner)
        return;
    const engine::Size size = inner->getContentSize();
    // Online, the search shares its row with the tabs and the code box.
    const bool online = InterfaceLayer::sharing() != nullptr;

    // The search box along the top.
    // A box's text is a little larger than the labels'.
    const float boxText = phone ? textSize * 1.2f : 0;
    // Widths made for kTextSize are multiplied by this, so that they grow in step with larger
    // text.
    const float wide = textSize / kTextSize;
    if (auto* box = engine::EditBox::create(
            engine::Size(online ? kOnlineSearchWidth * wide : size.width - 12, searchRow - 8),
            "editor/whiteRect.png", boxText)) {
        box->setAnchorPoint(engine::Vec2(0, 0));
        box->setPosition(6, size.height - searchRow + 4);
        box->setPlaceHolder("search");
        box->setFontColor(engine::Color3B(70, 70, 70));
        box->setMaxLength(static_cast<int>(kShownNameChars));
        // The callbacks hold a weak pointer and ask it each time, because a box or button may
        // still call back when the picker is gone.
        engine::WeakPtr<LevelOpenLayer> self(this);
        box->setOnTextChanged([self](engine::EditBox* b) {
            if (LevelOpenLayer* picker = self.get())
                picker->setSearch(b->getText());
        });
        inner->addChild(box);
        searchBox = box;
    }

    // The list between.
    LevelScrollContainer* list = LevelScrollContainer::create();
    if (!list)
        return;
    // From the bottom up: the buttons with 4 points below and above them, the name line, and a gap
    // of 2. With buttonHeight 44 and nameRow 21.6 the list begins at 75.6.
    const float bottomRows = buttonHeight + 8 + nameRow + 2;
    list->setPosition(0, bottomRows);
    list->setContentSize(engine::Size(size.width, size.height - searchRow - bottomRows));
    if (phone)
        list->setReadable(buttonHeight, textSize);
    inner->addChild(list);
    container = list;

    // The marked block's whole name, and the buttons under it.
    if (auto* line = engine::Label::createWithSystemFont("", "Helvetica", textSize)) {
        line->setAnchorPoint(engine::Vec2(0, 0.5f));
        line->setPosition(6, buttonHeight + 8 + nameRow / 2);
        line->setColor(kNameLineColor);
        inner->addChild(line);
        nameLine = line;
    }
    if (auto* menu = engine::Menu::create()) {
        menu->setPosition(0, 0);
        inner->addChild(menu);
        buttons = menu;
    }
    engine::WeakPtr<LevelOpenLayer> self(this);
    // Online, six buttons share the row. On a phone they share the panel's width.
    buttonWidth = online ? kOnlineButtonWidth : kButtonWidth;
    if (phone) {
        // A gap of 6 goes before, between and after the buttons, hence count + 1 gaps. An area 342
        // wide with six buttons gives (342 - 42) / 6 = 50 each.
        const float count = online ? 6 : 5;
        buttonWidth = (size.width - 6 * (count + 1)) / count;
    }
    // The centre of button i. At width 50, slot(0) is 31 and slot(5) is 311, whose right edge at
    // 336 leaves the last gap of 6. It reads buttonWidth when called, so the width must be settled
    // first.
    const auto slot = [this](int i) { return 6 * (i + 1) + buttonWidth * (i + 0.5f); };
    addButton("Rename", slot(0), [self] {
        if (LevelOpenLayer* picker = self.get())
            picker->beginRename();
    });
    addButton("Delete", slot(1), [self] {
        if (LevelOpenLayer* picker = self.get())
            picker->clickDelete();
    });
    addButton("Undo", slot(2), [self] {
        if (LevelOpenLayer* picker = self.get())
            if (InterfaceLayer* toolbar = picker->getToolbar())
                toolbar->undoLibraryChange();
    });
    addButton("Export", slot(3), [self] {
        if (LevelOpenLayer* picker = self.get())
            picker->beginExport();
    });
    addButton("Import", slot(4), [self] {
        if (LevelOpenLayer* picker = self.get())
            picker->beginImport();
    });
    if (online) {
        addButton("Share", slot(5), [self] {
            LevelOpenLayer* picker = self.get();
            InterfaceLayer* toolbar = picker ? picker->getToolbar() : nullptr;
            if (!toolbar)
                return;
            // The name is read when the button is pressed, not when it is built, so it is that of
            // the block marked at that moment.
            const std::string name = picker->markedName();
            if (name.empty())
                toolbar->showNotice("Rest the pointer on a block first");
            else
                toolbar->shareLibraryBlock(name);
        });
        addOnlineParts();
    }
    refresh();
}

// Lays the tabs and code box out from left to right, with x as the running edge. The community
// list fills everything below that row, the space of the library's list, name line and buttons
// together.
void LevelOpenLayer::addOnlineParts() {
    engine::ColorLayer* inner = innerArea.get();
    if (!inner)
        return;
    const engine::Size size = inner->getContentSize();
    const float rowY = size.height - searchRow / 2;
    const float wide = textSize / kTextSize;
    engine::WeakPtr<LevelOpenLayer> self(this);
    if (auto* menu = engine::Menu::create()) {
        menu->setPosition(0, 0);
        inner->addChild(menu);
        tabs = menu;
        struct Tab {
            const char* text;
            View view;
            float width;
        };
        // Starts after the search box, whose width postInit works out the same way; change both
        // together. At scale 1 the tabs take 54, 54 and 36 with 4 after each, so x ends 156
        // further right.
        float x = 6 + kOnlineSearchWidth * wide + 6;
        for (const Tab& t : {Tab{"Library", View::Library, 54}, Tab{"Newest", View::Newest, 54},
                             Tab{"Top", View::Top, 36}}) {
            // Copied so that the callback owns its value: t refers to an entry of a temporary list
            // that is gone once the loop ends.
            const View v = t.view;
            // On a phone each tab is a finger's size, as the boxes beside it.
            const float width = phone ? std::max(t.width * wide, buttonHeight) : t.width;
            const float height = phone ? searchRow - 8 : searchRow - 10;
            if (engine::MenuItem* item =
                    makeTextButton(t.text, engine::Size(width, height), textSize, [self, v] {
                        if (LevelOpenLayer* picker = self.get())
                            picker->showView(v);
                    })) {
                item->setPosition(x + width / 2, rowY);
                // showView compares this tag with the view to find the tab to light.
                item->setTag(static_cast<int>(v));
                menu->addChild(item);
            }
            x += width + 4;
        }
        // The code box takes the rest of the row.
        const float width = size.width - 6 - (x + 2);
        if (auto* box =
                engine::EditBox::create(engine::Size(width, searchRow - 8), "editor/whiteRect.png",
                                        phone ? textSize * 1.2f : 0)) {
            box->setAnchorPoint(engine::Vec2(0, 0));
            box->setPosition(x + 2, size.height - searchRow + 4);
            box->setPlaceHolder("open code");
            box->setFontColor(engine::Color3B(70, 70, 70));
            box->setMaxLength(12);
            // Losing focus is what submits the code. The text is copied and the box emptied before
            // the block is opened, so a further loss of focus finds nothing and doesn't open the
            // same code again.
            box->setOnFocusChanged([self](engine::EditBox* b) {
                LevelOpenLayer* picker = self.get();
                if (!picker || b->hasFocus() || b->getText().empty())
                    return;
                const std::string typed = b->getText();
                b->setText("");
                if (InterfaceLayer* toolbar = picker->getToolbar())
                    toolbar->openSharedBlock(typed);
            });
            inner->addChild(box);
            codeBox = box;
        }
    }
    if (CommunityList* list =
            CommunityList::create(engine::Size(size.width, size.height - searchRow),
                                  phone ? CommunityList::Readable{buttonHeight, textSize}
                                        : CommunityList::Readable{0, 0})) {
        list->setPosition(0, 0);
        list->setVisible(false);
        list->onOpen = [self](const std::string& code) {
            if (LevelOpenLayer* picker = self.get())
                if (InterfaceLayer* toolbar = picker->getToolbar())
                    toolbar->openSharedBlock(code);
        };
        list->onVote = [self](const std::string& code, bool up) {
            LevelOpenLayer* picker = self.get();
            InterfaceLayer* toolbar = picker ? picker->getToolbar() : nullptr;
            if (toolbar)
                toolbar->voteSharedBlock(code, up);
        };
        inner->addChild(list, 5);
        community = list;
        // Has to follow the assignment to `community`, without which showView returns at once. It
        // settles what is visible and lights the Library tab from the start.
        showView(View::Library);
    }
}

// Does nothing without the community list, so `view` stays as it is offline. The lighting relies
// on a tab's first child being its ColorLayer; a tab built otherwise would keep its colour.
void LevelOpenLayer::showView(View v) {
    CommunityList* list = community.get();
    if (!list)
        return;
    view = v;
    const bool library = v == View::Library;
    for (engine::Node* n :
         {static_cast<engine::Node*>(container.get()), static_cast<engine::Node*>(nameLine.get()),
          static_cast<engine::Node*>(buttons.get())})
        if (n)
            n->setVisible(library);
    list->setVisible(!library);
    // The tab shown is lit.
    if (engine::Menu* menu = tabs.get())
        for (engine::Node* tab : menu->getChildren())
            if (!tab->getChildren().empty())
                if (auto* back = dynamic_cast<engine::ColorLayer*>(tab->getChildren()[0]))
                    back->setColor(tab->getTag() == static_cast<int>(v)
                                       ? engine::Color3B(70, 110, 160)
                                       : engine::Color3B(60, 60, 75));
    // Comes after the visibility is set, and only for the community views. Pressing the tab
    // already shown calls show again.
    if (!library)
        list->show(v == View::Newest ? SharedBlocks::Sort::Newest : SharedBlocks::Sort::Top);
}

// Needs `buttons` and `buttonWidth` set beforehand; without the menu the new item is dropped.
// Items are placed by their centre, so the row runs from 4 to 4 + buttonHeight.
void LevelOpenLayer::addButton(const std::string& text, float x, std::function<void()> action) {
    engine::Menu* menu = buttons.get();
    engine::MenuItem* item =
        makeTextButton(text, engine::Size(buttonWidth, buttonHeight), textSize, std::move(action));
    if (!menu || !item)
        return;
    item->setPosition(x, 4 + buttonHeight / 2);
    menu->addChild(item);
}

LevelOpenScrollNode* LevelOpenLayer::getList() const {
    LevelScrollContainer* c = container.get();
    return c ? c->getList() : nullptr;
}

// A new search returns to the library view, where its results are. The list is moved to 0 after
// refresh, because refresh carries over the old scroll position, which belonged to other rows.
void LevelOpenLayer::setSearch(const std::string& text) {
    if (text == search)
        return;
    search = text;
    if (view != View::Library)
        showView(View::Library);
    refresh();
    if (LevelOpenScrollNode* list = getList())
        list->setPosition(list->getPositionX(), 0);
}

// Rebuilds the rows from scratch, so call it whenever the library or the search text has changed.
// Without a "blocks" array it clears the container and stops.
void LevelOpenLayer::refresh() {
    LevelScrollContainer* c = container.get();
    if (!c)
        return;
    GameManager* gm = GameManager::shared();
    engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks");
    if (!blocks) {
        c->removeAllChildren();  // an empty grey panel
        return;
    }
    // Both sides are lowered and the text may stand anywhere in the name: "AR" finds "Star" and
    // "Garden". An empty search keeps every named block.
    const std::string wanted = lower(search);
    std::vector<LevelOpenScrollNode::Entry> entries;
    entries.reserve(blocks->count());
    for (const auto& item : *blocks) {
        auto* block = dynamic_cast<engine::Dictionary*>(item.get());
        // Every library block carries a name; a nameless one could not be
        // opened by name, so it gets no row.
        engine::String* name = block ? block->stringForKey("name") : nullptr;
        if (!name)
            continue;
        if (!wanted.empty() && lower(name->getString()).find(wanted) == std::string::npos)
            continue;
        entries.push_back({name->getString(), block});
    }
    // Read before addEntries replaces the rows. The -1 stands for no list yet, which makes the
    // code below use the stored position, or 0 if none was stored; a list left at 120 comes back
    // at 120.
    const float y = getList() ? getList()->getPositionY() : -1;
    LevelOpenScrollNode* list = c->addEntries(std::move(entries));
    if (!list)
        return;
    engine::WeakPtr<LevelOpenLayer> self(this);
    // Set on every refresh, as addEntries may hand back a new list that has no handler.
    list->onMarked = [self](int index) {
        if (LevelOpenLayer* picker = self.get())
            picker->showMarked(index);
    };
    // Where the list was, or where it was left last time.
    const int stored = engine::Director::getInstance()->getUserDefault()->getIntegerForKey(
        LevelOpenScrollNode::kScrollKey, 0);
    list->setPosition(0, y >= 0 ? y : static_cast<float>(stored));
    // An index of -1 puts the hint back, since the text shown may describe a row that is no longer
    // there.
    showMarked(-1);
}

// Empty when there is no list, no mark or an index past the end, which callers take as nothing
// marked. The name is returned as a copy, so it outlasts a rebuild of the rows.
std::string LevelOpenLayer::markedName() const {
    if (LevelOpenScrollNode* list = getList()) {
        const int i = list->getMarked();
        if (i >= 0 && i < static_cast<int>(list->getEntries().size()))
            return list->getEntries()[static_cast<size_t>(i)].name;
    }
    return std::string();
}

// An index outside the entries shows the hint. A block named "Arch" with downType "a" and no
// upType reads "Arch   down a, up ?".
void LevelOpenLayer::showMarked(int index) {
    engine::Label* line = nameLine.get();
    LevelOpenScrollNode* list = getList();
    if (!line)
        return;
    std::string text = "rest the pointer on a block, or hold a finger on it";
    if (list && index >= 0 && index < static_cast<int>(list->getEntries().size())) {
        const LevelOpenScrollNode::Entry& e = list->getEntries()[static_cast<size_t>(index)];
        // The whole name, as far as the name box would take it.
        text = engine::utf8Prefix(e.name, kShownNameChars);
        // A prefix shorter than the name means it was cut, and only then is the mark added.
        if (text.size() < e.name.size())
            text += "\xe2\x80\xa6";
        if (e.block) {
            engine::String* down = e.block->stringForKey("downType");
            engine::String* up = e.block->stringForKey("upType");
            text += "   down " + (down ? down->getString() : std::string("?")) + ", up " +
                    (up ? up->getString() : std::string("?"));
            // The author is looked up only inside this branch, so a block without a shared code
            // shows neither.
            if (engine::String* code = e.block->stringForKey(InterfaceLayer::kSharedCodeKey)) {
                text += "   from " + engine::utf8Prefix(code->getString(), 12);
                if (engine::String* by = e.block->stringForKey(InterfaceLayer::kSharedByKey))
                    text += " by " + engine::utf8Prefix(by->getString(), 20);
            }
        }
    }
    if (line->getString() != text)
        line->setString(text);
}

void LevelOpenLayer::beginRename() {
    const std::string name = markedName();
    if (name.empty()) {
        if (InterfaceLayer* toolbar = getToolbar())
            toolbar->showNotice("Rest the pointer on a block first");
        return;
    }
    // Kept apart from the mark, which can move to another row while the new name is being typed.
    renaming = name;
    beginEntry(Entry::Rename, name);
}

namespace {

// Where a path typed into the picker starts: the folder the game was started from.
std::string startFolder() {
    // The error_code form reports a failure, such as a deleted folder, instead of throwing; the
    // path then starts out empty. The slash at the end lets a file name follow directly.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string() + "/";
}

}  // namespace

// Where the host can offer files the export is done at once. Elsewhere it only opens a box with a
// suggested path, and finishEntry does the writing.
void LevelOpenLayer::beginExport() {
    const std::string name = markedName();
    if (name.empty()) {
        if (InterfaceLayer* toolbar = getToolbar())
            toolbar->showNotice("Rest the pointer on a block first");
        return;
    }
    engine::HostBridge* host = engine::Director::getInstance()->getHostBridge();
    if (host->canOfferFiles()) {
        // A browser saves it where the person says (a download).
        if (InterfaceLayer* toolbar = getToolbar()) {
            // An empty result means success; otherwise it is the message to show. Declaring it in
            // the condition keeps it in reach of the else branch.
            if (const std::string why = toolbar->offerLibraryBlock(name); why.empty())
                toolbar->showNotice("Exported \"" + engine::utf8Prefix(name, kShownNameChars) +
                                    "\" as " + InterfaceLayer::blockFileName(name));
            else
                toolbar->showNotice(why, engine::Color3B(255, 120, 110));
        }
        return;
    }
    // Despite its name this also holds the block to export, because the box holds the path.
    renaming = name;
    beginEntry(Entry::Export, startFolder() + InterfaceLayer::blockFileName(name));
}

void LevelOpenLayer::beginImport() {
    engine::HostBridge* host = engine::Director::getInstance()->getHostBridge();
    if (host->canPickFiles()) {
        // The file chosen comes as a file dropped on the window.
        if (host->pickFile())
            if (InterfaceLayer* toolbar = getToolbar())
                toolbar->showNotice("Choose a .zelvor-block file");
        return;
    }
    // An import has no source block, so a name kept from an earlier entry is cleared.
    renaming.clear();
    beginEntry(Entry::Import, startFolder());
}

void LevelOpenLayer::beginEntry(Entry what, const std::string& text) {
    engine::ColorLayer* inner = innerArea.get();
    if (!inner)
        return;
    if (engine::EditBox* old = renameBox.get())
        old->removeFromParent();
    auto* box = engine::EditBox::create(
        engine::Size(inner->getContentSize().width - 12, phone ? nameRow : 22),
        "editor/whiteRect.png", phone ? textSize : 0);
    if (!box)
        return;
    // Set only once the box exists, so a failed creation leaves no entry pending.
    entering = what;
    box->setAnchorPoint(engine::Vec2(0, 0.5f));
    // The same place as the name line, which is hidden below until finishEntry shows it again.
    box->setPosition(6, buttonHeight + 8 + nameRow / 2);
    box->setFontColor(engine::Color3B(70, 70, 70));
    // A name is what the name box takes; a path may be longer.
    box->setMaxLength(what == Entry::Rename ? static_cast<int>(kShownNameChars) : 4096);
    box->setText(text);
    engine::WeakPtr<LevelOpenLayer> self(this);
    // Set before the box gets focus, which does no harm because the handler acts only when focus
    // is lost.
    box->setOnFocusChanged([self](engine::EditBox* b) {
        if (LevelOpenLayer* picker = self.get(); picker && !b->hasFocus())
            picker->finishEntry();
    });
    inner->addChild(box, 10);
    renameBox = box;
    if (engine::Label* line = nameLine.get())
        line->setVisible(false);
    box->setFocus(true);
    // Typing replaces a selected name outright. A path is left unselected, so typing doesn't wipe
    // out the folder filled in for it.
    if (what == Entry::Rename)
        box->selectAll();
}

// Runs when the box loses focus, and carries the entry out with whatever text is there. The RefPtr
// keeps the box alive, since this is called from its own callback and takes it off the panel.
void LevelOpenLayer::finishEntry() {
    engine::RefPtr<engine::EditBox> box(renameBox.get());
    if (!box)
        return;
    const Entry what = entering;
    const std::string from = renaming;
    const std::string text = box->getText();
    // Cleared before the box is removed: should the removal report a loss of focus again, the
    // second pass meets Entry::None and does nothing in the switch.
    entering = Entry::None;
    renaming.clear();
    box->removeFromParent();
    if (engine::Label* line = nameLine.get())
        line->setVisible(true);
    InterfaceLayer* toolbar = getToolbar();
    if (!toolbar)
        return;
    switch (what) {
        case Entry::Rename:
            // Leaving the name as it was makes no change, so clicking away from an untouched box
            // is how a rename is given up.
            if (!from.empty() && text != from)
                toolbar->renameLibraryBlock(from, text);
            break;
        case Entry::Export:
            if (const std::string why = toolbar->exportLibraryBlock(from, text); why.empty())
                toolbar->showNotice("Exported \"" + engine::utf8Prefix(from, kShownNameChars) +
                                    "\"");
            else
                toolbar->showNotice(why, engine::Color3B(255, 120, 110));
            break;
        case Entry::Import:
            toolbar->importBlockFile(text);
            break;
        case Entry::None:
            break;
    }
}

// Nothing is deleted here: the name goes to the toolbar, which is needed for the notice as well
// and so is checked first.
void LevelOpenLayer::clickDelete() {
    const std::string name = markedName();
    InterfaceLayer* toolbar = getToolbar();
    if (!toolbar)
        return;
    if (name.empty()) {
        toolbar->showNotice("Rest the pointer on a block first");
        return;
    }
    toolbar->askDeleteLibraryBlock(name);
}

// Goes by way of an action rather than a direct removal, so that the layer isn't taken away in the
// middle of handling the click.
void LevelOpenLayer::anyClick(engine::Ref*) {
    runAction(engine::RemoveSelf::create());
}

}  // namespace zelvor
