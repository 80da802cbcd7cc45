#include "tools/validate/LibraryValidator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>

#include "common/Helpers.h"
#include "elements/BaseElementNode.h"
#include "elements/ElementKinds.h"
#include "engine/data/FileUtils.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "tools/validate/Workers.h"

namespace zelvor {

namespace {

// Far from the ground line, so that blocks are built the way every block but
// the first one of a run is: without a ground line, one element per frame.
constexpr float kStageBase = 10000;
// A hero this far below the platform it started on has fallen back into the
// block before: that is no way up.
constexpr float kFallOut = 200;

std::string text(const engine::Dictionary* dict, const std::string& key) {
    const engine::String* s = dict ? dict->stringForKey(key) : nullptr;
    return s ? s->getString() : std::string();
}

bool hasText(const engine::Dictionary* dict, const std::string& key) {
    return dict && dict->stringForKey(key);
}

// A library element with all five keys, as the block assembly reads it.
struct Entry {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string name;
};

bool readEntry(engine::Ref* item, Entry& out) {
    auto* dict = dynamic_cast<engine::Dictionary*>(item);
    if (!dict)
        return false;
    for (const char* key : {"x1", "y1", "x2", "y2", "name"}) {
        if (!hasText(dict, key))
            return false;
    }
    out.x1 = dict->stringForKey("x1")->intValue();
    out.y1 = dict->stringForKey("y1")->intValue();
    out.x2 = dict->stringForKey("x2")->intValue();
    out.y2 = dict->stringForKey("y2")->intValue();
    out.name = text(dict, "name");
    return true;
}

std::string describe(const Entry& e) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s (%d, %d)-(%d, %d)", e.name.c_str(), e.x1, e.y1, e.x2,
                  e.y2);
    return buffer;
}

// The block's elements as the editor holds them: each built from its two
// points on a canvas, registered in the game manager's element array. The
// game manager's own array and library are put back when this ends.
class EditorCopy {
  public:
    explicit EditorCopy(engine::Array* elements)
        : gm_(GameManager::shared()),
          library_(gm_->getDataDict()),
          elements_(gm_->getElements()),
          canvas_(engine::Layer::create()) {
        gm_->setElements(engine::Array::create());
        engine::Dictionary* scratch = engine::Dictionary::create();
        scratch->setObject(engine::Array::create(), "blocks");
        gm_->setDataDict(scratch);
        if (!elements)
            return;
        for (const auto& item : *elements) {
            Entry e;
            if (!readEntry(item.get(), e)) {
                skipped_.push_back("an element without all of x1, y1, x2, y2 and name");
                continue;
            }
            // Play builds nothing from two equal points, and neither does the editor.
            if (e.x1 == e.x2 && e.y1 == e.y2) {
                skipped_.push_back(describe(e) + " has no size");
                continue;
            }
            BaseElementNode* element = createElementOfKind(BlockNode::kindForName(e.name));
            if (!element)
                continue;
            element->initWithPoints(
                engine::Vec2(static_cast<float>(e.x1), static_cast<float>(e.y1)),
                engine::Vec2(static_cast<float>(e.x2), static_cast<float>(e.y2)));
            canvas_->addChild(element);
            element->initLines();
            gm_->getElements()->addObject(element);
            built_.push_back(e);
        }
    }

    ~EditorCopy() {
        canvas_->cleanup();
        gm_->setElements(elements_.get());
        gm_->setDataDict(library_.get());
    }

    // What saving the canvas under `name` writes, as a block dictionary.
    engine::Dictionary* save(const std::string& name) { return gm_->blockRecord(name); }

    const std::vector<Entry>& built() const { return built_; }
    const std::vector<std::string>& skipped() const { return skipped_; }

  private:
    GameManager* gm_;
    engine::RefPtr<engine::Dictionary> library_;
    engine::RefPtr<engine::Array> elements_;
    engine::RefPtr<engine::Layer> canvas_;
    std::vector<Entry> built_;
    std::vector<std::string> skipped_;
};

// The height the block assembly measures for a block.
int playHeight(engine::Array* elements) {
    GameManager* gm = GameManager::shared();
    engine::RefPtr<engine::Array> keep(gm->getElements());
    gm->setElements(engine::Array::create());
    engine::RefPtr<BlockNode> block(BlockNode::create());
    int height = 0;
    if (block) {
        block->setPosition(0, kStageBase);
        block->initWithArray(elements, false);
        height = trunc(block->getContentSize().height);
        block->cleanup();
    }
    gm->setElements(keep.get());
    return height;
}

