#pragma once
// The root layer of the play scene: the drifting two-colour background, the
// container of the play level, the score counter and the pause button, and
// the parent of the overlays shown during play.

#include "engine/core/RefPtr.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class CustomMenuItemImage;
class PlayLevelLayer;

class PlayInterfaceLayer : public engine::Layer {
  public:
    // A new play scene; with withMenu the run waits behind the main menu
    // overlay, else the score slides in at once.
    static engine::Scene* createScene(bool withMenu);
    static PlayInterfaceLayer* create();
    bool init() override;
    void update(float dt) override;

    // Lays the main menu overlay (start mode) on top.
    void addMenu();
    // Slide the score label and the pause button in or out.
    void showScore();
    void hideScore();
    // The height the hero reached this frame, in level points.
    void refreshScore(int height);
    // The end of the run: opens the game over overlay with the score.
    void showGameOver();
    void clickPause(engine::Ref* sender);
    void clickClose(engine::Ref* sender);
    // Pauses the run as the pause button does, only while a run is going (not
    // behind an overlay, not after the end). True when it paused. At once:
    // the pause menu stands in place from its first frame, which is drawn
    // now (the window is going away and will show that frame meanwhile).
    bool pauseRun(bool atOnce = false);
    // A run left from the pause menu ends there for the best score, as a
    // game over would: its height is the player's whichever way it ends.
    // Once per run.
    void keepRunsBest();
    // The pause menu's restart: the best kept, a new run at once (no start
    // screen). Home: the best kept, then a new play scene's start screen.
    void restartRun();
    void leaveRunForStart();
    // A keyboard's way round the play scene: Escape or P pauses and resumes,
    // Enter or Space on the game over screen retries, Escape on the start and
    // game over screens asks whether to quit.
    void onKeyPressed(engine::KeyCode key);
    // The jump key stands for a tap: while an overlay takes the taps it goes
    // to the top one, as a tap would (so W on the start screen starts the
    // run). True when an overlay took it.
    bool keyTapsOverlay();
    // New background colours to drift to, around the skin's colours.
    void changeColorBkg();
    // channel + offset, kept within 0..255.
    static int randColor(int channel, int offset);
    void addLabels();
    // "REPLAY" in the top-left corner while a recorded run plays ("Watching
    // NAME" for a board's run, with what the watcher may do beneath it).
    void addReplayMark();
    static constexpr const char* kReplayMarkName = "replayMark";
    static constexpr const char* kRaceThisName = "raceThis";
    static constexpr const char* kLeaveWatchName = "leaveWatch";

    int getScore() const { return score; }
    // The highest the hero has been this run, in level points above its start.
    int getBestHeight() const { return bestHeight; }
    PlayLevelLayer* getPlayLevel() const;
    engine::Label* getScoreLabel() const { return scoreLabel.get(); }
    CustomMenuItemImage* getPauseButton() const;
    engine::GradientLayer* getBackground() const { return background.get(); }
    const engine::Color4B& getBaseUpColor() const { return baseUpColor; }
    const engine::Color4B& getBaseDownColor() const { return baseDownColor; }
    const engine::Color4B& getTargetUpColor() const { return targetUpColor; }
    const engine::Color4B& getTargetDownColor() const { return targetDownColor; }

  private:
    void openPauseMenu(bool atOnce);

    engine::Size winSize;
    int score = 0;
    int bestHeight = 0;
    bool bestKept = false;
    engine::WeakPtr<engine::Label> scoreLabel;
    engine::WeakPtr<CustomMenuItemImage> pauseButton;
    engine::WeakPtr<PlayLevelLayer> playLevel;
    engine::Color4B baseUpColor;
    engine::Color4B baseDownColor;
    engine::Color4B targetUpColor;
    engine::Color4B targetDownColor;
    engine::WeakPtr<engine::GradientLayer> background;
};

}  // namespace zelvor
