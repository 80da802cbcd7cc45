/*
 * Adds the online entries to the start and game over overlays and keeps the day's best score in
 * the user defaults. The two add functions build their labels and buttons once, from the client's
 * state at that moment, and do nothing without a client. OnlineLine is the part that stays live:
 * it polls the client each frame for the fate of a sent run. Boards and name box are both put over
 * the play interface layer rather than the overlay that holds the buttons.
 */
#include "ui/OnlineEntries.h"

#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "engine/scene/Menu.h"
#include "game/GameManager.h"
#include "online/OnlineClient.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/BoardsLayer.h"
#include "ui/NameLayer.h"

namespace zelvor {

namespace {

constexpr int kBoardsZOrder = 180;
const engine::Color4B kEntryColor(255, 255, 255, 220);

engine::Label* text(const std::string& s, float size) {
    return engine::Label::createWithTTF(s, kFontFile, size, engine::Size(),
                                        engine::TextHAlignment::Left, engine::TextVAlignment::Top);
}

// A tap target around a short text.
engine::MenuItem* entry(const std::string& s, float size, std::function<void()> action) {
    auto* item = engine::MenuItem::create([action](engine::Ref*) { action(); });
    auto* label = text(s, size);
    if (!item || !label)
        return nullptr;
    const engine::Size t = label->getContentSize();
    // The tap target is larger than its text by 15 k() on the left and right and 12 k() above and
    // below. With k() at 1, a text of 100 by 30 gives a target of 130 by 54, with the label in its
    // middle.
    item->setContentSize(engine::Size(t.width + 30 * k(), t.height + 24 * k()));
    label->setPosition(item->getContentSize().width / 2, item->getContentSize().height / 2);
    label->setTextColor(kEntryColor);
    item->addChild(label);
    return item;
}

// May be null; openBoards() and NameLayer::askOver() both return early on a null parent.
engine::Node* playRoot() {
    return GameManager::shared()->getPlayInterfaceLayer();
}

}  // namespace

OnlineLine* OnlineLine::create(float size) {
    auto* line = engine::createAutoreleased<OnlineLine>();
    if (line && !line->initWithSize(size))
        return nullptr;
    return line;
}

bool OnlineLine::initWithSize(float size) {
    engine::Label* l = text(" ", size);
    if (!l)
        return false;
    l->setTextColor(kEntryColor);
    addChild(l);
    label = l;
    scheduleUpdate();
    return true;
}

void OnlineLine::update(float) {
    OnlineClient* online = GameManager::shared()->getOnline();
    engine::Label* l = label.get();
    if (!online || !l)
        return;
    // A run to send is the first online action of a player without a
    // name: the name box asks, once over this screen.
    if (online->needsName() && !askedName_) {
        // Set before asking and not cleared again, so a player who puts the box away is not asked
        // anew on the next frame by this line.
        askedName_ = true;
        NameLayer::askOver(playRoot());
    }
    const std::string line = online->submissionLine();
    // An empty answer keeps the last text on screen. The comparison also limits the notice to once
    // per change, though this runs each frame.
    if (!line.empty() && line != l->getString()) {
        l->setString(line);
        engine::Director::getInstance()->reportNotice(line);
    }
}

// A stored best counts only if its stored date is today's; otherwise the day starts from 0. With
// 40 stored today, a score of 55 is written and returned, while 30 returns 40 and writes nothing.
// On the next day the same 30 beats 0 and replaces both values. Date and score are written
// together, so an old score cannot pass for today's. A first score of 0 is not stored.
int noteDailyScore(int score) {
    OnlineClient* online = GameManager::shared()->getOnline();
    engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
    if (!online)
        return 0;
    int best = store->getStringForKey(kDailyBestDateKey, "") == online->today()
                   ? store->getIntegerForKey(kDailyBestKey, 0)
                   : 0;
    if (score > best) {
        best = score;
        store->setStringForKey(kDailyBestDateKey, online->today());
        store->setIntegerForKey(kDailyBestKey, best);
        store->flush();
    }
    return best;
}

BoardsLayer* openBoards(engine::Node* parent) {
    OnlineClient* online = GameManager::shared()->getOnline();
    if (!parent || !online)
        return nullptr;
    // Boards that are already open are returned as they are, before the player check below, so a
    // repeated call asks for nothing again.
    for (engine::Node* child : parent->getChildren()) {
        if (auto* open = dynamic_cast<BoardsLayer*>(child))
            return open;
    }
    BoardsLayer* boards = BoardsLayer::create();
    if (boards)
        parent->addChild(boards, kBoardsZOrder);
    // ensurePlayer() comes first, and needsName() is read after it to decide whether the name box
    // goes over the boards.
    if (!online->hasPlayer()) {
        online->ensurePlayer();
        if (online->needsName())
            NameLayer::askOver(parent);
    }
    return boards;
}

void addStartEntries(engine::Node* overlay) {
    OnlineClient* online = GameManager::shared()->getOnline();
    if (!overlay || !online)
        return;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width;
    // The wording is fixed when the overlay is built, but the tap fetches the client and its mode
    // again, so it acts on the state at that moment.
    auto* daily = entry(online->inDaily() ? "NORMAL RUN (C)" : "DAILY CLIMB (C)", 26 * k(), [] {
        if (OnlineClient* o = GameManager::shared()->getOnline()) {
            if (o->inDaily())
                o->leaveDaily(nextRandom32());
            else
                o->startDailyTry();
        }
    });
    auto* boards = entry("BOARDS (B)", 26 * k(), [] { openBoards(playRoot()); });
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    menu->setPosition(0, 0);
    if (daily) {
        daily->setPosition(0.5f * W - 130 * k(), 45 * k());
        menu->addChild(daily);
    }
    if (boards) {
        boards->setPosition(0.5f * W + 140 * k(), 45 * k());
        menu->addChild(boards);
    }
    overlay->addChild(menu);
    if (online->inDaily()) {
        engine::UserDefault* store = engine::Director::getInstance()->getUserDefault();
        // The same date test as in noteDailyScore(), but without writing: a best from another day
        // reads as 0, and the title then leaves out the "best today" part.
        const int best = store->getStringForKey(kDailyBestDateKey, "") == online->today()
                             ? store->getIntegerForKey(kDailyBestKey, 0)
                             : 0;
        if (auto* title = text("DAILY CLIMB " + online->today() +
                                   (best > 0 ? "   best today: " + std::to_string(best) : ""),
                               28 * k())) {
            title->setPosition(0.5f * W, 100 * k());
            title->setTextColor(engine::Color4B(255, 230, 120, 255));
            overlay->addChild(title);
        }
    }
}

void addGameOverEntries(engine::Node* overlay, int score) {
    OnlineClient* online = GameManager::shared()->getOnline();
    if (!overlay || !online)
        return;
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width;
    std::string dailyLine;
    // This call also stores the score, so it stands before the early return for a missing menu.
    // The client must still be in daily mode here, or the run is not counted for the day.
    if (online->inDaily())
        dailyLine = "Daily best today: " + std::to_string(noteDailyScore(score));
    if (auto* line = OnlineLine::create(26 * k())) {
        line->setPosition(0.5f * W, 105 * k());
        overlay->addChild(line);
    }
    auto* menu = engine::Menu::create();
    if (!menu)
        return;
    menu->setPosition(0, 0);
    if (auto* boards = entry("BOARDS (B)", 24 * k(), [] { openBoards(playRoot()); })) {
        // An empty dailyLine marks a normal run, and the entry is centred. After a daily run it
        // moves 190 k() right to make room for the day's best, centred 130 k() left of the middle.
        boards->setPosition(0.5f * W + (dailyLine.empty() ? 0 : 190 * k()), 45 * k());
        menu->addChild(boards);
    }
    overlay->addChild(menu);
    if (!dailyLine.empty()) {
        if (auto* day = text(dailyLine, 24 * k())) {
            day->setPosition(0.5f * W - 130 * k(), 45 * k());
            day->setTextColor(engine::Color4B(255, 230, 120, 255));
            overlay->addChild(day);
        }
    }
}

}  // namespace zelvor