// A report as bytes, for a block checked in another copy of the process.
class Wire {
  public:
    std::string bytes;
    size_t at = 0;
    bool ok = true;

    template <typename T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void put(const std::string& v) {
        put(static_cast<uint64_t>(v.size()));
        bytes += v;
    }
    template <typename T>
    void get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (bytes.size() - at < sizeof v) {
            ok = false;
            return;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
    }
    void get(std::string& v) {
        uint64_t size = 0;
        get(size);
        if (!ok || bytes.size() - at < size) {
            ok = false;
            return;
        }
        v.assign(bytes, at, size);
        at += size;
    }
    // A count of what follows, no larger than the bytes left could hold.
    size_t count() {
        uint64_t n = 0;
        get(n);
        if (n > bytes.size() - at)
            ok = false;
        return ok ? static_cast<size_t>(n) : 0;
    }
};

template <typename T>
void io(Wire& wire, T& v, bool reading) {
    if (reading)
        wire.get(v);
    else
        wire.put(v);
}

void ioCount(Wire& wire, size_t& n, bool reading) {
    if (reading)
        n = wire.ok ? wire.count() : 0;
    else
        wire.put(static_cast<uint64_t>(n));
}

// Both directions from one list of fields, so that they cannot drift apart.
void fields(Wire& wire, BlockReport& r, bool reading) {
    auto each = [&](auto&... values) { (io(wire, values, reading), ...); };
    each(r.name, r.index, r.height, r.topPlatform, r.problem);
    BorderCheck& b = r.border;
    each(b.storedDown, b.storedUp, b.savedDown, b.savedUp, b.typesMatch, b.firstRewrite,
         b.rewrites);
    size_t n = r.entries.size();
    ioCount(wire, n, reading);
    r.entries.resize(n);
    for (BlockEntry& e : r.entries) {
        each(e.label, e.before, e.above, e.mirrored, e.base, e.goal, e.replayed, e.replayAgrees,
             e.seconds);
        ClimbResult& c = e.result;
        each(c.reached, c.taps, c.arrivalFrame, c.arrival, c.highestFoot, c.highestCentre,
             c.framesSimulated, c.standings, c.deaths, c.budgetSpent);
        size_t taps = c.tapFrames.size();
        ioCount(wire, taps, reading);
        c.tapFrames.resize(taps);
        for (long& t : c.tapFrames)
            io(wire, t, reading);
        size_t path = c.path.size();
        ioCount(wire, path, reading);
        c.path.resize(path);
        for (engine::Vec2& p : c.path)
            io(wire, p, reading);
    }
}

std::string encodeReport(BlockReport& report) {
    Wire wire;
    fields(wire, report, false);
    return wire.bytes;
}

bool decodeReport(const std::string& bytes, BlockReport& report) {
    Wire wire;
    wire.bytes = bytes;
    fields(wire, report, true);
    return wire.ok && wire.at == wire.bytes.size();
}

}  // namespace

std::string mirroredType(const std::string& type) {
    return type == "right" ? "left" : "right";
}

bool BlockReport::climbable() const {
    if (entries.empty())
        return false;
    for (const BlockEntry& e : entries) {
        if (!e.result.reached || (e.replayed && !e.replayAgrees))
            return false;
    }
    return true;
}

// A block's top or lowest platform, turned the way it stands in play.
struct LibraryValidator::Ledge {
    int block = 0;
    std::string blockName;
    bool mirrored = false;
    // Top platforms: what the level remembers as the last up type after it.
    std::string upType;
    // Lowest platforms: the block's stored down type.
    std::string downType;
    std::string signature;
    // The platform's corners, x as built; y from the block's top for a top
    // platform (≤ 0), from its bottom for a lowest one.
    engine::Vec2 p1, p2;
    int height = 0;
};

LibraryValidator::LibraryValidator(engine::Director& director) : director_(director) {
    // The stage is played for the hero's way up only.
    GameManager::shared()->setShowsDecorationMotion(false);
    scene_ = engine::Scene::create();
    stage_ = engine::Layer::create();
    scene_->addChild(stage_.get());
    if (director_.getRunningScene())
        director_.replaceScene(scene_.get());
    else
        director_.runWithScene(scene_.get());
    director_.step(false);
}

LibraryValidator::~LibraryValidator() {
    clearStage();
    if (GameManager* gm = GameManager::existing())
        gm->setShowsDecorationMotion(true);
}

