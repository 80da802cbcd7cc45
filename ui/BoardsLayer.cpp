/*
 * Shows the online score boards as a modal overlay, one page of rows at a time, where the player
 * can switch tabs, turn pages and pick a run to watch. Buttons, swipes, the wheel and keys change
 * the shared state (tab, offset, selected), and a change of tab or page also asks the online
 * client for the page. No callback brings the answer: update runs refresh, which compares the
 * client's current page with tab and offset and rewrites the labels to match. Code that changes
 * the state therefore needs only to set it and request the page, and the display catches up.
 */
#include "ui/BoardsLayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "online/Ghost.h"

namespace zelvor {

namespace {

const engine::Color4B kTextColor(255, 255, 255, 255);
const engine::Color4B kDimText(150, 190, 200, 255);
const engine::Color4B kOwnRow(255, 120, 200, 255);
// A drag this long (points, up or down) turns a page.
constexpr float kSwipePoints = 60;

// Can be null; callers test it, and refresh then shows "Not online".
OnlineClient* online() {
    return GameManager::shared()->getOnline();
}

}  // namespace

BoardsLayer* BoardsLayer::create() {
    return engine::createAutoreleased<BoardsLayer>();
}

// Builds the layout in fractions of the window and multiples of k(). Only a missing base layer or
// menu makes it fail; a label that could not be created is left null, and refresh skips it.
bool BoardsLayer::init() {
    if (!ModalLayer::init())
        return false;
    winSize = engine::Director::getInstance()->getWinSize();
    const float W = winSize.width, H = winSize.height;
    if (auto* dim = engine::ColorLayer::create(engine::Color4B(2, 30, 45, 225)))
        addChild(dim);

    // Tabs and the close button, each a tap target around its text.
    auto* menu = engine::Menu::create();
    if (!menu)
        return false;
    // At the origin, so the items can be placed in window coordinates.
    menu->setPosition(0, 0);
    addChild(menu);
    // Returns the label rather than the button, because refresh recolours the tab labels. The
    // action is copied into the button's callback, since the parameter is gone by the time of a
    // tap.
    const auto item = [&](const std::string& text, float size, engine::Vec2 at,
                          std::function<void()> action) -> engine::Label* {
        auto* button = engine::MenuItem::create([action](engine::Ref*) { action(); });
        auto* label =
            engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                         engine::TextHAlignment::Left, engine::TextVAlignment::Top);
        if (!button || !label)
            return nullptr;
        const engine::Size s = label->getContentSize();
        // The tap target reaches 20 * k() past the text on the left and right and 15 * k() above
        // and below.
        button->setContentSize(engine::Size(s.width + 40 * k(), s.height + 30 * k()));
        button->setPosition(at);
        label->setPosition(button->getContentSize().width / 2, button->getContentSize().height / 2);
        button->addChild(label);
        menu->addChild(button);
        return label;
    };
    tabLabels[0] = item("ALL TIME", 40 * k(), engine::Vec2(0.33f * W, H - 50 * k()),
                        [this] { showTab(BoardKind::AllTime); });
    tabLabels[1] = item("TODAY", 40 * k(), engine::Vec2(0.67f * W, H - 50 * k()),
                        [this] { showTab(BoardKind::Today); });
    item("X", 40 * k(), engine::Vec2(W - 50 * k(), H - 50 * k()), [this] { close(); });
    item("<", 40 * k(), engine::Vec2(50 * k(), 0.5f * H), [this] { turnPage(-1); });
    item(">", 40 * k(), engine::Vec2(W - 50 * k(), 0.5f * H), [this] { turnPage(1); });

    // The vertical centre of the first row, not its upper edge: the row labels are anchored at
    // half height, and rowAt and the band allow for it.
    rowTop = H - 125 * k();
    rowStep = 50 * k();
    const float size = 30 * k();
    // The chosen row's band, under its text.
    if (auto* band = engine::ColorLayer::create(engine::Color4B(255, 255, 255, 40), 0.56f * W,
                                                rowStep - 6 * k())) {
        addChild(band);
        selection = band;
    }
    // Anchors make the columns: rank and score end at their x, so digits line up on the right,
    // while names start at theirs.
    for (int i = 0; i < OnlineClient::kPageRows; ++i) {
        const float y = rowTop - static_cast<float>(i) * rowStep;
        rows[i].rank = addText("", size, engine::Vec2(0.26f * W, y), engine::Vec2(1, 0.5f));
        rows[i].name = addText("", size, engine::Vec2(0.3f * W, y), engine::Vec2(0, 0.5f));
        rows[i].score = addText("", size, engine::Vec2(0.76f * W, y), engine::Vec2(1, 0.5f));
    }
    status = addText("", size, engine::Vec2(0.5f * W, 0.55f * H), engine::Vec2(0.5f, 0.5f));
    you = addText("", 34 * k(), engine::Vec2(0.5f * W, 95 * k()), engine::Vec2(0.5f, 0.5f));
    pageLabel = addText("", 20 * k(), engine::Vec2(0.5f * W, 45 * k()), engine::Vec2(0.5f, 0.5f));
    raceLabel =
        addText("", 20 * k(), engine::Vec2(0.5f * W, H - 92 * k()), engine::Vec2(0.5f, 0.5f));
    if (engine::Label* race = raceLabel.get())
        race->setTextColor(kDimText);

