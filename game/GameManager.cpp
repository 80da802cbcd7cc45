/*
 * Holds the state that the play and editor scenes share, and the operations that reach across
 * them. shared() builds the single instance, whose init() loads the skin list and block library,
 * starts the audio and then hooks up reports of failed saves. The skin list comes from a writable
 * copy with the shipped list behind it; the library starts as the shipped one until
 * useSavedLibrary() swaps in the editor's copy. Saving a block gathers the live elements into a
 * record, puts it into the library and writes the whole library out. Layers are registered through
 * setters, and calls meant for an absent layer do nothing.
 */
#include "game/GameManager.h"
#include "game/PlayerSettings.h"

#include <cstdio>
#include <vector>

#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "elements/BaseElementNode.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/director/Director.h"
#include "engine/scene/Notice.h"
#include "engine/scene/Scene.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"

namespace zelvor {

const char* const GameManager::kBuildRatePageUrl = ZELVOR_RATE_PAGE_URL;

namespace {

// The Resource names are looked up among the shipped resources; the Copy names are joined to the
// writable folder. Keep the two apart, since the copies are rewritten and the resources are not.
constexpr const char* kSkinsResource = "plists/zelvor_skins.plist";
constexpr const char* kSkinsCopy = "zelvor_skins.plist";
constexpr const char* kLibraryResource = "plists/zelvor_levelDict.plist";
constexpr const char* kLibraryCopy = "zelvor_levelDict.plist";
// Matched against the "name" of entries in the skin list, both as the default for the stored
// choice and as the fallback when that choice is not in the list.
constexpr const char* kDefaultSkin = "hero1";
constexpr const char* kSoundJump = "sounds/cartoon019.mp3";
constexpr const char* kSoundButton = "sounds/miniButton.wav";
constexpr const char* kSoundNewBest = "sounds/newBest.wav";
constexpr const char* kMusic = "sounds/mainBackground.mp3";

// Holds the manager's first reference from shared() until purge() releases it.
GameManager* gInstance = nullptr;

// A resource property list, or an empty dictionary (with one log line) when
// the resource is missing or unreadable. `ok` tells which.
engine::Dictionary* readResourcePlist(const std::string& name, bool* ok) {
    engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    const std::string path = files->fullPathForFilename(name);
    if (path.empty()) {
        engine::log(engine::LogPriority::Warn, "game",
                    name + ": resource not found; using an empty one");
        *ok = false;
        return engine::Dictionary::create();
    }
    return engine::readPlistFile(path, ok);
}

constexpr float kNoticeSeconds = 3.0f;

std::string formatCoordinate(float v) {
    char text[64];
    // Rounds to a whole number with no decimals, so 12.6 is saved as "13" and positions lose their
    // fraction when a block is stored.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
    return text;
}

// A layer or the hero is only acted on while it belongs to the running scene:
// an entry left over from a replaced scene must not be touched.
template <typename T>
T* ifRunning(T* node) {
    return node && node->isRunning() ? node : nullptr;
}

}  // namespace

GameManager* GameManager::shared() {
    if (!gInstance) {
        gInstance = new GameManager();
        // The pointer is set before init() runs, so code reached from init() that asks for the
        // manager gets this one instead of building a second.
        gInstance->init();
    }
    return gInstance;
}

// Gives null before the first shared() and after purge(), so a caller can look for the manager
// without setting off its file reads and music.
GameManager* GameManager::existing() {
    return gInstance;
}

void GameManager::purge() {
    if (!gInstance)
        return;
    GameManager* old = gInstance;
    // Cleared before the release, so that anything the teardown sets off finds no manager through
    // existing() rather than one being destroyed.
    gInstance = nullptr;
    old->release();
}

bool GameManager::init() {
    // The node base stays as constructed: the manager is never placed in a scene.
    heroNode = nullptr;
    levelLayer = nullptr;
    interfaceLayer = nullptr;
    playLevelLayer = nullptr;
    playInterfaceLayer = nullptr;

    // The guide, drag and platform methods use these arrays without a null test, so they have to
    // exist before any of those methods is called.
    setElements(engine::Array::create());
    setTestElements(engine::Array::create());
    setMoveElementsAr(engine::Array::create());
    currentEditorMode = kKindDiamond;
    setCurrentLevelName(nullptr);
    countTry = 0;

    engine::Director* director = engine::Director::getInstance();
    director->getSpriteFrameCache()->addSpriteFramesWithFile("allSkins.plist", "allSkins.png");

    setSkin("skin1");

    loadSkins();
    loadLibrary();

    engine::AudioEngine* audio = director->getAudioEngine();
    audio->preloadEffect(kSoundJump);
    audio->preloadEffect(kSoundButton);
    audio->playBackgroundMusic(kMusic, true);

    // Going through the setter puts the stored choice into the field, writes it back and sets both
    // volumes at once. With nothing stored, sounds start on.
    setEnabledSounds(director->getUserDefault()->getBoolForKey("enabledSounds", true));
    applyGameSpeed();

    // Diamonds, scores and choices go through the store: from here on its
    // failures reach the player (the start's own write happens under the splash).
    director->getUserDefault()->setWriteFailureHandler([](engine::WriteFailure why) {
        // Looks the manager up at the time of the failure instead of capturing it, so a failure
        // reported after purge() is dropped and no dead pointer is used.
        if (gInstance)
            gInstance->noticeSaveFailed(why);
    });

    // A host without the method simply shows no ad.
    director->getHostBridge()->callStaticVoidMethod("showAd", "()V");
    return true;
}

// Makes the writable copy if there is none, reads it, and goes back to the shipped list when the
// copy is unusable. Every way out hands a list to setSkinsDict(); in read-only mode that happens
// without writing or moving a file.
void GameManager::loadSkins() {
    engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    const std::string path = files->getWritablePath() + kSkinsCopy;
    // Another game holds the folder: read what is there, write and move nothing.
    const bool readOnly = files->isWritableReadOnly();

    // First start: the player's list begins as the shipped one.
    if (!files->isFileExist(path)) {
        bool ok = false;
        engine::Dictionary* shipped = readResourcePlist(kSkinsResource, &ok);
        // Nothing worth copying: keep no copy, so the next start tries again.
        if (!ok || readOnly) {
            setSkinsDict(shipped);
            return;
        }
        // If this write fails, the shipped list serves from memory for this run. If it succeeds,
        // control falls through and reads the new copy back, so a first start takes the same path
        // as later ones.
        if (!engine::writeWritablePlist(shipped, *files, kSkinsCopy, nullptr,
                                        engine::kMaxStoreBytes)) {
            setSkinsDict(shipped);
            return;
        }
    }

    bool ok = false;
    engine::Dictionary* copy = engine::readPlistFile(path, &ok, engine::kMaxStoreBytes);
    // A file that parses but has no "skins" array counts as damaged too, because every skin lookup
    // goes through that array and would find nothing.
    if (ok && copy->arrayForKey("skins")) {
        setSkinsDict(copy);
        return;
    }

    bool shippedOk = false;
    if (readOnly) {
        setSkinsDict(readResourcePlist(kSkinsResource, &shippedOk));
        return;
    }
    // The copy is damaged: keep it aside for whoever wants to look at it and
    // start again from the shipped list, so the shop keeps working.
    const std::string aside = engine::moveAside(path);
    engine::log(engine::LogPriority::Warn, "game",
                path + ": damaged skin list, kept as " +
                    (aside.empty() ? "(could not move)" : aside) +
                    "; purchases in it could not be recovered");
    engine::Dictionary* shipped = readResourcePlist(kSkinsResource, &shippedOk);
    // With no readable shipped list nothing is written. Once the damaged file has been moved away,
    // the next start finds no copy and tries the resource again.
    if (shippedOk)
        engine::writeWritablePlist(shipped, *files, kSkinsCopy, nullptr, engine::kMaxStoreBytes);
    setSkinsDict(shipped);
}

void GameManager::loadLibrary() {
    // Every start uses the shipped library; the editor's writable copy is
    // never read back.
    bool ok = false;
    engine::Dictionary* library = readResourcePlist(kLibraryResource, &ok);
    std::string why;
    // An empty dictionary passes this test, so a missing resource goes on to setDataDict() as an
    // empty library and is logged just once, by readResourcePlist().
    if (!isLibraryWithinLimits(library, why)) {
        engine::log(engine::LogPriority::Warn, "game",
                    std::string(kLibraryResource) + ": " + why + "; using an empty one");
        library = engine::Dictionary::create();
    }
    setDataDict(library);
}

// Checks the number of blocks first, then the number of elements in each block, and stops at the
// first excess. Both limits are inclusive. A null library or one without "blocks" passes, as there
// is nothing to count. `why` is written only on a refusal, which useSavedLibrary() relies on when
// it decides whether to log.
bool GameManager::isLibraryWithinLimits(const engine::Dictionary* library, std::string& why) {
    const engine::Array* blocks = library ? library->arrayForKey("blocks") : nullptr;
    if (!blocks)
        return true;
    if (blocks->count() > kMaxLibraryBlocks) {
        why = std::to_string(blocks->count()) + " blocks, more than " +
              std::to_string(kMaxLibraryBlocks);
        return false;
    }
    for (const auto& item : *blocks) {
        const auto* block = dynamic_cast<const engine::Dictionary*>(item.get());
        // Entries that are not dictionaries, or that have no element list, are passed over rather
        // than refused: this test is about size, not form.
        const engine::Array* elements = block ? block->arrayForKey("elements") : nullptr;
        if (elements && elements->count() > kMaxBlockElements) {
            const engine::String* name = block->stringForKey("name");
            // The name comes from the file and may be of any length, so the log line takes at most
            // its first 64 bytes.
            why = "block " + (name ? "\"" + name->getString().substr(0, 64) + "\"" : "(unnamed)") +
                  " has " + std::to_string(elements->count()) + " elements, more than " +
                  std::to_string(kMaxBlockElements);
            return false;
        }
    }
    return true;
}

// --- saves that fail -------------------------------------------------------

std::string GameManager::saveFailureText(engine::WriteFailure why) {
    switch (why) {
        case engine::WriteFailure::DiskFull:
            return "Can't save: disk full";
        case engine::WriteFailure::NotWritable:
            return "Can't save: disk is read-only";
        case engine::WriteFailure::FolderInUse:
            return "Can't save: game already open";
        // Named one by one instead of under a default, so a compiler can warn here when a new kind
        // of failure has no text.
        case engine::WriteFailure::None:
        case engine::WriteFailure::Other:
            break;
    }
    return "Can't save";
}

void GameManager::noticeSaveFailed(engine::WriteFailure why) {
    // Once a notice has been shown, later failures end here, so a disk that stays full does not
    // bring up a message at every save.
    if (saveNoticeShown)
        return;
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = director ? director->getRunningScene() : nullptr;
    // Nothing on screen yet (the first start's copy): the next failure tells.
    if (!scene)
        return;
    saveNoticeShown = true;
    const engine::Size win = director->getWinSize();
    engine::Notice::show(scene, saveFailureText(why),
                         engine::Vec2(0.5f * win.width, win.height - 120 * k()),
                         engine::Color3B::WHITE, kNoticeSeconds);
}

// True means the editor's copy has become the current library. It must parse, have a "blocks"
// array and keep to the size limits; in every other case dataDict stays as it was, and an unusable
// file is moved aside if the folder may be written.
bool GameManager::useSavedLibrary() {
    engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    const std::string path = files->getWritablePath() + kLibraryCopy;
    if (!files->isFileExist(path))
        return false;
    bool ok = false;
    engine::Dictionary* copy = engine::readPlistFile(path, &ok);
    std::string why;
    if (ok && copy->arrayForKey("blocks") && isLibraryWithinLimits(copy, why)) {
        setDataDict(copy);
        return true;
    }
    // The size check runs last in the condition above, so there is text here only when the file
    // was readable and had blocks but was too big.
    if (!why.empty())
        engine::log(engine::LogPriority::Warn, "game", path + ": " + why);
    // Another game holds the folder: its file is not ours to move.
    if (files->isWritableReadOnly())
        return false;
    // Saving over it would lose what it held: keep it for whoever can mend it.
    const std::string aside = engine::moveAside(path);
    engine::log(engine::LogPriority::Warn, "game",
                path + ": damaged block library, kept as " +
                    (aside.empty() ? "(could not move)" : aside) +
                    "; the editor starts from the shipped library");
    return false;
}

// --- registry --------------------------------------------------------------

HeroNode* GameManager::getHeroNode() const {
    return heroNode.get();
}
void GameManager::setHeroNode(HeroNode* hero) {
    heroNode = hero;
}
LevelLayer* GameManager::getLevelLayer() const {
    return levelLayer.get();
}
void GameManager::setLevelLayer(LevelLayer* layer) {
    levelLayer = layer;
}
InterfaceLayer* GameManager::getInterfaceLayer() const {
    return interfaceLayer.get();
}
void GameManager::setInterfaceLayer(InterfaceLayer* layer) {
    interfaceLayer = layer;
}
PlayLevelLayer* GameManager::getPlayLevelLayer() const {
    return playLevelLayer.get();
}
void GameManager::setPlayLevelLayer(PlayLevelLayer* layer) {
    playLevelLayer = layer;
}
PlayInterfaceLayer* GameManager::getPlayInterfaceLayer() const {
    return playInterfaceLayer.get();
}
void GameManager::setPlayInterfaceLayer(PlayInterfaceLayer* layer) {
    playInterfaceLayer = layer;
}

// --- editor guides and group drag ------------------------------------------

void GameManager::addTestElements() {
    if (LevelLayer* canvas = getLevelLayer())
        canvas->addGuides(*testElements);
}

void GameManager::delTestElements() {
    // Copy first: removing a guide may release the last other reference.
    std::vector<engine::RefPtr<engine::Ref>> guides(testElements->begin(), testElements->end());
    for (const auto& guide : guides) {
        // The array holds general objects, and only nodes have a parent to be taken from; anything
        // else just leaves with the array.
        if (auto* node = dynamic_cast<engine::Node*>(guide.get()))
            node->removeFromParent();
    }
    testElements->removeAllObjects();
}

void GameManager::moveAllTo(float fromY, float dy) {
    // The set is chosen once per drag, on its first move.
    if (moveElementsAr->empty()) {
        for (const auto& item : *elements) {
            auto* node = dynamic_cast<engine::Node*>(item.get());
            // Strictly above the line: with fromY at 200, an element at 200 stays and one at 201
            // moves. Later moves shift the same set, even when an element has since crossed the
            // line. If nothing is above it, the set stays empty and the next move searches again.
            if (node && node->getPositionY() > fromY)
                moveElementsAr->addObject(node);
        }
    }
    for (const auto& item : *moveElementsAr) {
        if (auto* node = dynamic_cast<engine::Node*>(item.get()))
            node->setPositionY(node->getPositionY() + dy);
    }
}

// Ends a drag by snapping each moved element to the nearest grid row.
void GameManager::stopMoveAll() {
    const float grid = 20 * k();
    for (const auto& item : *moveElementsAr) {
        auto* node = dynamic_cast<engine::Node*>(item.get());
        if (!node)
            continue;
        const int y = trunc(node->getPositionY());
        // Adding a half before cutting the fraction rounds a positive height to the nearest row.
        // With k() at 1 the grid is 20: 47 gives 2.85, so row 2 and y 40, while 50 gives exactly
        // 3, so y 60.
        const int n = trunc(static_cast<float>(y) / grid + 0.5f);
        node->setPositionY(static_cast<float>(trunc(n * grid)));
    }
    // moveAllTo() takes an empty set as the start of a new drag. Without this clearing, the next
    // drag would move the old elements whatever its fromY.
    moveElementsAr->removeAllObjects();
}

// --- end of a run -------------------------------------------------------------

void GameManager::shake() {
    if (PlayLevelLayer* level = ifRunning(getPlayLevelLayer()))
        level->shake();
}

void GameManager::showGameOver() {
    if (PlayInterfaceLayer* hud = ifRunning(getPlayInterfaceLayer()))
        hud->showGameOver();
}

// --- sound ------------------------------------------------------------------

void GameManager::playSoundJump() {
    engine::Director::getInstance()->getAudioEngine()->playEffect(kSoundJump, false, 1.0f, 0.0f,
                                                                  1.0f);
}

void GameManager::playSoundNewBest() {
    engine::Director::getInstance()->getAudioEngine()->playEffect(kSoundNewBest, false, 1.0f, 0.0f,
                                                                  1.0f);
}

void GameManager::playSoundButton() {
    engine::Director::getInstance()->getAudioEngine()->playEffect(kSoundButton, false, 1.0f, 0.0f,
                                                                  1.0f);
}

void GameManager::setEnabledSounds(bool on) {
    // Must be set before applyVolumes() below, which reads the field and not the stored setting.
    enabledSounds = on;
    engine::Director* director = engine::Director::getInstance();
    engine::UserDefault* settings = director->getUserDefault();
    settings->setBoolForKey("enabledSounds", on);
    settings->flush();
    applyVolumes();
}

void GameManager::applyGameSpeed() {
    engine::Director* director = engine::Director::getInstance();
    // Turns the player's speed into a factor where 1.0 is normal. The cast keeps the fraction even
    // if both values are whole numbers: 3 over 2 gives 1.5, not 1.
    director->setGameSpeed(PlayerSettings(*director->getUserDefault()).gameSpeed() /
                           static_cast<double>(kNormalSpeed));
}

// Reads the player's settings afresh at each call, so it has to be called again after one of them
// changes. Only volumes are touched: the music is neither started nor stopped here, and unmuting
// needs no restart.
void GameManager::applyVolumes() {
    engine::Director* director = engine::Director::getInstance();
    // The sound switch silences both; the settings can silence either alone.
    const PlayerSettings chosen(*director->getUserDefault());
    director->getAudioEngine()->setBackgroundMusicVolume(enabledSounds && chosen.musicOn() ? 1.0f
                                                                                           : 0.0f);
    director->getAudioEngine()->setEffectsVolume(enabledSounds && chosen.effectsOn() ? 1.0f : 0.0f);
}

// --- skins ------------------------------------------------------------------

uint8_t GameManager::getOpacityBkg() const {
    // Goes by skinName, not by the "currentSkin" setting that currentSkinEntry() reads. The scale
    // is 0 to 255, so 100 is about 39 percent; a name not listed here gives a fully opaque
    // background.
    if (skinName == "skin1")
        return 100;
    if (skinName == "skin2")
        return 30;
    if (skinName == "skin3")
        return 150;
    return 255;
}

// Tries the stored choice, then the default skin, then the first entry, so a choice that has gone
// from the list still yields a skin. The result is null when the list is empty or missing, or when
// its first entry is not a dictionary; callers must test for that.
engine::Dictionary* GameManager::currentSkinEntry() const {
    engine::Dictionary* skins = getSkinsDict();
    const std::string chosen = engine::Director::getInstance()->getUserDefault()->getStringForKey(
        "currentSkin", kDefaultSkin);
    if (engine::Dictionary* entry = getObjectForTypeAndName(skins, "skins", chosen))
        return entry;
    if (engine::Dictionary* entry = getObjectForTypeAndName(skins, "skins", kDefaultSkin))
        return entry;
    return dynamic_cast<engine::Dictionary*>(getObjectForTypeAndIndex(skins, "skins", 0));
}

std::string GameManager::getCurrentSkinFilename() const {
    engine::Dictionary* entry = currentSkinEntry();
    const engine::String* filename = entry ? entry->stringForKey("filename") : nullptr;
    if (!filename)
        return {};
    const std::string& name = filename->getString();
    // An empty name is handed back as it is, without a warning. Callers already have to expect an
    // empty result, since a missing entry or file name gives one too.
    if (name.empty() || engine::FileUtils::isSafeRelativeName(name))
        return name;

    // The writable skin list can be edited by anyone: a file name names a
    // resource and never leaves the resource folders.
    engine::log(engine::LogPriority::Warn, "game",
                "skin image \"" + name + "\" is not a resource name; using the default skin's");
    engine::Dictionary* skins = getSkinsDict();
    engine::Dictionary* fallback = getObjectForTypeAndName(skins, "skins", kDefaultSkin);
    if (!fallback)
        fallback = dynamic_cast<engine::Dictionary*>(getObjectForTypeAndIndex(skins, "skins", 0));
    const engine::String* other = fallback ? fallback->stringForKey("filename") : nullptr;
    // The fallback entry comes from the same editable list, so its file name has to pass the same
    // test before it is used.
    if (other && engine::FileUtils::isSafeRelativeName(other->getString()))
        return other->getString();
    return {};
}

std::string GameManager::getCurrentSkinType() const {
    engine::Dictionary* entry = currentSkinEntry();
    const engine::String* type = entry ? entry->stringForKey("type") : nullptr;
    return type ? type->getString() : std::string();
}

// --- block library and skin list -------------------------------------------------

engine::Array* GameManager::getObjectForType(engine::Dictionary* dict, const std::string& key) {
    return dict ? dict->arrayForKey(key) : nullptr;
}

engine::Ref* GameManager::getObjectForTypeAndIndex(engine::Dictionary* dict, const std::string& key,
                                                   int index) {
    engine::Array* array = getObjectForType(dict, key);
    // Valid indexes run from 0 to count - 1: with three entries, 2 gives the last one and 3 or -1
    // gives null.
    if (!array || index < 0 || static_cast<size_t>(index) >= array->count())
        return nullptr;
    return array->getObjectAtIndex(static_cast<size_t>(index));
}

engine::Dictionary* GameManager::getObjectForTypeAndName(engine::Dictionary* dict,
                                                         const std::string& key,
                                                         const std::string& name) {
    engine::Array* array = getObjectForType(dict, key);
    if (!array)
        return nullptr;
    // Names must match exactly, and the first match wins. If two blocks share a name, opening or
    // saving by that name reaches the earlier one.
    for (const auto& item : *array) {
        auto* entry = dynamic_cast<engine::Dictionary*>(item.get());
        if (!entry)
            continue;
        const engine::String* entryName = entry->stringForKey("name");
        if (entryName && entryName->getString() == name)
            return entry;
    }
    return nullptr;
}

void GameManager::openBlock(const engine::String* name) {
    LevelLayer* canvas = getLevelLayer();
    InterfaceLayer* toolbar = getInterfaceLayer();
    // All three are needed, so that toolbar, canvas and current level name change together or not
    // at all.
    if (!name || !canvas || !toolbar)
        return;
    // Take the text first: the name may be the current level name itself.
    engine::String* opened = engine::String::create(name->getString());
    toolbar->setNameBlock(opened->getString());
    canvas->openBlock(opened);
    setCurrentLevelName(opened);
}

engine::Array* GameManager::elementRecords() const {
    engine::Array* saved = engine::Array::create();
    if (!elements)
        return saved;
    for (const auto& item : *elements) {
        auto* element = dynamic_cast<BaseElementNode*>(item.get());
        // Entries of other types are left out, so the number of records can be smaller than the
        // number of elements. saveBlock() applies its limit to the records.
        if (!element)
            continue;
        const engine::Vec2 p1 = element->getP1();
        const engine::Vec2 p2 = element->getP2();
        engine::Dictionary* record = engine::Dictionary::create();
        record->setString(formatCoordinate(p1.x), "x1");
        record->setString(formatCoordinate(p1.y), "y1");
        record->setString(formatCoordinate(p2.x), "x2");
        record->setString(formatCoordinate(p2.y), "y2");
        record->setString(element->getName(), "name");
        saved->addObject(record);
    }
    return saved;
}

// Describes the block as it stands in the editor, without touching the library. The lowest
// platform decides "downType" and the highest "upType"; with no platform on the canvas both become
// "unknown".
engine::Dictionary* GameManager::blockRecord(const std::string& name) const {
    engine::Dictionary* block = engine::Dictionary::create();
    block->setString(name, "name");
    block->setObject(elementRecords(), "elements");
    block->setObject(getTypeBorderBlock(getMinElement()), "downType");
    block->setObject(getTypeBorderBlock(getMaxElement()), "upType");
    return block;
}

// Builds the record and tests both limits before it changes dataDict, so a refused block leaves
// the library as it was. The result is that of the file write, by which time the library in memory
// already holds the block.
bool GameManager::saveBlock(const std::string& name) {
    if (name.empty())
        return false;

    engine::Dictionary* record = blockRecord(name);
    engine::Array* saved = record->arrayForKey("elements");

    // Never write a library the next start would refuse as damaged.
    engine::Dictionary* existing = getObjectForTypeAndName(getDataDict(), "blocks", name);
    const engine::Array* list = getObjectForType(getDataDict(), "blocks");
    std::string refusal;
    // The two tests treat equality differently. If both limits were 10, a block with 10 elements
    // would pass, as they are already counted, but a library with 10 blocks would refuse a new
    // one, which would be the eleventh. Saving an existing block again adds none, so a full
    // library still accepts it.
    if (saved->count() > kMaxBlockElements)
        refusal = std::to_string(saved->count()) + " elements, more than " +
                  std::to_string(kMaxBlockElements) + " in a block";
    else if (!existing && list && list->count() >= kMaxLibraryBlocks)
        refusal = "the library already holds " + std::to_string(kMaxLibraryBlocks) + " blocks";
    if (!refusal.empty()) {
        engine::log(engine::LogPriority::Warn, "game",
                    "block \"" + name.substr(0, 64) + "\" not saved: " + refusal);
        return false;
    }

    // Only the three computed values are replaced, so anything else stored in the entry survives.
    // The new record itself is not added, which would leave two blocks with the same name.
    if (engine::Dictionary* block = existing) {
        // Saved again: same place in the library, same name.
        for (const char* key : {"elements", "downType", "upType"})
            block->setObject(record->objectForKey(key), key);
    } else {
        if (!dataDict)
            setDataDict(engine::Dictionary::create());
        engine::Array* blocks = getObjectForType(getDataDict(), "blocks");
        // A library without blocks gets its list with the first saved block.
        if (!blocks) {
            blocks = engine::Array::create();
            dataDict->setObject(blocks, "blocks");
        }
        blocks->addObject(record);
    }

    return saveDataDict();
}

// Tells which side a platform leans on, from its left and right edges in whole units. With k() at
// 1, x 40.9 is cut to 40 and gives "left"; x 500 with width 420 ends at 920 and gives "right"; x
// 300 with width 200 reaches neither and gives "error". The left edge is tested first, so a
// platform spanning the full width is "left".
engine::String* GameManager::getTypeBorderBlock(BaseElementNode* element) const {
    if (!element)
        return engine::String::create("unknown");
    const int x = trunc(element->getPositionX());
    const int r = trunc(element->getPositionX() + element->getContentSize().width);
    // The left band is not scaled: 40 on every screen.
    if (x <= 40)
        return engine::String::create("left");
    if (static_cast<float>(r) >= 920 * k())
        return engine::String::create("right");
    return engine::String::create("error");
}

namespace {
// Only ground lines and boxes count as the platforms a block leans with.
BaseElementNode* asPlatform(engine::Ref* item) {
    auto* element = dynamic_cast<BaseElementNode*>(item);
    if (!element)
        return nullptr;
    const std::string& kind = element->getName();
    return kind == "rect" || kind == "line" ? element : nullptr;
}

// Treats the node's position as its lower edge. Both searches below compare these top edges, so a
// box from 0 to 100 counts as higher than a line from 50 to 60.
float topOf(const BaseElementNode* element) {
    return element->getPositionY() + element->getContentSize().height;
}
}  // namespace

// Finds the platform whose top edge is lowest, or null when the canvas has no platform;
// getTypeBorderBlock() accepts that null.
BaseElementNode* GameManager::getMinElement() const {
    BaseElementNode* lowest = nullptr;
    for (const auto& item : *elements) {
        BaseElementNode* element = asPlatform(item.get());
        // Strictly lower only: on a tie the earlier element stays.
        if (element && (!lowest || topOf(element) < topOf(lowest)))
            lowest = element;
    }
    return lowest;
}

// The counterpart for the highest top edge, with the same rule for ties. A block with a single
// platform gets that one from both searches, so its two border types are equal.
BaseElementNode* GameManager::getMaxElement() const {
    BaseElementNode* highest = nullptr;
    for (const auto& item : *elements) {
        BaseElementNode* element = asPlatform(item.get());
        if (element && (!highest || topOf(element) > topOf(highest)))
            highest = element;
    }
    return highest;
}

namespace {
// Reports the outcome by reason alone: None stands for success, and callers test for that instead
// of a separate flag.
engine::WriteFailure writeWritableCopy(const engine::Dictionary* dict, const char* name,
                                       size_t limit) {
    const engine::FileUtils* files = engine::Director::getInstance()->getFileUtils();
    engine::WriteFailure why = engine::WriteFailure::None;
    engine::writeWritablePlist(dict, *files, name, &why, limit);
    return why;
}
}  // namespace

bool GameManager::saveDataDict() {
    // With no library this returns before lastSaveFailure is set, so that field still tells of the
    // last write that was tried.
    if (!dataDict)
        return false;
    // The editor tells its designer itself (saveBlock's result).
    lastSaveFailure = writeWritableCopy(dataDict.get(), kLibraryCopy, engine::kMaxLibraryBytes);
    return lastSaveFailure == engine::WriteFailure::None;
}

bool GameManager::saveSkinsDict() {
    if (!skinsDict)
        return false;
    // Uses the same byte limit that loadSkins() gives the reader, so the list is written and read
    // back under one rule. Change both together.
    lastSaveFailure = writeWritableCopy(skinsDict.get(), kSkinsCopy, engine::kMaxStoreBytes);
    // Unlike saveDataDict(), this tells the player itself, through the notice that is shown at
    // most once; the caller still gets the result.
    if (lastSaveFailure != engine::WriteFailure::None)
        noticeSaveFailed(lastSaveFailure);
    return lastSaveFailure == engine::WriteFailure::None;
}

}  // namespace zelvor
