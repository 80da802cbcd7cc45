#pragma once
// The one object through which the parts of the game find each other and the
// shared data: the registry of live layers and the hero, the element arrays,
// the block library and skin list, and small shared services.

#include <cstdint>
#include <string>

#include "elements/ElementKinds.h"
#include "engine/core/Math.h"
#include "engine/core/RefPtr.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Value.h"
#include "engine/scene/Node.h"

namespace zelvor {

class BaseElementNode;
class HeroNode;
class InterfaceLayer;
class LevelLayer;
class PlayInterfaceLayer;
class PlayLevelLayer;
class GameObserver;
class BlockVerifier;
class OnlineClient;

class GameManager : public engine::Node {
  public:
    // The single instance, created on the first call.
    static GameManager* shared();
    // The instance if something has made it, else null (never builds it).
    static GameManager* existing();
    // Does nothing: the instance lives until the process ends.
    void destroy() {}
    // Ends the single instance so that the next shared() builds a new one.
    // The game never calls it; tests and the runner start afresh with it.
    static void purge();

    // --- registry (plain references that read as null once their object died)
    virtual engine::Array* getElements() const { return elements.get(); }
    virtual void setElements(engine::Array* a) { elements = a; }
    virtual engine::Array* getTestElements() const { return testElements.get(); }
    virtual void setTestElements(engine::Array* a) { testElements = a; }
    virtual HeroNode* getHeroNode() const;
    virtual void setHeroNode(HeroNode* hero);
    virtual LevelLayer* getLevelLayer() const;
    virtual void setLevelLayer(LevelLayer* layer);
    virtual InterfaceLayer* getInterfaceLayer() const;
    virtual void setInterfaceLayer(InterfaceLayer* layer);
    virtual PlayLevelLayer* getPlayLevelLayer() const;
    virtual void setPlayLevelLayer(PlayLevelLayer* layer);
    virtual PlayInterfaceLayer* getPlayInterfaceLayer() const;
    virtual void setPlayInterfaceLayer(PlayInterfaceLayer* layer);
    virtual int getCurrentEditorMode() const { return currentEditorMode; }
    virtual void setCurrentEditorMode(int mode) { currentEditorMode = mode; }
    virtual engine::Dictionary* getSkinsDict() const { return skinsDict.get(); }
    // Reads the skin list again from the writable folder in use (the shipped
    // one when it holds none), as a new game does.
    void reloadSkins() { loadSkins(); }
    virtual void setSkinsDict(engine::Dictionary* d) { skinsDict = d; }
    virtual engine::Dictionary* getDataDict() const { return dataDict.get(); }
    virtual void setDataDict(engine::Dictionary* d) { dataDict = d; }
    virtual engine::String* getCurrentLevelName() const { return currentLevelName.get(); }
    virtual void setCurrentLevelName(engine::String* s) { currentLevelName = s; }
    virtual engine::Array* getMoveElementsAr() const { return moveElementsAr.get(); }
    virtual void setMoveElementsAr(engine::Array* a) { moveElementsAr = a; }
    virtual bool getEnabledSounds() const { return enabledSounds; }
    // Off in worlds played only for where the hero gets (the block validator's
    // stage): motion that changes nothing but the picture, such as the
    // diamonds' swing, is not run there. On in the game and the editor.
    bool getShowsDecorationMotion() const { return showsDecorationMotion; }
    void setShowsDecorationMotion(bool on) { showsDecorationMotion = on; }
    virtual int getCountTry() const { return countTry; }
    virtual void setCountTry(int n) { countTry = n; }

    // --- editor guides and group drag
    void addTestElements();
    void delTestElements();
    void moveAllTo(float fromY, float dy);
    void stopMoveAll();

    // --- end of a run
    void shake();
    void showGameOver();

    // --- sound
    void playSoundJump();
    void playSoundButton();
    // The game over card's fanfare for a run that beat the best.
    void playSoundNewBest();
    void setEnabledSounds(bool on);
    // Music and effects volumes from the sound switch and the settings' own
    // music and effects choices.
    void applyVolumes();
    // The stored game speed (the assist) to the director's frame rate.
    void applyGameSpeed();

    // --- skins
    void setSkin(const std::string& name) { skinName = name; }
    const std::string& getSkinName() const { return skinName; }
    uint8_t getOpacityBkg() const;
    engine::Color4B getSkinColorUp() const { return {171, 213, 207, 255}; }
    engine::Color4B getSkinColorDown() const { return {50, 171, 183, 255}; }
    std::string getCurrentSkinFilename() const;
    std::string getCurrentSkinType() const;

    // --- block library and skin list
    static engine::Array* getObjectForType(engine::Dictionary* dict, const std::string& key);
    static engine::Ref* getObjectForTypeAndIndex(engine::Dictionary* dict, const std::string& key,
                                                 int index);
    static engine::Dictionary* getObjectForTypeAndName(engine::Dictionary* dict,
                                                       const std::string& key,
                                                       const std::string& name);
    void openBlock(const engine::String* name);
    // False when the name is empty or the library could not be written.
    bool saveBlock(const std::string& name);
    // The block saveBlock would write for the element array under `name`
    // (name, elements, down and up types), without writing anything.
    engine::Dictionary* blockRecord(const std::string& name) const;
    // The element records saveBlock writes for the element array, in order.
    engine::Array* elementRecords() const;
    engine::String* getTypeBorderBlock(BaseElementNode* element) const;
    BaseElementNode* getMinElement() const;
    BaseElementNode* getMaxElement() const;
    bool saveDataDict();
    bool saveSkinsDict();
    // The editor goes on from what the designer saved last time: the writable
    // copy of the block library when it reads, else the library as loaded. A
    // damaged copy is kept aside (one log line). True when the copy was taken.
    bool useSavedLibrary();
    // Why the last save of the block library or skin list failed (None after a good one).
    engine::WriteFailure getLastSaveFailure() const { return lastSaveFailure; }