    // A swipe turns the page; the overlay's buttons still hear the touch.
    auto* catcher = engine::Node::create();
    // The listeners below are registered on this node, so their turn follows its place in the
    // scene graph.
    addChild(catcher);
    swipe = engine::EventListenerTouchOneByOne::create();
    swipe->setSwallowTouches(false);
    swipe->onTouchBegan = [this](engine::Touch* t) {
        swipeStart = t->getLocation();
        // Every touch is claimed, since the decision between swipe and tap can only be made when
        // it ends.
        return true;
    };
    swipe->onTouchEnded = [this](engine::Touch* t) {
        // At k() = 1 a drag from y 100 to 170 gives 70, past the 60 needed, and turns to the next
        // page. A shorter one falls through to the tap checks below.
        const float dy = t->getLocation().y - swipeStart.y;
        if (std::fabs(dy) >= kSwipePoints * k()) {
            turnPage(dy > 0 ? 1 : -1);  // pushed up: further down the board
            return;
        }
        // A tap on the raced run's line goes back to one's own best.
        if (engine::Label* race = raceLabel.get();
            race && !race->getString().empty() &&
            race->getBoundingBox().containsPoint(t->getLocation())) {
            GhostNode::raceOwnBest();
            return;
        }
        // A tap on a row (where it began and ended) watches it.
        const int row = rowAt(t->getLocation());
        if (row >= 0 && row == rowAt(swipeStart))
            watchRow(row);
    };
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->addEventListenerWithSceneGraphPriority(swipe.get(), catcher);
    wheel = engine::EventListenerMouse::create();
    wheel->onMouseScroll = [this](const engine::MouseEvent& e) {
        if (e.scroll.y != 0)
            turnPage(e.scroll.y > 0 ? -1 : 1);  // away from the user: back up the board
        return true;
    };
    events->addEventListenerWithSceneGraphPriority(wheel.get(), catcher);

    scheduleUpdate();
    // Comes last because it runs refresh, which writes to the labels and the band made above.
    showTab(BoardKind::AllTime);
    return true;
}

// Both listeners hold callbacks that capture this, so they must be gone before the layer is.
// Either can be null if init stopped early, and the director may already be gone at shutdown.
BoardsLayer::~BoardsLayer() {
    if (engine::Director* director = engine::Director::getInstance()) {
        if (swipe)
            director->getEventDispatcher()->removeEventListener(swipe.get());
        if (wheel)
            director->getEventDispatcher()->removeEventListener(wheel.get());
    }
}

// Adds a label as a child and returns it, or null if it could not be made. The anchor decides
// which point of the text sits at the given position.
engine::Label* BoardsLayer::addText(const std::string& text, float size, engine::Vec2 at,
                                    engine::Vec2 anchor) {
    auto* label =
        engine::Label::createWithTTF(text, kFontFile, size, engine::Size(),
                                     engine::TextHAlignment::Left, engine::TextVAlignment::Top);
    if (!label)
        return nullptr;
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    label->setTextColor(kTextColor);
    addChild(label);
    return label;
}

// Starts the tab at its first page with the first row selected, even if the tab was already open.
// The refresh at the end replaces the old rows at once instead of leaving them until the next
// update.
void BoardsLayer::showTab(BoardKind kind) {
    tab = kind;
    offset = 0;
    selected = 0;
    if (OnlineClient* o = online()) {
        o->ensurePlayer();
        o->requestBoard(kind, 0);
    }
    refresh();
}

void BoardsLayer::turnPage(int pages) {
    OnlineClient* o = online();
    if (!o)
        return;
    const BoardPage& page = o->board(tab);
    const int next = offset + pages * OnlineClient::kPageRows;
    // The end of the board is known only from a loaded page; until then paging forward is allowed.
    // With 10 rows a page and a total of 25, offset 20 is the last page, as 30 >= 25 is refused.
    if (next < 0 || (page.loaded && next >= page.total))
        return;
    offset = next;
    selected = 0;
    o->requestBoard(tab, offset);
    refresh();
}

