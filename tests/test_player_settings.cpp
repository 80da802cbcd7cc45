// The player's stored choices: defaults, the assist's speeds, separate bests
// for assisted runs, and the day a best was set.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EngineFixture.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/UserDefault.h"
#include "game/PlayerSettings.h"
#include "ui/SettingsLayer.h"

using zelvor::PlayerSettings;

namespace {

// Every test gets a fresh folder, so the first store opened in it finds no saved values and falls
// back to the defaults.
class Settings : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testing_support::makeTempFolder("settings"); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
    // The store's dictionaries are handed out autoreleased.
    engine::AutoreleasePool pool_;
};

TEST_F(Settings, DefaultsAreWhatTheGameDidBeforeTheChoices) {
    engine::UserDefault store(dir_);
    const PlayerSettings s(store);
    EXPECT_FALSE(s.hintShown());
    EXPECT_TRUE(s.effectsOn());
    EXPECT_TRUE(s.musicOn());
    EXPECT_FALSE(s.reducedMotion());
    EXPECT_EQ(s.gameSpeed(), 100);
    EXPECT_FALSE(s.assistOn());
}

// The speeds go down in tens and wrap from 60 to 100. A value that is not offered, such as 55,
// also leads to 100.
TEST_F(Settings, GameSpeedsCycleAndOnlyOfferedOnesAreRead) {
    EXPECT_EQ(PlayerSettings::nextGameSpeed(100), 90);
    EXPECT_EQ(PlayerSettings::nextGameSpeed(60), 100);
    EXPECT_EQ(PlayerSettings::nextGameSpeed(55), 100);
    engine::UserDefault store(dir_);
    PlayerSettings s(store);
    for (int stored : {75, 0, -20, 1000}) {
        // Written straight to the store, past the setter. The same settings object sees each new
        // value, so the speed is looked up at every call.
        store.setIntegerForKey("gameSpeed", stored);
        EXPECT_EQ(s.gameSpeed(), 100) << stored;
    }
    s.setGameSpeed(70);
    store.drain();  // the store is written off the frame
    // A second store on the same folder can know the value only from the file, which is why the
    // first one is drained before it opens.
    engine::UserDefault reread(dir_);
    EXPECT_EQ(PlayerSettings(reread).gameSpeed(), 70) << "kept across a start";
}

// The current speed decides which best is read and written: 100 uses the normal one, 80 the
// assisted one. A refused score leaves the date alone too.
TEST_F(Settings, AssistedRunsKeepTheirOwnBest) {
    engine::UserDefault store(dir_);
    PlayerSettings s(store);
    EXPECT_TRUE(s.recordScore(20, "2027-01-03"));
    s.setGameSpeed(80);
    EXPECT_EQ(s.bestScore(), 0) << "an assisted best starts from nothing";
    EXPECT_TRUE(s.recordScore(35, "2027-01-04"));
    EXPECT_FALSE(s.recordScore(35, "2027-01-05")) << "equal is no new best";
    EXPECT_EQ(s.bestScoreDate(), "2027-01-04");
    // Read by key, because bestScore() would give the assisted 35 at this speed.
    EXPECT_EQ(store.getIntegerForKey("highScore", 0), 20) << "the normal best stays";
    s.setGameSpeed(100);
    EXPECT_EQ(s.bestScore(), 20);
    EXPECT_EQ(s.bestScoreDate(), "2027-01-03");
}

// The day loses its leading zero, so "04" reads 4. Months outside 1 to 12, unpadded parts and
// trailing characters all give an empty string.
TEST(ReadableDate, NamesTheMonthAndRefusesWhatIsNoDate) {
    EXPECT_EQ(zelvor::readableDate("2027-01-04"), "4 Jan 2027");
    EXPECT_EQ(zelvor::readableDate("1999-12-31"), "31 Dec 1999");
    for (const char* bad : {"", "2027-13-01", "2027-00-10", "2027-1-4", "2027-01-04x", "tomorrow"})
        EXPECT_EQ(zelvor::readableDate(bad), "") << bad;
}

}  // namespace

// Spaces are cut at the ends but kept inside, unsupported characters are dropped one by one, and
// the result holds at most 20.
TEST(PlayerName, KeepsWhatABoardTakesTrimmedAndShort) {
    using zelvor::SettingsLayer;
    EXPECT_EQ(SettingsLayer::playerNameFrom("  Ann  "), "Ann");
    EXPECT_EQ(SettingsLayer::playerNameFrom("Bo<b>;DROP"), "BobDROP");
    EXPECT_EQ(SettingsLayer::playerNameFrom("   "), "");
    EXPECT_EQ(SettingsLayer::playerNameFrom("a-b_c d"), "a-b_c d");
    EXPECT_EQ(SettingsLayer::playerNameFrom(std::string(30, 'x')), std::string(20, 'x'));
    // The letter after J is two bytes in UTF-8, and both are dropped. The escape ends before "r",
    // which is no hex digit.
    EXPECT_EQ(SettingsLayer::playerNameFrom("J\xC3\xBCrgen"), "Jrgen") << "letters a board takes";
}
