#pragma once
// The overlay over the play scene before a run starts (start mode, "TAP TO
// PLAY") and while a run is paused (resume mode, "TAP TO RESUME"): best
// score, diamonds owned, the sound switch and the way to the skin shop.

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class MainMenuLayer : public ModalLayer {
  public:
    static MainMenuLayer* create();
    bool init() override;

    // Builds the content; call right after create(), before adding the overlay.
    void postInit(bool resume);
    // Before postInit: everything stands in its place from the first frame
    // (a pause on leaving the window is drawn once and then waits).
    void setShownAtOnce(bool atOnce) { shownAtOnce = atOnce; }
    void addLabels(bool resume);
    void addMenu();
    void addDiamondsLabel();

    void clickSound(engine::Ref* sender);
    // The gear on the start screen: the settings card over the menu.
    void clickSettings(engine::Ref* sender);
    engine::Menu* getSettingsMenu() const { return settingsMenu.get(); }
    void clickSkinsHero(engine::Ref* sender);
    // The pause menu's own three: back to the run, a new run at once, and
    // the start screen. Leaving keeps the run's best.
    void clickResume(engine::Ref* sender);
    void clickRestart(engine::Ref* sender);
    void clickHome(engine::Ref* sender);
    void anyClick(engine::Ref* sender) override;

    bool getResumeMode() const { return resumeMode; }
    // The pause menu's title ("Paused"), the run's score and height, and its
    // three buttons; null in start mode.
    // Until the first jump of the first run ever: how the game is played.
    static constexpr const char* kHintName = "firstRunHint";
    engine::Label* getFirstRunHint() const { return firstRunHint.get(); }
    engine::Label* getBestDateLabel() const { return bestDateLabel.get(); }
    engine::Label* getPauseTitle() const { return pauseTitle.get(); }
    engine::Label* getRunStats() const { return runStats.get(); }
    engine::Menu* getPauseButtons() const { return pauseButtons.get(); }

  private:
    void startRun();
    void resumeRun();
    void addPauseContent();
    void addFirstRunHint();
    static float readableSize(float points);
    void addSettingsButton();
    // The best score's line (and its day) for the current kind of run.
    void showBest();
    // A label that rises into place (or stands there at once).
    void rise(engine::Node* node, engine::Vec2 target);

    engine::Size winSize;
    engine::WeakPtr<engine::Label> tapLabel;
    engine::WeakPtr<engine::Label> highScoreLabel;
    engine::WeakPtr<engine::Label> bestDateLabel;
    engine::WeakPtr<engine::Label> firstRunHint;
    engine::WeakPtr<engine::Menu> menu;
    engine::WeakPtr<engine::Node> diamondCounter;
    bool resumeMode = false;
    bool shownAtOnce = false;
    engine::WeakPtr<engine::Label> pauseTitle;
    engine::WeakPtr<engine::Label> runStats;
    engine::WeakPtr<engine::Menu> pauseButtons;
    engine::WeakPtr<engine::Menu> settingsMenu;
};

}  // namespace zelvor
