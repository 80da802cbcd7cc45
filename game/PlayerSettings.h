#pragma once
// The player's own choices and marks beyond the sound switch, each kept in the
// stored-settings store under its key below and flushed at every change. Every
// default is what the game did before the choice existed.

#include <string>

namespace engine {
class UserDefault;
}

namespace zelvor {

namespace settings_keys {
// True once the first run's hint has gone (the first jump ever).
inline constexpr const char* kHintShown = "firstRunHintShown";
// The day the best score was set, "YYYY-MM-DD" (empty: not known).
inline constexpr const char* kHighScoreDate = "highScoreDate";
inline constexpr const char* kEffectsOn = "effectsOn";
inline constexpr const char* kMusicOn = "musicOn";
// No screen shake, and cross-fades instead of tiled fades.
inline constexpr const char* kReducedMotion = "reducedMotion";
// Game speed in percent: 100 (normal) down to 60.
inline constexpr const char* kGameSpeed = "gameSpeed";
// A short buzz when a run ends, where the device has it (default on).
inline constexpr const char* kVibrationOn = "vibrationOn";
// The best of the runs played slower than normal, and its day.
inline constexpr const char* kAssistHighScore = "assistHighScore";
inline constexpr const char* kAssistHighScoreDate = "assistHighScoreDate";
}  // namespace settings_keys

// The game speeds the assist offers, fastest first.
inline constexpr int kGameSpeeds[] = {100, 90, 80, 70, 60};
inline constexpr int kNormalSpeed = 100;

class PlayerSettings {
  public:
    explicit PlayerSettings(engine::UserDefault& store) : store_(store) {}
    // The director's store.
    static PlayerSettings current();

    bool hintShown() const;
    void setHintShown();

    bool effectsOn() const;
    void setEffectsOn(bool on);
    bool musicOn() const;
    void setMusicOn(bool on);
    bool reducedMotion() const;
    void setReducedMotion(bool on);
    bool vibrationOn() const;
    void setVibrationOn(bool on);
    // One of kGameSpeeds; anything else in the store reads as 100.
    int gameSpeed() const { return gameSpeedIn(store_); }
    static int gameSpeedIn(const engine::UserDefault& store);
    void setGameSpeed(int percent);
    bool assistOn() const { return gameSpeed() != kNormalSpeed; }
    // The speed after `percent` in kGameSpeeds, round to the first again.
    static int nextGameSpeed(int percent);

    // The best score of the kind of run being played now (assist runs keep
    // their own) and the day it was set.
    int bestScore() const;
    std::string bestScoreDate() const;
    // A run's end: stores its score as the best when it beats it (strictly),
    // with today's date. True when it did.
    bool recordScore(int score, const std::string& today);

  private:
    engine::UserDefault& store_;
};

// "2027-01-04" as "4 Jan 2027"; empty for anything else.
std::string readableDate(const std::string& isoDate);

}  // namespace zelvor