// Goes back to a remembered tab, page and row. showTab has to come first because it resets offset
// and selected, and its own request covers only the first page, so a later one is asked for here.
void BoardsLayer::showPlace(const OnlineClient::BoardsPlace& place) {
    showTab(place.tab);
    if (place.offset > 0) {
        offset = place.offset;
        if (OnlineClient* o = online())
            o->requestBoard(tab, offset);
    }
    select(place.row);
    refresh();
}

// Stops at the first and last row instead of wrapping. The limit is the page size, not the entries
// present, so a blank row can be selected; refresh hides the band there and watchRow does nothing.
void BoardsLayer::select(int i) {
    selected = std::clamp(i, 0, OnlineClient::kPageRows - 1);
}

// Gives the row under a point, or -1. The side limits are the band's edges, 0.22 and 0.78 of the
// width, and a rowStep of 0 is refused before it is divided by.
int BoardsLayer::rowAt(engine::Vec2 p) const {
    const float W = winSize.width;
    if (rowStep <= 0 || p.x < 0.22f * W || p.x > 0.78f * W)
        return -1;
    // Half a step is added because rowTop is the first row's centre. With rowTop 500 and rowStep
    // 50, y 460 gives 65 and so row 1, which spans 425 to 475. A negative distance must be caught
    // before the cast, which would round -0.5 to row 0.
    const float fromTop = rowTop + rowStep / 2 - p.y;
    if (fromTop < 0)
        return -1;
    const int i = static_cast<int>(fromTop / rowStep);
    return i < OnlineClient::kPageRows ? i : -1;
}

// Asks the client to play the run in row i. The client may still hold the page shown before a
// turn, so its offset has to match ours, or the tap would start a run from another page. The tab,
// offset and row passed along are what showPlace needs to come back here.
void BoardsLayer::watchRow(int i) {
    OnlineClient* o = online();
    if (!o || i < 0 || i >= OnlineClient::kPageRows)
        return;
    const BoardPage& page = o->board(tab);
    if (!page.loaded || page.offset != offset || static_cast<size_t>(i) >= page.entries.size())
        return;
    select(i);
    o->watch(page.entries[static_cast<size_t>(i)], {tab, offset, i});
    refresh();
}

// Removal can release the last reference to the layer, so nothing may use its members after this
// call.
void BoardsLayer::close() {
    removeFromParent();
}

void BoardsLayer::onKeyPressed(engine::KeyCode key) {
    using engine::KeyCode;
    switch (key) {
        case KeyCode::Escape:
        case KeyCode::B:
            close();
            break;
        case KeyCode::PageDown:
            turnPage(1);
            break;
        case KeyCode::PageUp:
            turnPage(-1);
            break;
        case KeyCode::LeftArrow:
            showTab(BoardKind::AllTime);
            break;
        case KeyCode::RightArrow:
            showTab(BoardKind::Today);
            break;
        // The arrows change only the number; the band moves with the next update's refresh.
        case KeyCode::UpArrow:
            select(selected - 1);
            break;
        case KeyCode::DownArrow:
            select(selected + 1);
            break;
        case KeyCode::Enter:
            watchRow(selected);
            break;
        case KeyCode::O:
            GhostNode::raceOwnBest();
            break;
        default:
            break;
    }
}

// Polls the client, as pages, errors and fetch progress can change without any input here.
void BoardsLayer::update(float) {
    refresh();
}

// Reads back what the labels show, not the page data, so it is empty for a blank row and while a
// page is loading.
std::string BoardsLayer::rowText(int i) const {
    const Row& row = rows[static_cast<size_t>(i)];
    if (!row.rank || row.rank->getString().empty())
        return {};
    return row.rank->getString() + " " + row.name->getString() + " " + row.score->getString();
}

std::string BoardsLayer::youText() const {
    return you ? you->getString() : std::string();
}

