#pragma once
// The boards of proven scores over the start or game over screen: two tabs,
// All time and Today, a page of rows with the player's own marked, and the
// player's own place always shown ("You: #341 of 5,120"). Pages turn by a
// swipe, the wheel, the < and > buttons or Page Up / Page Down; the Left
// and Right arrows switch tabs; Escape or B closes it. A row is watched by
// a tap on it, or chosen with Up and Down and watched with Enter: its run
// is fetched and the host plays it. While a watched run is raced instead of
// the player's own best, a line says whose, and O (or a tap on it) goes back
// to one's own. It reads the online client's boards
// every frame, so an answer that comes after it closed harms nothing.

#include <array>

#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "online/OnlineClient.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class BoardsLayer : public ModalLayer {
  public:
    static BoardsLayer* create();
    bool init() override;
    ~BoardsLayer() override;
    void anyClick(engine::Ref* sender) override {}
    void update(float dt) override;

    // The keys while it is open (the play scene hands them on).
    void onKeyPressed(engine::KeyCode key);

    void showTab(BoardKind kind);
    void turnPage(int pages);
    void close();
    // Back where a watched row was chosen.
    void showPlace(const OnlineClient::BoardsPlace& place);
    // Watches row i of the page shown (nothing for an empty row).
    void watchRow(int i);
    int getSelectedRow() const { return selected; }

    BoardKind getTab() const { return tab; }
    int getOffset() const { return offset; }
    // The text of row i as shown ("" for an empty row), and the footer's.
    std::string rowText(int i) const;
    std::string youText() const;

  private:
    engine::Label* addText(const std::string& text, float size, engine::Vec2 at,
                           engine::Vec2 anchor);
    void refresh();
    void select(int i);
    // The row under a point, or -1.
    int rowAt(engine::Vec2 p) const;

    engine::Size winSize;
    BoardKind tab = BoardKind::AllTime;
    int offset = 0;
    int selected = 0;
    float rowTop = 0, rowStep = 0;
    engine::WeakPtr<engine::ColorLayer> selection;
    engine::WeakPtr<engine::Label> tabLabels[2];
    struct Row {
        engine::WeakPtr<engine::Label> rank, name, score;
    };
    std::array<Row, OnlineClient::kPageRows> rows;
    engine::WeakPtr<engine::Label> status, you, pageLabel, raceLabel;
    engine::RefPtr<engine::EventListenerTouchOneByOne> swipe;
    engine::RefPtr<engine::EventListenerMouse> wheel;
    engine::Vec2 swipeStart;
};

}  // namespace zelvor
