/*
 * Keeps hero paths as text files in the writable folder and plays one back as a pale sprite beside
 * the live hero. attachTo makes the node, initWithHero loads a path and installs an action that
 * calls step() after each frame's updates, and step() both records the live hero and places the
 * sprite. Recording and playback meet in the hero's update count: update n belongs to point n - 1.
 * A recorded path reaches the best-run file only through runEnded, and a later level loads it from
 * there.
 */
#include "online/Ghost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/actions/Action.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "play/HeroNode.h"
#include "play/PlayLevelLayer.h"

namespace zelvor {

namespace {

// See-through: the player's own hero stays the one to watch.
constexpr uint8_t kGhostOpacity = 90;
// Under the hero, over the blocks.
constexpr int kGhostZ = 99;

// An action that calls its function once every frame, after the frame's
// updates (actions step after the scheduler).
class EveryFrame : public engine::Action {
  public:
    explicit EveryFrame(std::function<void()> fn) : fn_(std::move(fn)) {}
    void step(float) override {
        if (fn_)
            fn_();
    }
    // Never done, so the function goes on being called for as long as the node runs its actions.
    bool isDone() const override { return false; }

  private:
    std::function<void()> fn_;
};

// A kept path from the writable folder, if it reads.
std::optional<GhostPath> keptPath(const char* name) {
    engine::Director* director = engine::Director::getInstance();
    if (!director)
        return std::nullopt;
    std::string text;
    const std::string path = director->getFileUtils()->getWritablePath() + name;
    if (engine::readRegularFile(path, text, engine::kMaxStoreBytes * 4) != engine::ReadResult::Ok)
        return std::nullopt;
    auto kept = parseGhost(text);
    // A file with only the header parses but has nothing to show. Counting it as no path lets
    // initWithHero fall back to the best run.
    if (kept && kept->points.empty())
        return std::nullopt;
    return kept;
}

}  // namespace

std::string formatGhost(const GhostPath& path) {
    std::string out = "zelvor ghost 1\n";
    char line[64];
    for (const engine::Vec2& p : path.points) {
        // Nine significant digits bring a 32-bit float back to the same value. The longest number,
        // such as -1.23456789e-38, takes 15 characters, so a line needs at most 33 bytes with its
        // terminator.
        std::snprintf(line, sizeof line, "%.9g %.9g\n", static_cast<double>(p.x),
                      static_cast<double>(p.y));
        out += line;
    }
    return out;
}

// All or nothing: one bad line refuses the whole text, since a skipped point would shift the later
// ones by a frame. The header alone gives an empty path, not a failure.
std::optional<GhostPath> parseGhost(std::string_view text) {
    constexpr std::string_view kHeader = "zelvor ghost 1\n";
    if (text.substr(0, kHeader.size()) != kHeader)
        return std::nullopt;
    GhostPath path;
    size_t at = kHeader.size();
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // The last line needs its newline too, so a file cut off inside a number is refused.
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || path.points.size() >= kMaxGhostFrames)
            return std::nullopt;
        // strtof (not from_chars: not every standard library has it for
        // floats); the game never changes the C locale's decimal point.
        const std::string xs(line.substr(0, space)), ys(line.substr(space + 1));
        char* xEnd = nullptr;
        char* yEnd = nullptr;
        const float x = std::strtof(xs.c_str(), &xEnd);
        const float y = std::strtof(ys.c_str(), &yEnd);
        // strtof reads empty text as 0, skips leading blanks and accepts "inf" and "nan", so these
        // are checked by hand. The end pointers catch leftovers: "1 2 3" splits into "1" and "2
        // 3", and reading the second stops at its space.
        if (xs.empty() || ys.empty() || xs[0] == ' ' || ys[0] == ' ' || *xEnd != '\0' ||
            *yEnd != '\0' || !std::isfinite(x) || !std::isfinite(y)) {
            return std::nullopt;
        }
        path.points.emplace_back(x, y);
    }
    return path;
}

bool ghostEnabled() {
    engine::Director* director = engine::Director::getInstance();
    return director && director->getUserDefault()->getBoolForKey(kGhostSettingKey, true);
}

void toggleGhost() {
    engine::Director* director = engine::Director::getInstance();
    if (!director)
        return;
    engine::UserDefault* store = director->getUserDefault();
    store->setBoolForKey(kGhostSettingKey, !ghostEnabled());
    store->flush();
}

