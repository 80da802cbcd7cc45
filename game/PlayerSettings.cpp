/*
 * Passes the player's choices straight through to the stored-settings store. Nothing is cached
 * here, so a change shows in the next read, also through another PlayerSettings over the same
 * store. The game speed picks which pair of keys holds the best score and its day, so a run's
 * score has to be recorded before the speed changes.
 */
#include "game/PlayerSettings.h"

#include <cstdio>

#include "engine/data/UserDefault.h"
#include "engine/director/Director.h"

namespace zelvor {

using namespace settings_keys;

// The result holds a reference to the director's store, so use it at once rather than keep it
// beyond the store's life.
PlayerSettings PlayerSettings::current() {
    return PlayerSettings(*engine::Director::getInstance()->getUserDefault());
}

bool PlayerSettings::hintShown() const {
    return store_.getBoolForKey(kHintShown, false);
}

// Writes and flushes the first time only; a later call costs one lookup.
void PlayerSettings::setHintShown() {
    if (hintShown())
        return;
    store_.setBoolForKey(kHintShown, true);
    store_.flush();
}

bool PlayerSettings::effectsOn() const {
    return store_.getBoolForKey(kEffectsOn, true);
}

void PlayerSettings::setEffectsOn(bool on) {
    store_.setBoolForKey(kEffectsOn, on);
    store_.flush();
}

bool PlayerSettings::musicOn() const {
    return store_.getBoolForKey(kMusicOn, true);
}

void PlayerSettings::setMusicOn(bool on) {
    store_.setBoolForKey(kMusicOn, on);
    store_.flush();
}

bool PlayerSettings::reducedMotion() const {
    return store_.getBoolForKey(kReducedMotion, false);
}

void PlayerSettings::setReducedMotion(bool on) {
    store_.setBoolForKey(kReducedMotion, on);
    store_.flush();
}

bool PlayerSettings::vibrationOn() const {
    return store_.getBoolForKey(kVibrationOn, true);
}

void PlayerSettings::setVibrationOn(bool on) {
    store_.setBoolForKey(kVibrationOn, on);
    store_.flush();
}

// A stored 75 is not in the table and reads as 100, which also makes assistOn() false.
int PlayerSettings::gameSpeedIn(const engine::UserDefault& store) {
    const int stored = store.getIntegerForKey(kGameSpeed, kNormalSpeed);
    for (int speed : kGameSpeeds)
        if (speed == stored)
            return speed;
    return kNormalSpeed;
}

void PlayerSettings::setGameSpeed(int percent) {
    store_.setIntegerForKey(kGameSpeed, percent);
    store_.flush();
}

// 100 leads to 90; 60 sits at index 4, and (4 + 1) % 5 is 0, so it leads back to 100.
int PlayerSettings::nextGameSpeed(int percent) {
    constexpr int count = static_cast<int>(sizeof kGameSpeeds / sizeof kGameSpeeds[0]);
    for (int i = 0; i < count; ++i)
        if (kGameSpeeds[i] == percent)
            return kGameSpeeds[(i + 1) % count];
    return kNormalSpeed;
}

int PlayerSettings::bestScore() const {
    return store_.getIntegerForKey(assistOn() ? kAssistHighScore : "highScore", 0);
}

std::string PlayerSettings::bestScoreDate() const {
    return store_.getStringForKey(assistOn() ? kAssistHighScoreDate : kHighScoreDate, "");
}

// A tie is no new best, and neither is a 0 when nothing is stored yet.
bool PlayerSettings::recordScore(int score, const std::string& today) {
    if (score <= bestScore())
        return false;
    const bool assist = assistOn();
    store_.setIntegerForKey(assist ? kAssistHighScore : "highScore", score);
    if (!today.empty())
        store_.setStringForKey(assist ? kAssistHighScoreDate : kHighScoreDate, today);
    store_.flush();
    return true;
}

std::string readableDate(const std::string& isoDate) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int year = 0, month = 0, day = 0;
    char rest = 0;
    // The fourth conversion catches text after the day: "2027-1-4ab" has ten characters but
    // converts four items, so it is refused.
    if (isoDate.size() != 10 ||
        std::sscanf(isoDate.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 ||
        month < 1 || month > 12 || day < 1 || day > 31)
        return "";
    return std::to_string(day) + " " + kMonths[month - 1] + " " + std::to_string(year);
}

}  // namespace zelvor
