// The press-and-bounce button and its two-image toggle, driven through a real
// menu by touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "ui/CustomChoiseMenuItemImage.h"
#include "ui/CustomMenuItemImage.h"

using engine::Vec2;
using testing_support::EngineFixture;
using zelvor::CustomChoiseMenuItemImage;
using zelvor::CustomMenuItemImage;

namespace {

// Matched as a part of the recorded path, so a folder in front of it does not matter.
constexpr const char* kButtonSound = "sounds/miniButton.wav";
// At 60 frames a second 0.1 s is 6 frames, and 1.0 s is 60. The extra two let the action finish,
// so that the tests can compare final scales.
constexpr int kPressFrames = 8;    // 0.1 s and some slack
constexpr int kBounceFrames = 62;  // 1.0 s and some slack

}  // namespace

class Buttons : public EngineFixture {
  protected:
    // The order matters: the director is used only after boot(), and the search path is added
    // before any button loads its "menus/..." image. The sound list is emptied last, so that only
    // sounds from the test itself are counted.
    void SetUp() override {
        EngineFixture::SetUp();
        boot();
        director()->getFileUtils()->addSearchPath("ipad");
        zelvor::GameManager::shared();
        runScene(engine::Scene::create());
        audio().effects.clear();
    }

    // Puts the item in a menu on the running scene, centred at `at`.
    template <typename Item>
    Item* place(Item* item, Vec2 at = Vec2(480, 320)) {
        // The check does not stop the test, and the item is used right after it, so callers must
        // pass an image that exists.
        EXPECT_NE(item, nullptr);
        item->setPosition(at);
        auto* menu = engine::Menu::create(item);
        // With the menu at the origin the item's position is also its window position, so a touch
        // at the same `at` hits it.
        menu->setPosition(0, 0);
        director()->getRunningScene()->addChild(menu);
        return item;
    }

    int buttonSounds() {
        int n = 0;
        for (const auto& e : audio().effects)
            if (e.path.find(kButtonSound) != std::string::npos)
                ++n;
        return n;
    }

    // The tests compare textures by pointer. That works because the cache hands out the same
    // object each time it is asked for the same file.
    engine::Texture2D* texture(const std::string& file) {
        return director()->getTextureCache()->addImage(file);
    }
};

TEST_F(Buttons, TapShrinksWhilePressedThenBouncesBackAfterTheCallbackAndPlaysTheSound) {
    int calls = 0;
    // Starts at -1 so that a callback that was not called cannot pass for one that heard no sound.
    int soundsDuringCallback = -1;
    engine::Ref* sender = nullptr;
    auto* button = place(CustomMenuItemImage::create("menus/buttonPause.png", [&](engine::Ref* s) {
        ++calls;
        sender = s;
        soundsDuringCallback = buttonSounds();
    }));
    EXPECT_FLOAT_EQ(button->getKoefScale(), 1.0f);

    touchDown({480, 320});
    step(2);
    // Two frames into the press the scale is between 1 and 0.9, so it is animated and does not
    // jump.
    EXPECT_LT(button->getScale(), 1.0f);
    EXPECT_GT(button->getScale(), 0.9f);
    step(kPressFrames);
    EXPECT_FLOAT_EQ(button->getScale(), 0.9f);
    // Holding the button down is not enough: the callback and the sound wait for the release.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(buttonSounds(), 0);

    touchUp({480, 320});
    step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, button);
    // The sound follows the callback.
    EXPECT_EQ(soundsDuringCallback, 0);
    EXPECT_EQ(buttonSounds(), 1);
    // The bounce starts from an absolute 0.9, whatever the release had begun
    // (the engine may already have taken its first step).
    EXPECT_GE(button->getScale(), 0.9f);
    EXPECT_LT(button->getScale(), 0.95f);

    // The final scale alone would not show the overshoot, so the highest value along the way is
    // kept.
    float highest = 0;
    for (int i = 0; i < kBounceFrames; ++i) {
        step();
        highest = std::max(highest, button->getScale());
    }
    EXPECT_GT(highest, 1.0f) << "an elastic bounce overshoots its resting scale";
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
    EXPECT_EQ(calls, 1);
}

TEST_F(Buttons, SlidingOffReleasesWithoutCallbackOrSoundAndSlidingBackOnPressesAgain) {
    int calls = 0;
    auto* button =
        place(CustomMenuItemImage::create("menus/buttonPause.png", [&](engine::Ref*) { ++calls; }));

    touchDown({480, 320});
    step(kPressFrames);
    ASSERT_FLOAT_EQ(button->getScale(), 0.9f);

    touchMove({100, 100});
    step(kPressFrames);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);

    // Slightly off centre but still on the button, so it counts as pressed again without a new
    // touch.
    touchMove({482, 318});
    step(kPressFrames);
    EXPECT_FLOAT_EQ(button->getScale(), 0.9f);

    touchMove({100, 100});
    step(kPressFrames);
    touchUp({100, 100});
    step(kPressFrames);
    // Lifting the finger while it is off the button is no tap, although the button was pressed
    // twice on the way.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(buttonSounds(), 0);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);

    // Off and back on, then lift on it: that is a tap.
    touchDown({480, 320});
    // Two frames are shorter than the press animation, so each change of direction catches the
    // button halfway. The tap must count all the same.
    step(2);
    touchMove({100, 100});
    step(2);
    touchMove({480, 320});
    step(2);
    touchUp({480, 320});
    step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buttonSounds(), 1);
}