// The file goes first: when it cannot be written, the stored name stays as it was.
bool GhostNode::raceThis(const GhostPath& path, const std::string& whose) {
    engine::Director* director = engine::Director::getInstance();
    if (!director || path.points.empty())
        return false;
    if (!director->getFileUtils()->writeWritableFile(kRaceGhostFile, formatGhost(path))) {
        engine::log(engine::LogPriority::Warn, "ghost", "cannot keep the run to race");
        return false;
    }
    engine::UserDefault* store = director->getUserDefault();
    store->setStringForKey(kRaceGhostNameKey, whose);
    store->flush();
    return true;
}

std::string GhostNode::racedName() {
    engine::Director* director = engine::Director::getInstance();
    return director ? director->getUserDefault()->getStringForKey(kRaceGhostNameKey, "")
                    : std::string();
}

void GhostNode::raceOwnBest() {
    engine::Director* director = engine::Director::getInstance();
    // In a read-only folder neither the file nor the name changes, so the two still agree.
    if (!director || director->getFileUtils()->isWritableReadOnly())
        return;
    // The error_code form does not throw, and the name is cleared whether or not there was a file
    // to remove.
    std::error_code ec;
    std::filesystem::remove(director->getFileUtils()->getWritablePath() + kRaceGhostFile, ec);
    engine::UserDefault* store = director->getUserDefault();
    store->setStringForKey(kRaceGhostNameKey, "");
    store->flush();
}

GhostNode* GhostNode::attachTo(PlayLevelLayer* level, HeroNode* hero) {
    if (!level || !hero)
        return nullptr;
    auto* ghost = engine::createAutoreleased<GhostNode>();
    if (!ghost || !ghost->initWithHero(hero))
        return nullptr;
    level->addChild(ghost, kGhostZ);
    return ghost;
}

// Recording does not depend on a path to show: with neither file kept, image_ stays null and the
// action still runs to collect points.
bool GhostNode::initWithHero(HeroNode* hero) {
    hero_ = hero;
    // A recorded run being watched races nobody: it plays as it was played.
    if (!GameManager::shared()->isReplay()) {
        if (auto chosen = keptPath(kRaceGhostFile))
            shown_ = std::move(*chosen);
        else if (auto best = keptPath(kBestGhostFile))
            shown_ = std::move(*best);
    }
    if (!shown_.points.empty()) {
        GameManager* gm = GameManager::shared();
        if (engine::Sprite* image = engine::Sprite::create(gm->getCurrentSkinFilename())) {
            image->setOpacity(kGhostOpacity);
            // The hero's own sprite may sit off its node's origin. Taking the same offset lines
            // the two up when this node is put at a recorded hero position.
            if (engine::Sprite* own = hero->getSprite())
                image->setPosition(own->getPosition());
            addChild(image);
            image_ = image;
        }
    }
    setVisible(false);
    auto* every = new EveryFrame([this] { step(); });
    every->autorelease();
    runAction(every);
    return true;
}

bool GhostNode::isShowing() const {
    return isVisible();
}

void GhostNode::step() {
    HeroNode* hero = hero_.get();
    if (!hero)
        return;
    const uint32_t updates = hero->getUpdateCount();
    // Only frames the hero moved in count: a pause holds both still.
    if (updates != seenUpdates_) {
        seenUpdates_ = updates;
        // Recording stops at the limit because parseGhost refuses a file with even one point more.
        if (!hero->getIsDead() && recorded_.points.size() < kMaxGhostFrames)
            recorded_.points.push_back(hero->getPosition());
    }
    // Update 1 shows point 0 and update 3 shows point 2. A count of 0 stays at point 0 instead of
    // wrapping to a huge index.
    const size_t index = seenUpdates_ == 0 ? 0 : seenUpdates_ - 1;
    // The setting is read again each frame, so a toggle shows at once. Past the path's end the
    // ghost disappears.
    const bool show =
        image_ && ghostEnabled() && !hero->getIsDead() && index < shown_.points.size();
    setVisible(show);
    if (show)
        setPosition(shown_.points[index]);
}

GhostNode* GhostNode::of(PlayLevelLayer* level) {
    if (!level)
        return nullptr;
    for (engine::Node* child : level->getChildren()) {
        if (auto* ghost = dynamic_cast<GhostNode*>(child))
            return ghost;
    }
    return nullptr;
}

// Writes only the best-run file. A run chosen with raceThis stays in place and is still loaded
// first.
void GhostNode::runEnded(bool newBest) {
    if (!newBest || recorded_.points.empty())
        return;
    engine::Director* director = engine::Director::getInstance();
    if (!director)
        return;
    if (!director->getFileUtils()->writeWritableFile(kBestGhostFile, formatGhost(recorded_)))
        engine::log(engine::LogPriority::Warn, "ghost", "cannot keep the best run's ghost");
}

}  // namespace zelvor
