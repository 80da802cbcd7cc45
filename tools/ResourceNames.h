#pragma once
// Every resource the game loads, with the size each image is drawn at (in points at 1x).
// The asset generator draws exactly these; the resource tests check the built tree against
// them, so a frame the game needs cannot silently go missing.

#include <array>
#include <string>
#include <string_view>

namespace resources {

// Image folders by window width. The 2x folder holds the same images at twice the pixels.
struct ImageFolder {
    std::string_view name;
    int scale;
};
inline constexpr std::array<ImageFolder, 3> kImageFolders{{
    {"ipad", 1},
    {"iphone5", 1},
    {"ipadhd", 2},
}};

// The editor lays its toolbar out in plain design points (its bar is 42 points
// high at every width), so its images stay at 1x in the 2x folder too.
inline constexpr bool drawnAtOneScale(std::string_view name) {
    return name.substr(0, 7) == "editor/";
}
inline constexpr int scaleOf(std::string_view name, const ImageFolder& folder) {
    return drawnAtOneScale(name) ? 1 : folder.scale;
}

struct ImageSize {
    std::string_view name;  // file path inside an image folder, or atlas frame name
    int width;              // points
    int height;             // points
};

// --- the sprite atlas -----------------------------------------------------
inline constexpr std::string_view kAtlasPlist = "allSkins.plist";
inline constexpr std::string_view kAtlasTexture = "allSkins.png";

inline constexpr std::array<std::string_view, 3> kLevelSkins{"skin1", "skin2", "skin3"};

// Frames every level skin has, named skin + suffix.
inline constexpr std::array<ImageSize, 13> kSkinFrames{{
    {"_groundline.png", 960, 20},  // hangs below its line, drawn at its own size
    {"_thorn.png", 32, 25},        // base centre at the middle of the bottom edge
    {"_thornBacking.png", 32, 25},
    {"_tramplin.png", 40, 20},  // stands on its bottom edge
    {"_tramplinBacking.png", 40, 32},
    {"_teleportIn.png", 84, 84},  // shown at scale 0.6, tinted
    {"_teleportInCenter.png", 34, 34},
    {"_teleportOut.png", 84, 84},
    {"_teleportOutCenter.png", 34, 34},
    {"_teleportParticle.png", 14, 14},
    {"_cube.png", 60, 60},                 // nine-slice: borders stay inside the outer thirds
    {"_wall.png", 40, 200},                // stretched vertically to the wall's height
    {"_backgroundTexture.png", 960, 512},  // tiles vertically
}};

// Frames shared by all level skins.
inline constexpr std::array<ImageSize, 2> kSharedFrames{{
    {"diamond2.png", 40, 34},  // HUD and shop icon
    {"diamond4.png", 44, 38},  // the collectable in levels
}};

inline std::string skinFrameName(std::string_view skin, std::string_view suffix) {
    return std::string(skin) + std::string(suffix);
}

// --- single images ----------------------------------------------------------
inline constexpr std::array<ImageSize, 38> kSingleImages{{
    {"splash_mivo.png", 480, 240},
    {"tale.png", 16, 16},
    {"menus/buttonPause.png", 48, 48},
    {"menus/buttonMenu.png", 84, 84},
    {"menus/btn_sound1.png", 84, 84},  // sound off
    {"menus/btn_sound2.png", 84, 84},  // sound on
    {"menus/buttonBkg2.png", 84, 84},  // skins button; the hero sits on its centre
    {"menus/buttonRateGame.png", 150, 72},
    {"menus/buttonRetry.png", 150, 72},
    {"menus/scoreBkg.png", 360, 320},
    {"menus/buttonSkinShopBkg.png", 120, 120},
    {"menus/buttonBack.png", 84, 84},
    {"menus/buttonResume.png", 84, 84},   // the pause menu's three
    {"menus/buttonRestart.png", 84, 84},  // (home is buttonMenu)
    {"menus/buttonSettings.png", 48, 48},
    {"menus/buttonYes.png", 150, 72},
    {"menus/buttonNo.png", 150, 72},
    {"menus/buttonOpenPage.png", 150, 72},
    {"menus/switchOn.png", 72, 40},
    {"menus/switchOff.png", 72, 40},
    {"menus/buttonValue.png", 112, 44},  // a pill the settings write a value on
    {"menus/settingsBkg.png", 560, 520},
    {"editor/iconEdit.png", 40, 40},
    {"editor/iconSave.png", 40, 40},
    {"editor/iconOpen.png", 40, 40},
    {"editor/iconNew.png", 40, 40},
    {"editor/iconPlay.png", 40, 40},
    {"editor/iconDiamond.png", 40, 40},
    {"editor/iconRect.png", 40, 40},
    {"editor/iconRect2.png", 40, 40},
    {"editor/iconTriangle.png", 40, 40},
    {"editor/iconJump.png", 40, 40},
    {"editor/iconTeleport.png", 40, 40},
    {"editor/iconMove.png", 40, 40},
    {"editor/iconScale.png", 40, 40},
    {"editor/iconDel.png", 40, 40},
    {"editor/whiteRect.png", 24, 24},  // nine-slice background of the name box
    {"editor/triangle.png", 20, 12},   // the block picker's pointer, tip up
}};

// The hero skins, 40 x 40 points. Discs roll, squares spin in the air.
struct HeroImage {
    std::string_view file;
    bool disc;
};
inline constexpr std::array<HeroImage, 17> kHeroImages{{
    {"hero1.png", false},
    {"hero2.png", false},
    {"hero3.png", false},
    {"hero4.png", false},
    {"hero5.png", false},
    {"hero6.png", false},
    {"hero7.png", false},
    {"hero8.png", false},
    {"hero9.png", false},
    {"hero10.png", true},
    {"hero11.png", true},
    {"hero12.png", true},
    {"hero13.png", false},
    {"hero14.png", true},
    {"hero15.png", false},
    {"hero16.png", false},
    {"hero17.png", true},
}};
inline constexpr int kHeroSize = 40;

// --- sounds and the font, at the resource root ------------------------------
inline constexpr std::string_view kJumpSound = "sounds/cartoon019.mp3";
inline constexpr std::string_view kButtonSound = "sounds/miniButton.wav";
inline constexpr std::string_view kNewBestSound = "sounds/newBest.wav";
inline constexpr std::string_view kBackgroundMusic = "sounds/mainBackground.mp3";
inline constexpr std::array<std::string_view, 4> kSounds{kJumpSound, kButtonSound, kNewBestSound,
                                                         kBackgroundMusic};
inline constexpr std::string_view kFont = "fonts/Square.ttf";

}  // namespace resources