TEST_F(Buttons, LargerRestingScalePressesRelativeToItAndSettlesBackOnIt) {
    auto* button = place(CustomMenuItemImage::create("menus/buttonRetry.png", [](engine::Ref*) {}));
    button->setScale(1.18f);
    // setKoefScale() sets only the scale to return to, so the current one has to be set separately
    // to match.
    button->setKoefScale(1.18f);

    touchDown({480, 320});
    step(kPressFrames);
    // The press goes to 0.9 of the resting scale: 1.18 * 0.9 = 1.062. It is multiplied as a double
    // and then narrowed, because the same product in float could differ in its last digit.
    EXPECT_FLOAT_EQ(button->getScale(), static_cast<float>(1.18f * 0.9));

    touchUp({480, 320});
    step();
    // From an absolute 0.9, not from the pressed 1.062.
    EXPECT_GE(button->getScale(), 0.9f);
    EXPECT_LT(button->getScale(), 0.95f);
    step(kBounceFrames);
    // The bounce ends on the button's own resting scale and not on 1.
    EXPECT_FLOAT_EQ(button->getScale(), 1.18f);
}

TEST_F(Buttons, SettingTheRestingScaleLeavesTheCurrentScale) {
    auto* button = place(CustomMenuItemImage::create("menus/buttonBack.png", [](engine::Ref*) {}));
    // Deliberately different from the resting scale, so that the check below shows setKoefScale()
    // does not touch it.
    button->setScale(0.8f);
    button->setKoefScale(1.0f);
    EXPECT_FLOAT_EQ(button->getScale(), 0.8f);
    // A tap brings it to its resting scale, not back to 0.8.
    tap({480, 320});
    step(kBounceFrames);
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
}

TEST_F(Buttons, APressDuringTheBounceDoesNotCutTheBounceShort) {
    auto* button = place(CustomMenuItemImage::create("menus/buttonPause.png", [](engine::Ref*) {}));
    tap({480, 320});
    // Only five frames into a bounce that lasts about 60, so it is still running when the next
    // press comes.
    step(5);
    touchDown({480, 320});
    step();
    // The press runs beside the bounce instead of replacing it.
    EXPECT_NE(button->getActionByTag(CustomMenuItemImage::kPressActionTag), nullptr);
    // The bounce and the press. One action would mean that the press had replaced the bounce.
    EXPECT_EQ(button->getNumberOfRunningActions(), 2u);
    touchUp({480, 320});
    step(kBounceFrames);
    // However the two actions overlapped, the button must end on its resting scale and not stay
    // shrunk.
    EXPECT_FLOAT_EQ(button->getScale(), 1.0f);
}

TEST_F(Buttons, MissingImageGivesNoButton) {
    // create() answers a missing image with null, so callers have to check the result before they
    // use it.
    EXPECT_EQ(CustomMenuItemImage::create("menus/noSuchButton.png", [](engine::Ref*) {}), nullptr);
    EXPECT_EQ(CustomChoiseMenuItemImage::create("menus/noSuchButton.png", "menus/btn_sound1.png",
                                                [](engine::Ref*) {}),
              nullptr);
}

TEST_F(Buttons, ToggleShowsItsStateOnlyWhenAskedTo) {
    // The first image stands for the active state, which is also the state a new toggle starts in.
    auto* toggle = place(CustomChoiseMenuItemImage::create(
        "menus/btn_sound2.png", "menus/btn_sound1.png", [](engine::Ref*) {}));
    EXPECT_TRUE(toggle->getIsActive());
    EXPECT_EQ(toggle->getNormalImage()->getTexture(), texture("menus/btn_sound2.png"));

    // This changes only the flag. The picture follows when changeImage() is called, so code that
    // restores a state has to call both, in this order.
    toggle->setIsActive(false);
    EXPECT_EQ(toggle->getNormalImage()->getTexture(), texture("menus/btn_sound2.png"));
    toggle->changeImage();
    EXPECT_EQ(toggle->getNormalImage()->getTexture(), texture("menus/btn_sound1.png"));
}

TEST_F(Buttons, ToggleFlipsBeforeTheCallbackSoTheCallbackSeesTheNewState) {
    std::vector<bool> seen;
    std::vector<engine::Texture2D*> shown;
    CustomChoiseMenuItemImage* toggle = nullptr;
    toggle = place(CustomChoiseMenuItemImage::create(
        "menus/btn_sound2.png", "menus/btn_sound1.png", [&](engine::Ref* sender) {
            auto* t = static_cast<CustomChoiseMenuItemImage*>(sender);
            // Recorded inside the callback, because checking after the tap could not tell whether
            // the flip came before or after it.
            seen.push_back(t->getIsActive());
            shown.push_back(t->getNormalImage()->getTexture());
        }));

    tap({480, 320});
    tap({480, 320});
    ASSERT_EQ(seen.size(), 2u);
    // The toggle starts active, so the first tap turns it off and the second turns it on again.
    EXPECT_FALSE(seen[0]);
    EXPECT_EQ(shown[0], texture("menus/btn_sound1.png"));
    EXPECT_TRUE(seen[1]);
    EXPECT_EQ(shown[1], texture("menus/btn_sound2.png"));
    EXPECT_TRUE(toggle->getIsActive());
    // It is still a button: pressed and bounced like one, with the sound.
    EXPECT_EQ(buttonSounds(), 2);
    step(kBounceFrames);
    EXPECT_FLOAT_EQ(toggle->getScale(), 1.0f);
}
