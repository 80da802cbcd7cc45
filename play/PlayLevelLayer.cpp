#include "play/PlayLevelLayer.h"

#include "online/Ghost.h"

#include <algorithm>

#include "common/Helpers.h"
#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "game/GameManager.h"
#include "game/PlayerSettings.h"
#include "play/BlockNode.h"
#include "play/PlayInterfaceLayer.h"

namespace zelvor {

namespace {

// Shared by every play level of the process and never reset between runs:
// maintenance runs on every second frame overall.
int maintenanceCounter = 0;

// Used twice: as the batch's depth in the layer and as each tile's depth in the batch.
constexpr int kBackgroundZ = 2;
// Also the mark by which tryRemoveOldElements tells blocks from the layer's other children.
constexpr int kBlockZ = 10;
constexpr int kTrailZ = 99;
constexpr int kHeroZ = 100;
constexpr int kBackgroundCapacity = 29;

}  // namespace

PlayLevelLayer* PlayLevelLayer::create() {
    return engine::createAutoreleased<PlayLevelLayer>();
}

int PlayLevelLayer::getMaintenanceCounter() {
    return maintenanceCounter;
}

void PlayLevelLayer::resetMaintenanceCounter() {
    maintenanceCounter = 0;
}

bool PlayLevelLayer::init() {
    if (!Layer::init())
        return false;

    engine::Director* director = engine::Director::getInstance();
    GameManager* gm = GameManager::shared();
    windowSize = director->getWinSize();
    gm->setPlayLevelLayer(this);

    const float kk = k();
    setContentSize(engine::Size(960 * kk, windowSize.height));
    setScale(windowSize.width / getContentSize().width);
    setAnchorPoint(engine::Vec2(0, 0));

    blocksEnabled = true;
    nextBlockY = 0;
    bottomLimit = trunc(-1000 * kk);
    nextBackgroundY = trunc(-windowSize.height);

    // The library's own array, shared: blocks saved in the editor show up here.
    blocksArray = engine::Array::create();
    if (engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks"))
        blocksArray = blocks;
    lastBlockUpType = nullptr;
    jumpHeld = false;

    backgroundBatch = engine::SpriteBatchNode::create("allSkins.png", kBackgroundCapacity);
    if (backgroundBatch)
        addChild(backgroundBatch.get(), kBackgroundZ);

    hero = HeroNode::create();
    if (hero) {
        hero->setPosition(450 * kk, 20 * kk);
        hero->setJumpObserver(this);
        addChild(hero.get(), kHeroZ);
    }
    // A see-through hero beside ours; it never touches the game.
    GhostNode::attachTo(this, hero.get());

    scheduleUpdate();

    engine::EventDispatcher* events = director->getEventDispatcher();
    touchListener = engine::EventListenerTouchAllAtOnce::create();
    touchListener->onTouchesBegan = [this](const std::vector<engine::Touch*>& t) {
        onTouchesBegan(t);
    };
    touchListener->onTouchesMoved = [this](const std::vector<engine::Touch*>& t) {
        onTouchesMoved(t);
    };
    touchListener->onTouchesEnded = [this](const std::vector<engine::Touch*>& t) {
        onTouchesEnded(t);
    };
    touchListener->onTouchesCancelled = [this](const std::vector<engine::Touch*>& t) {
        onTouchesCancelled(t);
    };
    events->addEventListenerWithSceneGraphPriority(touchListener.get(), this);

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](engine::KeyCode key) { onKeyPressed(key); };
    keyboardListener->onKeyReleased = [this](engine::KeyCode key) { onKeyReleased(key); };
    events->addEventListenerWithFixedPriority(keyboardListener.get(), -1);
    return true;
}

PlayLevelLayer::~PlayLevelLayer() {
    if (hero)
        hero->setJumpObserver(nullptr);
    // The keyboard listener is not tied to the node: it would outlive us.
    if (engine::Director* director = engine::Director::getInstance()) {
        engine::EventDispatcher* events = director->getEventDispatcher();
        if (touchListener)
            events->removeEventListener(touchListener.get());
        if (keyboardListener)
            events->removeEventListener(keyboardListener.get());
    }
}

void PlayLevelLayer::pauseGame() {
    if (!hero)
        return;
    hero->unscheduleUpdate();
    // A paused game may be left for good: what it collected is on disk first.
    engine::Director::getInstance()->getUserDefault()->drain();
    if (GameObserver* o = GameManager::shared()->getObserver())
        o->onPause();
}

void PlayLevelLayer::resumeGame() {
    // A dead hero stays still: a tap on an overlay after the end must not revive it.
    if (!hero || hero->getIsDead())
        return;
    hero->scheduleUpdate();
    if (GameObserver* o = GameManager::shared()->getObserver())
        o->onResume();
}

// Solves window y = position y + scale * level y for the top edge. With a window 640 high,
// position -100 and scale 0.5 it gives (640 + 100) / 0.5 = 1480.
double PlayLevelLayer::topEdgeHeight() const {
    return (static_cast<double>(windowSize.height) - getPositionY()) / getScale();
}

void PlayLevelLayer::update(float) {
    const float kk = k();
    GameManager* gm = GameManager::shared();

    if (hero) {
        if (jumpHeld)
            hero->jump(tapJumpSpeed());
        if (hero->getPositionY() < bottomLimit)
            hero->dead();

        // Camera: the hero at half height, but the view never drops below the bottom limit.
        const float s = getScale();
        const double lowest = -static_cast<double>(bottomLimit) * s;
        const double centred = static_cast<double>(windowSize.height) / 2 -
                               static_cast<double>(hero->getPositionY()) * s;
        setPosition(getPositionX(), static_cast<float>(std::min(lowest, centred)));

        if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer())
            hud->refreshScore(trunc(hero->getPositionY() - 20 * kk));
    }