// Derives the whole display from the current state, so it can be called at any time and as often
// as needed. Texts are set only when they differ, which spares rebuilding the labels on every
// update.
void BoardsLayer::refresh() {
    OnlineClient* o = online();
    for (int t = 0; t < 2; ++t) {
        // Relies on the BoardKind values being 0 and 1 in the order of tabLabels.
        if (engine::Label* l = tabLabels[t].get())
            l->setTextColor(static_cast<int>(tab) == t ? kTextColor : kDimText);
    }
    // For the Today tab the page's date must match as well, so a page from the day before stops
    // being shown once today() moves on.
    const BoardPage* page = o ? &o->board(tab) : nullptr;
    // A page is shown once it is the one asked for.
    const bool showing = page && page->loaded && page->offset == offset &&
                         (tab == BoardKind::AllTime || page->date == o->today());
    for (int i = 0; i < OnlineClient::kPageRows; ++i) {
        Row& row = rows[static_cast<size_t>(i)];
        // Null for rows past the end of a short page, and for all rows while nothing is showing;
        // their texts then become empty, which clears what an earlier page left.
        const BoardEntry* e =
            showing && static_cast<size_t>(i) < page->entries.size() ? &page->entries[i] : nullptr;
        // Matched by player id, so another player with the same name is not coloured as one's own.
        const bool own = e && o && e->player == o->playerId();
        const engine::Color4B color = own ? kOwnRow : kTextColor;
        const std::string texts[3] = {e ? "#" + groupedNumber(e->rank) : "", e ? e->name : "",
                                      e ? groupedNumber(e->score) : ""};
        engine::Label* labels[3] = {row.rank.get(), row.name.get(), row.score.get()};
        for (int j = 0; j < 3; ++j) {
            if (!labels[j])
                continue;
            if (labels[j]->getString() != texts[j])
                labels[j]->setString(texts[j]);
            labels[j]->setTextColor(color);
        }
    }
    if (engine::ColorLayer* band = selection.get()) {
        const bool on = showing && static_cast<size_t>(selected) < page->entries.size();
        band->setVisible(on);
        // The position is the band's lower-left corner. With k() = 1, rowTop 500 and rowStep 50,
        // row 1 gives 500 - 50 - 25 + 3 = 428; the band is 44 high and ends at 472, centred on the
        // row at 450.
        band->setPosition(0.22f * winSize.width,
                          rowTop - static_cast<float>(selected) * rowStep - rowStep / 2 + 3 * k());
    }
    // The first case that applies wins, and with rows on show the line stays empty. An error gives
    // way to "Loading..." while a new request is under way.
    std::string line;
    if (!o)
        line = "Not online";

    else if (page && !page->error.empty() && !page->loading)
        line = page->error;
    else if (!showing)
        line = "Loading...";
    else if (page->entries.empty())
        line = tab == BoardKind::Today ? "No proven climb today yet" : "No proven runs yet";
    if (engine::Label* s = status.get(); s && s->getString() != line)
        s->setString(line);

    // The player's own place comes with the page and is shown even while another offset is
    // loading. "Not listed yet" waits for a page that is showing, because before that the absence
    // proves nothing.
    std::string youLine;
    if (o && page && page->you)
        youLine = "You: #" + groupedNumber(page->you->rank) + " of " + groupedNumber(page->total);
    else if (o && !o->hasPlayer())
        youLine = o->needsName() ? "Choose a name to be listed" : "";
    else if (o && showing)
        youLine = "You: not listed yet";
    if (engine::Label* y = you.get(); y && y->getString() != youLine) {
        y->setString(youLine);
        y->setTextColor(kOwnRow);
    }
    std::string pageLine;
    if (showing && page->total > 0) {
        // Rounds up, so a partly filled last page counts: with 10 rows a page and a total of 25,
        // (25 + 9) / 10 is 3, and offset 20 reads "Page 3 of 3".
        const long long pages =
            (page->total + OnlineClient::kPageRows - 1) / OnlineClient::kPageRows;
        pageLine = "Page " + std::to_string(offset / OnlineClient::kPageRows + 1) + " of " +
                   groupedNumber(pages) + "   tap a row to watch it   Esc closes";
    }
    // A row being fetched, or why it could not be watched, in the hint's place.
    if (o && !o->watchFetching().empty())
        pageLine = "Fetching " + o->watchFetching() + "'s run...";
    else if (o && !o->watchLine().empty())
        pageLine = o->watchLine();
    // The ghost raced instead of one's own best, and the way back to it.
    const std::string raced = GhostNode::racedName();
    // Empty when no other run is raced, which also turns off the tap on this line, as the touch
    // handler ignores an empty label.
    const std::string raceLine =
        raced.empty() ? std::string() : "Racing " + raced + "'s run   O: race your own best";
    if (engine::Label* r = raceLabel.get(); r && r->getString() != raceLine)
        r->setString(raceLine);
    if (engine::Label* p = pageLabel.get(); p && p->getString() != pageLine)
        p->setString(pageLine);
}

}  // namespace zelvor
