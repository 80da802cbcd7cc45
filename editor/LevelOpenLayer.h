#pragma once
// The block picker: an overlay with a pointer hanging from the open button
// and, under it, a panel with a search box, the list of the library's blocks
// (a small picture and the name of each), the marked block's whole name and
// the buttons that rename or delete it. A tap on a row opens that block; a
// tap anywhere else closes the picker.

#include <string>

#include "editor/LevelOpenScrollNode.h"
#include "engine/core/RefPtr.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class CommunityList;
class InterfaceLayer;
class LevelScrollContainer;

class LevelOpenLayer : public ModalLayer {
  public:
    static LevelOpenLayer* create();
    bool init() override;

    // Builds the pointer and the panel so that the pointer's tip is at point.
    void initForPoint(const engine::Vec2& point);
    // Builds the search box, the list of blocks and the buttons.
    void postInit();
    // Closes the picker.
    void anyClick(engine::Ref* sender) override;

    // Lists the library's blocks whose names hold the search text (any case)
    // again, after a search or a change of the library.
    void refresh();
    void setSearch(const std::string& text);
    const std::string& getSearch() const { return search; }

    // Rename and Delete act on the marked block (hovered, held, or the one
    // whose name is in the name box); Rename turns the name line into a box.
    void beginRename();
    void clickDelete();
    // Export writes the marked block to a file and Import reads one: both ask
    // for the path in the line's box, starting from the current folder.
    void beginExport();
    void beginImport();
    // The marked block's name; empty when none.
    std::string markedName() const;

    // With a server set: the tabs Library, Newest and Top (the Community
    // lists) and the "open code" box beside the search, and Share among the
    // buttons. Without one none of these exist.
    enum class View { Library, Newest, Top };
    void showView(View view);
    View getView() const { return view; }
    CommunityList* getCommunity() const { return community.get(); }
    engine::EditBox* getCodeBox() const { return codeBox.get(); }
    engine::Menu* getTabs() const { return tabs.get(); }

    engine::ColorLayer* getInnerArea() const { return innerArea.get(); }
    LevelOpenScrollNode* getList() const;
    engine::EditBox* getSearchBox() const { return searchBox.get(); }
    engine::EditBox* getRenameBox() const { return renameBox.get(); }
    engine::Label* getNameLine() const { return nameLine.get(); }
    engine::Menu* getButtons() const { return buttons.get(); }

    // The panel keeps at least this far from the window's left edge.
    static constexpr float kPanelMinX = 20;
    // The panel's white border around the grey inner area.
    static constexpr float kBorder = 4;
    static constexpr float kPanelWidth = 428;
    static constexpr float kPanelHeight = 528;
    // Inside the inner area: the search row at the top, the name line and
    // the buttons at the bottom, the list between.
    static constexpr float kSearchRow = 34;
    static constexpr float kBottomRows = 56;
    static constexpr float kOnlineSearchWidth = 130;
    static constexpr float kOnlineButtonWidth = 62;
    // The picker's text, in points (on a phone it grows to read).
    static constexpr float kTextSize = 13;

    // On a phone (the host's smallest readable text is larger than the
    // picker's): the panel takes the window's width, and its rows, boxes and
    // buttons are a finger's size with text that reads.
    bool isPhoneLayout() const { return phone; }
    float getSearchRow() const { return searchRow; }

  private:
    InterfaceLayer* getToolbar() const;
    void addButton(const std::string& text, float x, std::function<void()> action);
    void addOnlineParts();
    void showMarked(int index);
    enum class Entry { None, Rename, Export, Import };
    // The name line turned into a box holding `text`, for `what`.
    void beginEntry(Entry what, const std::string& text);
    void finishEntry();

    engine::Size panelSize;
    bool phone = false;
    float textSize = kTextSize;
    float searchRow = kSearchRow;
    float buttonHeight = 22;
    float nameRow = 24;  // the marked block's name line
    float buttonWidth = 76;
    View view = View::Library;
    engine::WeakPtr<CommunityList> community;
    engine::WeakPtr<engine::EditBox> codeBox;
    engine::WeakPtr<engine::Menu> tabs;
    std::string search;
    Entry entering = Entry::None;
    std::string renaming;  // the block being renamed or exported
    engine::WeakPtr<engine::ColorLayer> innerArea;
    engine::WeakPtr<LevelScrollContainer> container;
    engine::WeakPtr<engine::EditBox> searchBox;
    engine::WeakPtr<engine::EditBox> renameBox;
    engine::WeakPtr<engine::Label> nameLine;
    engine::WeakPtr<engine::Menu> buttons;
};

}  // namespace zelvor