    if (indexBag.empty())
        refreshIndexes(blocksArray ? static_cast<int>(blocksArray->count()) : 0);

    if (topEdgeHeight() > nextBlockY && blocksEnabled) {
        // An empty library has nothing to draw: no block, and the hero falls out.
        if (engine::Dictionary* block = getDictBlock())
            stackBlock(block);
    }

    if (++maintenanceCounter % 2 == 0) {
        tryAddTexture();
        tryRemoveOldTextures();
        tryRemoveOldElements();
        maintenanceCounter = 0;
    }
}

void PlayLevelLayer::refreshIndexes(int count) {
    indexBag.clear();
    for (int i = 0; i < count; ++i)
        indexBag.push_back(i);
}

// The drawn index leaves the bag even when its entry turns out not to be a dictionary; the caller
// then gets null and tries another on the next frame.
engine::Dictionary* PlayLevelLayer::getDictBlock() {
    if (indexBag.empty() || !blocksArray)
        return nullptr;
    const int i = randDU(0, static_cast<int>(indexBag.size()) - 1);
    const int index = indexBag[static_cast<size_t>(i)];
    indexBag.erase(indexBag.begin() + i);
    return dynamic_cast<engine::Dictionary*>(
        blocksArray->getObjectAtIndex(static_cast<size_t>(index)));
}

void PlayLevelLayer::stackBlock(engine::Dictionary* block) {
    engine::Array* elements = block->arrayForKey("elements");
    engine::String* upType = block->stringForKey("upType");
    engine::String* downType = block->stringForKey("downType");

    // A block whose bottom leans on the wall the previous top leaned on is
    // mirrored, so consecutive blocks hand the hero from one wall to the other.
    bool mirrored = false;
    if (upType && downType) {
        // lastBlockUpType holds the side as shown on screen, after mirroring. A block lacking
        // either type is placed unmirrored and leaves it unchanged.
        if (!lastBlockUpType) {
            setLastBlockUpType(upType);
        } else if (lastBlockUpType->getString() == downType->getString()) {
            mirrored = true;
            // Mirroring swaps the top side as well. With three blocks that are all left to left,
            // the first is plain and stores left, the second is mirrored and stores right, and the
            // third meets right with left, so it is plain again.
            setLastBlockUpType(engine::String::create(upType->isEqual("right") ? "left" : "right"));
        } else {
            setLastBlockUpType(upType);
        }
    }

    BlockNode* node = BlockNode::create();
    if (!node)
        return;
    // Kept because nextBlockY moves on before the observer is told where this block stands.
    const int y = nextBlockY;
    node->setPosition(0, static_cast<float>(y));
    node->initWithArray(elements, mirrored);
    addChild(node, kBlockZ);
    // The height is read after initWithArray has been given the elements, and the next block
    // starts where this one ends.
    nextBlockY = trunc(nextBlockY + node->getContentSize().height);

    if (GameObserver* o = GameManager::shared()->getObserver()) {
        const engine::String* name = block->stringForKey("name");
        o->onBlockStacked(name ? name->getString() : std::string(), mirrored,
                          static_cast<float>(y));
    }
}