    // The most a block library may hold; a larger one is refused whole.
    static constexpr size_t kMaxLibraryBlocks = 10000;
    static constexpr size_t kMaxBlockElements = 2000;
    // True when the library is within those limits; else `why` says which is passed.
    static bool isLibraryWithinLimits(const engine::Dictionary* library, std::string& why);

    // --- saves that fail
    // The player hears once per game that progress is not being stored: a
    // notice over the running scene. Later failures only go to the log.
    void noticeSaveFailed(engine::WriteFailure why);
    static std::string saveFailureText(engine::WriteFailure why);

    // A recorded run being watched: the play screen says "REPLAY" in a
    // corner, with whose run it is when that is known (one from a board).
    void setReplay(bool on, std::string whose = "") {
        replay = on;
        replayOf = on ? std::move(whose) : std::string();
    }
    bool isReplay() const { return replay; }
    const std::string& getReplayOf() const { return replayOf; }

    // The page the RATE card offers to open: the build's setting, or what a
    // test set (empty: the card only thanks).
    const std::string& getRatePageUrl() const { return ratePageUrl; }
    void setRatePageUrl(std::string url) { ratePageUrl = std::move(url); }

    // Where the runner and tests listen to the game (null: nobody listens).
    GameObserver* getObserver() const { return observer; }
    void setObserver(GameObserver* o) { observer = o; }

    // The block editor's session (its block and undo history), kept while the
    // editor's scene is away for a run started from it; null when none.
    engine::Ref* getEditorSession() const { return editorSession.get(); }
    void setEditorSession(engine::Ref* session) { editorSession = session; }
    // The editor's Verify, provided by the host (plain: the host owns it and
    // outlives every scene); null where blocks cannot be checked.
    BlockVerifier* getBlockVerifier() const { return blockVerifier; }
    void setBlockVerifier(BlockVerifier* v) { blockVerifier = v; }
    // Playing together, provided by the host when a server is set (plain:
    // the host owns it and outlives every scene); null otherwise, and then
    // nothing online shows.
    OnlineClient* getOnline() const { return online; }
    void setOnline(OnlineClient* o) { online = o; }
    // Counts every time an element gets its collision lines: the hero's pass
    // reads its prepared lines again only when this or the array moved on.
    uint64_t getLinesRevision() const { return linesRevision; }
    void noteLinesChanged() { ++linesRevision; }

  private:
    GameManager() = default;
    bool init() override;
    void loadSkins();
    void loadLibrary();
    // The skin entry named by "currentSkin" (falling back to "hero1", then the first).
    engine::Dictionary* currentSkinEntry() const;

    std::string skinName = "skin1";
    engine::RefPtr<engine::Array> elements;
    engine::RefPtr<engine::Array> testElements;
    engine::WeakPtr<HeroNode> heroNode;
    engine::WeakPtr<LevelLayer> levelLayer;
    engine::WeakPtr<InterfaceLayer> interfaceLayer;
    engine::WeakPtr<PlayLevelLayer> playLevelLayer;
    engine::WeakPtr<PlayInterfaceLayer> playInterfaceLayer;
    int currentEditorMode = kKindDiamond;
    engine::RefPtr<engine::Dictionary> skinsDict;
    engine::RefPtr<engine::Dictionary> dataDict;
    engine::RefPtr<engine::String> currentLevelName;
    engine::RefPtr<engine::Array> moveElementsAr;
    bool enabledSounds = true;
    bool showsDecorationMotion = true;
    int countTry = 0;
    engine::WriteFailure lastSaveFailure = engine::WriteFailure::None;
    bool saveNoticeShown = false;
    GameObserver* observer = nullptr;
    engine::RefPtr<engine::Ref> editorSession;
    BlockVerifier* blockVerifier = nullptr;
    OnlineClient* online = nullptr;
    uint64_t linesRevision = 0;
    std::string ratePageUrl = kBuildRatePageUrl;
    bool replay = false;
    std::string replayOf;
    static const char* const kBuildRatePageUrl;
};

// Notified at the moments the game's traces and tests care about.
class GameObserver {
  public:
    virtual ~GameObserver() = default;
    virtual void onBlockStacked(const std::string& name, bool mirrored, float y) {}
    virtual void onJump(int speed) {}
    virtual void onDiamond() {}
    virtual void onDead() {}
    virtual void onGameOver(int score) {}
    // The editor's Verify finished; fewestTaps is −1 when the block fails.
    virtual void onVerify(bool passable, int fewestTaps) {}
    virtual void onPause() {}
    virtual void onResume() {}
};

}  // namespace zelvor