BorderCheck LibraryValidator::checkBorders(engine::Dictionary* block, float* topPlatform) {
    BorderCheck check;
    check.storedDown = text(block, "downType");
    check.storedUp = text(block, "upType");

    EditorCopy copy(block->arrayForKey("elements"));
    GameManager* gm = GameManager::shared();
    BaseElementNode* highest = gm->getMaxElement();
    *topPlatform = highest ? highest->getP2().y : 0;

    std::string name = text(block, "name");
    if (name.empty())
        name = "unnamed";
    engine::Dictionary* saved = copy.save(name);
    check.savedDown = text(saved, "downType");
    check.savedUp = text(saved, "upType");
    check.typesMatch = hasText(block, "downType") && hasText(block, "upType") &&
                       check.storedDown == check.savedDown && check.storedUp == check.savedUp;

    // The records saving writes, against the ones the library holds.
    engine::Array* records = saved ? saved->arrayForKey("elements") : nullptr;
    const std::vector<Entry>& built = copy.built();
    for (size_t i = 0; i < built.size(); ++i) {
        Entry rewritten;
        if (!records || !readEntry(records->getObjectAtIndex(i), rewritten))
            continue;
        const Entry& e = built[i];
        if (e.x1 != rewritten.x1 || e.y1 != rewritten.y1 || e.x2 != rewritten.x2 ||
            e.y2 != rewritten.y2 || e.name != rewritten.name) {
            if (check.rewrites++ == 0)
                check.firstRewrite = describe(e) + " is saved as " + describe(rewritten);
        }
    }
    for (const std::string& skipped : copy.skipped()) {
        if (check.rewrites++ == 0)
            check.firstRewrite = skipped + ": not built";
    }
    return check;
}

void LibraryValidator::collectLedges(engine::Array* blocks) {
    shelves_.clear();
    bottoms_.clear();
    std::map<std::string, bool> seen;
    const float kk = k();
    auto turned = [kk](BaseElementNode* e, bool mirrored, float dy, Ledge& ledge) {
        const engine::Vec2 p1 = e->getP1() * kk;
        const engine::Vec2 p2 = e->getP2() * kk;
        ledge.p1 = engine::Vec2(mirrored ? 960 * kk - p2.x : p1.x, p1.y + dy);
        ledge.p2 = engine::Vec2(mirrored ? 960 * kk - p1.x : p2.x, p2.y + dy);
        char signature[200];
        std::snprintf(signature, sizeof signature, "%s %.0f %.0f %.0f %.0f", e->getName().c_str(),
                      ledge.p1.x, ledge.p1.y, ledge.p2.x, ledge.p2.y);
        ledge.signature = signature;
    };
    for (size_t i = 0; i < blocks->count(); ++i) {
        auto* block = dynamic_cast<engine::Dictionary*>(blocks->getObjectAtIndex(i));
        // A block without both types never changes what the level remembers.
        if (!block || !hasText(block, "upType") || !hasText(block, "downType"))
            continue;
        EditorCopy copy(block->arrayForKey("elements"));
        BaseElementNode* top = GameManager::shared()->getMaxElement();
        BaseElementNode* bottom = GameManager::shared()->getMinElement();
        if (!top || !bottom)
            continue;
        const int height = playHeight(block->arrayForKey("elements"));
        const std::string up = text(block, "upType");
        const std::string down = text(block, "downType");
        for (bool mirrored : {false, true}) {
            Ledge shelf;
            shelf.block = static_cast<int>(i);
            shelf.blockName = text(block, "name");
            shelf.mirrored = mirrored;
            shelf.upType = mirrored ? mirroredType(up) : up;
            shelf.height = height;
            turned(top, mirrored, -static_cast<float>(height), shelf);
            if (seen.emplace("top " + shelf.upType + " " + shelf.signature, true).second)
                shelves_.push_back(shelf);

            // The block the level stacks next is mirrored when its down type is
            // the up type it remembers.
            Ledge foot = shelf;
            foot.upType.clear();
            foot.downType = down;
            turned(bottom, mirrored, 0, foot);
            bottoms_.push_back(foot);
        }
    }
}

std::vector<const LibraryValidator::Ledge*> LibraryValidator::nextBlocks(
    const std::string& upType) const {
    std::vector<const Ledge*> next;
    std::map<std::string, bool> seen;
    for (const Ledge& foot : bottoms_) {
        // The level mirrors it exactly when its down type is the up type before it.
        if (foot.mirrored != (foot.downType == upType))
            continue;
        if (seen.emplace(foot.signature, true).second)
            next.push_back(&foot);
    }
    return next;
}

