/*
 * Draws one page of shared blocks as rows of a menu and keeps it up to date by polling. show()
 * asks for a page and draws what is known at once; update() then compares a serial number every
 * frame, and rebuild() replaces the rows when it has changed. The pages belong to the SharedBlocks
 * that InterfaceLayer::sharing() gives, and without one nothing is asked for or drawn. Prev and
 * Next lead back to show(), while taps on rows and votes go out through the two callbacks.
 * initWithSize() must come first, since it settles the sizes and makes the menu that rebuild()
 * fills.
 */
#include "editor/CommunityList.h"

#include <algorithm>

#include "editor/InterfaceLayer.h"
#include "editor/TextButton.h"
#include "engine/data/XmlText.h"
#include "engine/scene/Scene.h"

namespace zelvor {

namespace {

constexpr float kGap = 6;
constexpr size_t kRowNameChars = 44;
const engine::Color3B kDetailColor(205, 205, 215);
const engine::Color3B kErrorColor(255, 150, 140);

// `x` is the label's left edge and `y` its middle. The parent holds the label; the pointer
// returned may be null.
engine::Label* addLabel(engine::Node* parent, const std::string& text, float size, float x, float y,
                        const engine::Color3B& color = engine::Color3B::WHITE) {
    auto* label = engine::Label::createWithSystemFont(text, "Helvetica", size);
    if (!label)
        return nullptr;
    label->setAnchorPoint(engine::Vec2(0, 0.5f));
    label->setPosition(x, y);
    label->setColor(color);
    parent->addChild(label);
    return label;
}

std::string rowName(const std::string& name) {
    std::string shown = engine::utf8Prefix(name, kRowNameChars);
    // Fewer bytes than the full name means that it was cut, and only then is the ellipsis added.
    if (shown.size() < name.size())
        shown += "\xe2\x80\xa6";
    return shown;
}

}  // namespace

CommunityList* CommunityList::create(const engine::Size& size, Readable readable) {
    auto* list = new CommunityList();
    // A list that failed to initialise is deleted directly, as it has not yet been handed to the
    // autorelease pool.
    if (!list->initWithSize(size, readable)) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

bool CommunityList::initWithSize(const engine::Size& s, Readable readable) {
    if (!engine::Node::init())
        return false;
    size = s;
    setContentSize(s);
    float nameRow = 24;  // the status line's
    // `readable` can only enlarge: zeros leave the desktop sizes. Text of 20 makes the status row
    // 36 high.
    if (readable.text > textSize) {
        textSize = detailSize = readable.text;
        nameRow = textSize * 1.8f;
    }
    // A finger of 44 gives buttons 44 high, vote buttons 44 wide and rows of 48, the 4 being the
    // gap between rows.
    if (readable.finger > buttonHeight) {
        buttonHeight = voteWidth = readable.finger;
        rowHeight = std::max(rowHeight, readable.finger + 4);
    }
    // The desktop sizes give 22 + 8 + 24 + 2 = 56, which is kBottomRows; a finger of 44 with text
    // of 20 gives 90.
    bottomRows = buttonHeight + 8 + nameRow + 2;
    // The rows' area is dark, as the library's list is.
    if (auto* back = engine::ColorLayer::create(engine::Color4B(40, 40, 40, 255), s.width,
                                                s.height - bottomRows)) {
        back->setPosition(0, bottomRows);
        addChild(back);
    }
    // Two menus, because rebuild() empties the one with the rows while Prev and Next must stay.
    auto* menu = engine::Menu::create();
    auto* pages = engine::Menu::create();
    if (!menu || !pages)
        return false;
    menu->setPosition(0, 0);
    pages->setPosition(0, 0);
    addChild(menu);
    addChild(pages);
    rows = menu;
    pager = pages;
    status = addLabel(this, "", textSize, 6, buttonHeight + 8 + nameRow / 2,
                      engine::Color3B(235, 235, 235));
    // The buttons' callbacks hold the list weakly, so a tap that comes after the list is gone does
    // nothing.
    engine::WeakPtr<CommunityList> self(this);
    const float pageWidth = std::max(76 * textSize / 13, buttonHeight);
    const auto pageButton = [&](const char* text, float x, int by) {
        if (auto* item =
                makeTextButton(text, engine::Size(pageWidth, buttonHeight), textSize, [self, by] {
                    if (CommunityList* list = self.get())
                        list->turnPage(by);
                })) {
            item->setPosition(x, 4 + buttonHeight / 2);
            pages->addChild(item);
        }
    };
    // The positions are centres: at 76 wide, Prev spans 6 to 82 and Next 88 to 164.
    pageButton("Prev", 6 + pageWidth / 2, -1);
    pageButton("Next", 12 + pageWidth * 1.5f, 1);
    scheduleUpdate();
    return true;
}

void CommunityList::show(SharedBlocks::Sort s, int offset) {
    sort = s;
    wanted = std::max(0, offset);
    shownSerial = -1;
    if (SharedBlocks* blocks = InterfaceLayer::sharing())
        blocks->requestList(sort, wanted);
    // Drawn after the request, so that the status line tells the state the request left the page
    // in.
    rebuild();
}

void CommunityList::turnPage(int by) {
    SharedBlocks* blocks = InterfaceLayer::sharing();
    if (!blocks)
        return;
    const SharedBlockPage& page = blocks->list(sort);
    // Counted from the page in hand, not from `wanted`. Forward stops at the total: with 20 rows a
    // page, offset 40 of 45 blocks would lead to 60 and is refused. Back is bounded by 0 alone.
    const int next = page.offset + by * SharedBlocks::kPageRows;
    if (next < 0 || (by > 0 && next >= page.total))
        return;
    show(sort, next);
}

void CommunityList::update(float) {
    SharedBlocks* blocks = InterfaceLayer::sharing();
    if (!blocks)
        return;
    // A new page, or new vote counts on this one.
    const int serial = blocks->list(sort).serial * 1000 + blocks->voteSerial() % 1000;
    if (serial != shownSerial)
        rebuild();
}

void CommunityList::rebuild() {
    SharedBlocks* blocks = InterfaceLayer::sharing();
    engine::Menu* menu = rows.get();
    if (!blocks || !menu)
        return;
    const SharedBlockPage& page = blocks->list(sort);
    shownSerial = page.serial * 1000 + blocks->voteSerial() % 1000;
    menu->removeAllChildren();

    const char* title = sort == SharedBlocks::Sort::Newest ? "Newest" : "Top";
    std::string line;
    engine::Color3B color(235, 235, 235);
    // The order decides what is told: loading hides an old error, and an error hides the counts. A
    // page neither asked for nor loaded leaves the line empty.
    if (page.loading) {
        line = "Asking the server\xe2\x80\xa6";
    } else if (!page.error.empty()) {
        line = page.error;
        color = kErrorColor;
    } else if (page.loaded && page.total == 0) {
        line = "Nobody has shared a block yet";
    } else if (page.loaded) {
        // Offsets count from 0 and the text from 1: offset 20 with 20 blocks of 45 reads 21–40 of
        // 45.
        line = std::string(title) + ": " + std::to_string(page.offset + 1) + "\xe2\x80\x93" +
               std::to_string(page.offset + static_cast<int>(page.blocks.size())) + " of " +
               std::to_string(page.total) + " shared blocks";
    }
    if (engine::Label* l = status.get()) {
        l->setString(line);
        l->setColor(color);
    }
    // A page in the window's list stays shown while the next one is asked for.
    const float rowWidth = size.width - 2 * kGap - 2 * (voteWidth + kGap);
    float y = size.height - kGap - rowHeight / 2;
    engine::WeakPtr<CommunityList> self(this);
    for (const SharedBlock& b : page.blocks) {
        // A row that would reach into the status and buttons is not drawn, nor are those after it.
        // On the desktop a list 300 high has room for 6 rows.
        if (y - rowHeight / 2 < bottomRows)
            break;
        // Copied for the callbacks, which run later, when the page that `b` belongs to may have
        // been replaced.
        const std::string code = b.code;
        auto* row = engine::MenuItem::create([self, code](engine::Ref*) {
            if (CommunityList* list = self.get(); list && list->onOpen)
                list->onOpen(code);
        });
        if (!row)
            break;
        row->setContentSize(engine::Size(rowWidth, rowHeight - 4));
        row->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        row->setPosition(kGap + rowWidth / 2, y);
        row->setName("row " + code);
        if (auto* back = engine::ColorLayer::create(engine::Color4B(70, 70, 88, 255), rowWidth,
                                                    rowHeight - 4))
            row->addChild(back);
        // The name in the upper half, the details under it.
        const float nameY = rowHeight == kRowHeight ? kRowHeight - 15 : (rowHeight - 4) * 0.7f;
        const float detailY = rowHeight == kRowHeight ? 9 : (rowHeight - 4) * 0.28f;
        addLabel(row, rowName(b.name) + (b.playerName.empty() ? "" : "  by " + b.playerName),
                 textSize, 6, nameY);
        addLabel(row,
                 "height " + std::to_string(b.height) + "   fewest taps " +
                     std::to_string(b.fewestTaps) + "   +" + std::to_string(b.up) + " / -" +
                     std::to_string(b.down) + "   " + b.code,
                 detailSize, 6, detailY, kDetailColor);
        menu->addChild(row);
        // The first vote button's centre: 337 in a list 400 wide. The second is at 377 and ends at
        // 394, one gap from the edge.
        float x = kGap + rowWidth + kGap + voteWidth / 2;
        for (const bool up : {true, false}) {
            auto* vote =
                makeTextButton(up ? "+1" : "-1", engine::Size(voteWidth, rowHeight - 4), textSize,
                               [self, code, up] {
                                   if (CommunityList* list = self.get(); list && list->onVote)
                                       list->onVote(code, up);
                               });
            // `x` has not moved yet, so if one button cannot be made the next takes its place.
            if (!vote)
                continue;
            vote->setName(std::string(up ? "up " : "down ") + code);
            vote->setPosition(x, y);
            menu->addChild(vote);
            x += voteWidth + kGap;
        }
        y -= rowHeight;
    }
}

}  // namespace zelvor