void PlayLevelLayer::tryAddTexture() {
    if (!backgroundBatch || topEdgeHeight() <= nextBackgroundY)
        return;
    GameManager* gm = GameManager::shared();
    const std::string frame = gm->getSkinName() + "_backgroundTexture.png";
    // Fills the whole gap in one call. With the top edge at 640, the next tile due at -640 and
    // tiles 512 high, tiles go to -640, -128 and 384, and the loop ends at 896.
    while (topEdgeHeight() > nextBackgroundY) {
        engine::Sprite* tile = engine::Sprite::createWithSpriteFrameName(frame);
        // A missing or empty frame would never cover the screen: stop rather than spin.
        if (!tile || tile->getContentSize().height <= 0)
            return;
        tile->setAnchorPoint(engine::Vec2(0, 0));
        tile->setPosition(0, static_cast<float>(nextBackgroundY));
        tile->setOpacity(gm->getOpacityBkg());
        backgroundBatch->addChild(tile, kBackgroundZ);
        nextBackgroundY = trunc(nextBackgroundY + tile->getContentSize().height);
    }
}

void PlayLevelLayer::tryRemoveOldTextures() {
    if (!backgroundBatch)
        return;
    const float limit = -2 * windowSize.height;
    const engine::AffineTransform toWorld = backgroundBatch->getNodeToWorldTransform();
    // Tiles of one height come in rising order, each on the last: only the
    // lowest can be the first to have gone.
    const std::vector<engine::Node*>& tiles = backgroundBatch->getChildren();
    if (tiles.empty())
        return;
    engine::Node* tile = tiles.front();
    const float top = toWorld.apply(tile->getPosition()).y + tile->getContentSize().height;
    if (top < limit)
        tile->removeFromParent();
}

void PlayLevelLayer::tryRemoveOldElements() {
    if (!GameManager::shared()->getElements())
        return;
    const float limit = -200 * k();
    const engine::AffineTransform toWorld = getNodeToWorldTransform();
    for (engine::Node* child : getChildren()) {
        // Blocks all lie at the blocks' depth; only they are taken away.
        if (child->getLocalZOrder() != kBlockZ)
            continue;
        const float top =
            toWorld.apply(child->getPosition()).y + child->getContentSize().height * getScale();
        if (top >= limit)
            continue;
        if (auto* block = dynamic_cast<BlockNode*>(child)) {
            // From now on the top of the discarded block is the floor of the view.
            bottomLimit = trunc(block->getPositionY() + block->getContentSize().height);
            block->removeFromParent();
            return;
        }
    }
}

engine::Node* PlayLevelLayer::trailForSpringJump() {
    return addTale(hero ? hero->getPosition() : engine::Vec2());
}

void PlayLevelLayer::shake() {
    engine::Node* container = getParent();
    // A player who asked for reduced motion gets no shaking screen.
    if (!container || PlayerSettings::current().reducedMotion())
        return;
    container->stopAllActions();
    container->setPosition(0, 0);
    const float kk = k();
    container->runAction(engine::Repeat::create(
        engine::Sequence::create(engine::MoveTo::create(0.05f, engine::Vec2(0, -10 * kk)),
                                 engine::MoveTo::create(0.05f, engine::Vec2(0, 0))),
        3));
}

engine::MotionStreak* PlayLevelLayer::addTale(const engine::Vec2&) {
    engine::Texture2D* texture =
        engine::Director::getInstance()->getTextureCache()->addImage("tale.png");
    if (!texture)
        return nullptr;
    // The third argument follows the image: a texture 40 wide gives 28.
    engine::MotionStreak* streak =
        engine::MotionStreak::create(0.3f, 1.0f, 0.7f * texture->getContentSize().width,
                                     engine::Color3B(255, 255, 255), texture);
    if (!streak)
        return nullptr;
    addChild(streak, kTrailZ);
    return streak;
}

void PlayLevelLayer::onTouchesBegan(const std::vector<engine::Touch*>&) {
    jumpHeld = true;
    if (hero)
        hero->jump(tapJumpSpeed());
}

void PlayLevelLayer::onTouchesMoved(const std::vector<engine::Touch*>&) {}

void PlayLevelLayer::onTouchesEnded(const std::vector<engine::Touch*>&) {
    jumpHeld = false;
}

// Without this a touch taken away by the system would leave jumpHeld set, and update would go on
// asking for a jump on every frame.
void PlayLevelLayer::onTouchesCancelled(const std::vector<engine::Touch*>&) {
    jumpHeld = false;
}

void PlayLevelLayer::onKeyPressed(engine::KeyCode key) {
    if (key != engine::KeyCode::W)
        return;
    if (PlayInterfaceLayer* hud = GameManager::shared()->getPlayInterfaceLayer();
        hud && hud->getParent() && hud->keyTapsOverlay())
        return;
    jumpHeld = true;
    if (hero)
        hero->jump(tapJumpSpeed());
}

void PlayLevelLayer::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::W)
        jumpHeld = false;
}

}  // namespace zelvor