void LibraryValidator::clearStage() {
    std::vector<engine::RefPtr<engine::Node>> children(stage_->getChildren().begin(),
                                                       stage_->getChildren().end());
    for (const auto& child : children)
        child->removeFromParent();
    if (engine::Array* elements = GameManager::shared()->getElements())
        elements->removeAllObjects();
    director_.step(false);
}

BlockNode* LibraryValidator::addBlock(engine::Array* elements, float y, bool mirrored) {
    BlockNode* block = BlockNode::create();
    if (!block)
        return nullptr;
    block->setPosition(0, y);
    block->initWithArray(elements, mirrored);
    stage_->addChild(block, 10);
    // One element per frame; the block is complete when no build step is pending.
    const size_t frames = (elements ? elements->count() : 0) + 4;
    for (size_t i = 0; i < frames && block->getNumberOfRunningActions() > 0; ++i)
        director_.step(false);
    return block;
}

BlockEntry LibraryValidator::climb(const std::string& label, bool mirrored, float base, float goal,
                                   const Standing& before, float lostBelow,
                                   const ValidatorOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    BlockEntry entry;
    entry.label = label;
    entry.mirrored = mirrored;
    entry.base = base;
    entry.goal = goal;

    // The way in: a hero of the scene, one frame before it stands where the
    // climb starts, so that the game itself puts it on its feet.
    auto place = [&]() -> engine::RefPtr<HeroNode> {
        engine::RefPtr<HeroNode> hero(HeroNode::create());
        if (!hero)
            return hero;
        hero->setPosition(before.position);
        if (before.speedX < 0)
            hero->left();
        stage_->addChild(hero.get(), 100);
        director_.step(false);
        return hero;
    };

    Standing start;
    {
        engine::RefPtr<HeroNode> hero = place();
        const bool standing = hero && standingOf(*hero, &start);
        if (hero)
            hero->removeFromParent();
        if (!standing) {
            entry.result.highestCentre = before.position.y;
            entry.result.highestFoot = before.position.y;
            return entry;
        }
    }

    ClimbGoal target;
    target.footHeight = goal;
    target.lostBelow = lostBelow;
    entry.result = searchClimb(GameManager::shared()->getElements(), start, target, options.limits,
                               options.recordPaths);

    if (entry.result.reached && options.replay) {
        // The route once more, by the director's own frames, as the game plays.
        entry.replayed = true;
        engine::RefPtr<HeroNode> hero = place();
        size_t next = 0;
        const int tapSpeed = tapJumpSpeed();
        for (long t = 0; hero && t < entry.result.arrivalFrame; ++t) {
            const bool tap =
                next < entry.result.tapFrames.size() && entry.result.tapFrames[next] == t;
            if (tap) {
                hero->jump(tapSpeed);
                ++next;
            }
            director_.step(false);
            // The finger is still down while the play level steps, after the hero.
            if (tap)
                hero->jump(tapSpeed);
        }
        Standing end;
        entry.replayAgrees = hero && standingOf(*hero, &end) &&
                             end.position.y - hero->getContentSize().height / 2 >= goal - 1;
        if (hero)
            hero->removeFromParent();
    }
    entry.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return entry;
}

std::vector<BlockReport> LibraryValidator::validate(engine::Dictionary* library,
                                                    const ValidatorOptions& options) {
    std::vector<BlockReport> reports;
    engine::Array* blocks = GameManager::getObjectForType(library, "blocks");
    if (!blocks)
        return reports;
    collectLedges(blocks);

    // The blocks asked for, in file order; each is checked on a stage of its own.
    std::vector<size_t> chosen;
    for (size_t i = 0; i < blocks->count(); ++i) {
        auto* block = dynamic_cast<engine::Dictionary*>(blocks->getObjectAtIndex(i));
        if (block && !options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), text(block, "name")) ==
                options.only.end())
            continue;
        chosen.push_back(i);
    }
    // Tall blocks take the longest searches: they go first, so that no copy
    // starts one while the others run out of work.
    std::vector<size_t> order(chosen.size());
    for (size_t job = 0; job < order.size(); ++job)
        order[job] = job;
    std::vector<int> heights;
    for (size_t i : chosen) {
        auto* block = dynamic_cast<engine::Dictionary*>(blocks->getObjectAtIndex(i));
        heights.push_back(block ? playHeight(block->arrayForKey("elements")) : 0);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return heights[a] > heights[b]; });
    auto check = [&](size_t job) {
        BlockReport report = checkBlock(blocks, chosen[order[job]], options);
        clearStage();
        return encodeReport(report);
    };
    // Checking a block saves it the editor's way; each copy keeps its saves apart.
    engine::FileUtils* files = director_.getFileUtils();
    const std::string writable = files->getWritablePath();
    auto start = [files, writable](int worker) {
        files->setWritablePath(writable + "worker-" + std::to_string(worker) + "/");
    };
    director_.getUserDefault()->prepareForFork();
    const std::vector<std::optional<std::string>> sent =
        runInWorkers(chosen.size(), options.workers, check, start);
    std::vector<std::optional<BlockReport>> checked(chosen.size());
    for (size_t job = 0; job < chosen.size(); ++job) {
        BlockReport report;
        if (sent[job] && decodeReport(*sent[job], report))
            checked[order[job]] = std::move(report);
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        // A block no copy checked (one worker, or a copy that died) is checked here.
        reports.push_back(checked[i] ? std::move(*checked[i])
                                     : checkBlock(blocks, chosen[i], options));
    }
    clearStage();
    return reports;
}

