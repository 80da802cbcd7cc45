#pragma once
// What playing together adds to the start and game over screens, in their
// free space, only when a server is set: the daily climb's entry (key C) and
// the boards' (key B) at the bottom of the start screen; on the game over
// screen one line on what became of the run ("Sent - proven #12 today",
// "Will send when online"), the day's best beside the all-time best and the
// way to the boards.

#include <string>

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"

namespace zelvor {

class BoardsLayer;

// The stored keys of the day's best score and its date.
inline constexpr const char* kDailyBestKey = "dailyBest";
inline constexpr const char* kDailyBestDateKey = "dailyBestDate";

// Nothing without a server.
void addStartEntries(engine::Node* overlay);
void addGameOverEntries(engine::Node* overlay, int score);

// Opens the boards over `parent` (the play scene's root layer) unless they
// are open; asks for the player's name first when there is none. The boards
// (null without a server).
BoardsLayer* openBoards(engine::Node* parent);

// The day's best today, after a daily try scored `score` (stored).
int noteDailyScore(int score);

// A line that follows the online client's word on the last run sent (and
// tells the trace of each new one as a notice).
class OnlineLine : public engine::Node {
  public:
    static OnlineLine* create(float size);
    bool initWithSize(float size);
    void update(float dt) override;
    engine::Label* getLabel() const { return label.get(); }

  private:
    engine::WeakPtr<engine::Label> label;
    bool askedName_ = false;
};

}  // namespace zelvor