BlockReport LibraryValidator::checkBlock(engine::Array* blocks, size_t i,
                                         const ValidatorOptions& options) {
    const float kk = k();
    const float halfW = 20 * kk;
    const float run = 3 * kk;
    auto blockAt = [blocks](int index) {
        return dynamic_cast<engine::Dictionary*>(
            blocks->getObjectAtIndex(static_cast<size_t>(index)));
    };

    BlockReport report;
    report.index = static_cast<int>(i);
    auto* block = dynamic_cast<engine::Dictionary*>(blocks->getObjectAtIndex(i));
    if (!block) {
        report.name = "#" + std::to_string(i + 1);
        report.problem = "not a dictionary";
        return report;
    }
    report.name = text(block, "name");
    engine::Array* elements = block->arrayForKey("elements");
    report.border = checkBorders(block, &report.topPlatform);
    report.height = playHeight(elements);
    const float top = report.topPlatform * kk;
    const std::string down = text(block, "downType");
    const std::string up = text(block, "upType");
    const bool turns = hasText(block, "downType") && hasText(block, "upType");

    // The ways in: on the ground line as the first block of a run, where the
    // level puts the hero; or standing at the wall on the top platform of a
    // block that can come before it, which the level mirrors this block for
    // when its down type equals the up type it remembers. Meanwhile the
    // level stacks the next block on top, whose lowest platform the hero
    // may meet near the top.
    struct Way {
        std::string label;
        const Ledge* shelf;
        bool mirrored;
    };
    std::vector<Way> ways = {{"ground", nullptr, false}};
    for (const Ledge& shelf : shelves_) {
        ways.push_back(
            {std::string("after a ") + (shelf.upType == "right" ? "right" : "left") + " top",
             &shelf, turns && shelf.upType == down});
    }

    for (const Way& way : ways) {
        const std::string remembered = !turns         ? std::string()
                                       : way.mirrored ? mirroredType(up)
                                                      : up;
        std::vector<const Ledge*> above = nextBlocks(remembered);
        if (above.empty())
            above.push_back(nullptr);
        for (const Ledge* next : above) {
            clearStage();
            Standing start;
            float base = 0;
            float lostBelow = -kFallOut;
            if (!way.shelf) {
                addBlock(elements, 0, way.mirrored);
                start.position = engine::Vec2(450 * kk, 20 * kk);
                start.speedX = run;
            } else {
                const Ledge& shelf = *way.shelf;
                base = kStageBase;
                addBlock(blockAt(shelf.block)->arrayForKey("elements"),
                         base - static_cast<float>(shelf.height), shelf.mirrored);
                addBlock(elements, base, way.mirrored);
                const float shelfTop = base + shelf.p2.y;
                start.position.y = shelfTop + halfW;
                if (shelf.upType == "right") {
                    start.position.x = std::min(shelf.p2.x, 920 * kk) - halfW;
                    start.speedX = -run;
                } else {
                    start.position.x = std::max(shelf.p1.x, 40 * kk) + halfW;
                    start.speedX = run;
                }
                lostBelow = shelfTop - kFallOut;
            }
            if (next) {
                addBlock(blockAt(next->block)->arrayForKey("elements"),
                         base + static_cast<float>(report.height), next->mirrored);
            }
            BlockEntry entry =
                climb(way.label, way.mirrored, base, base + top, start, lostBelow, options);
            if (way.shelf)
                entry.before = way.shelf->blockName + (way.shelf->mirrored ? " mirrored" : "");
            if (next)
                entry.above = next->blockName + (next->mirrored ? " mirrored" : "");
            report.entries.push_back(entry);
        }
    }
    return report;
}

}  // namespace zelvor
