/*
 * Drives the engine frame by frame for tests, with recording devices instead of a screen and
 * speakers. A test calls boot(), usually puts up a scene, then queues touches or keys and calls
 * step() so that the director handles them. Searches walk the node tree from the running scene or
 * a given root. The fixture owns the decoder, the devices and the director, and the director works
 * with raw pointers to the others, so it is built last and destroyed first.
 */
#include "EngineFixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/core/AutoreleasePool.h"
#include "game/GameManager.h"

namespace testing_support {

namespace fs = std::filesystem;

// Each try builds a new UserDefault on the writable folder, so the check sees what is stored there
// and not the running director's copy. The check comes before the clock, so it runs at least once,
// and a false result means it still failed after ten seconds.
bool EngineFixture::storedSoon(const std::function<bool(const engine::UserDefault&)>& check) const {
    engine::AutoreleasePool pool;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (check(engine::UserDefault(writable_)))
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string builtResources() {
    return ZELVOR_TEST_RESOURCES;
}

// The process id separates test programs running at once, and the counter separates folders within
// one: hint "test" in process 4711 gives zelvor-test-4711-0/, then zelvor-test-4711-1/. Process
// ids get reused, so leftovers under the same name are removed first. Callers can append a file
// name directly, thanks to the closing slash.
std::string makeTempFolder(const std::string& hint) {
    static std::atomic<int> counter{0};
    const fs::path base =
        fs::temp_directory_path() /
        ("zelvor-" + hint + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(base);
    fs::create_directories(base);
    return base.string() + "/";
}

void EngineFixture::SetUp() {
    writable_ = makeTempFolder("test");
}

// The engine ends before its folder goes, so nothing it still has to write meets a missing folder.
// With the error code, a failed removal does not throw out of the teardown.
void EngineFixture::TearDown() {
    shutdown();
    std::error_code ec;
    fs::remove_all(writable_, ec);
}

// Ending the earlier engine first lets a test boot twice, and writable_ is left alone so the
// second start finds what the first one stored.
void EngineFixture::boot(int width, int height, const std::string& resources) {
    shutdown();
    decoder_ = std::make_unique<engine::SdlAssetDecoder>();
    device_ = std::make_unique<engine::RecordingRenderDevice>(width, height);
    audio_ = std::make_unique<engine::RecordingAudioDevice>();
    engine::EngineConfig config;
    config.resourceRoot = resources.empty() ? builtResources() : resources;
    config.writablePath = writable_;
    config.decoder = decoder_.get();
    config.renderDevice = device_.get();
    config.audioDevice = audio_.get();
    director_ = std::make_unique<engine::Director>(config);
    director_->setView(std::make_unique<engine::View>(
        "test", engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height))));
}

// The early return makes a second call harmless, as when a test shuts down itself and TearDown
// follows. The game manager is purged while the director still exists, and the devices go after
// the director that points to them.
void EngineFixture::shutdown() {
    if (!director_)
        return;
    zelvor::GameManager::purge();
    director_.reset();
    audio_.reset();
    device_.reset();
    decoder_.reset();
}

void EngineFixture::step(int n) {
    for (int i = 0; i < n; ++i)
        director_->step(true);
}

void EngineFixture::touchDown(engine::Vec2 p, int id) {
    director_->queueTouch(engine::TouchPhase::Began, id, p);
}
void EngineFixture::touchMove(engine::Vec2 p, int id) {
    director_->queueTouch(engine::TouchPhase::Moved, id, p);
}
void EngineFixture::touchUp(engine::Vec2 p, int id) {
    director_->queueTouch(engine::TouchPhase::Ended, id, p);
}

engine::Vec2 EngineFixture::centreOf(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

void EngineFixture::tap(engine::Vec2 p) {
    touchDown(p);
    step();
    touchUp(p);
    step();
}

void EngineFixture::keyDown(engine::KeyCode key) {
    director_->queueKey(key, true);
}
void EngineFixture::keyUp(engine::KeyCode key) {
    director_->queueKey(key, false);
}

namespace {
// Visits a node before its children, in child order. With firstOnly, a filled `out` is the signal
// that stops the remaining siblings at every level; without it, the children of a matching node
// are searched too.
void walk(engine::Node* n, const std::function<bool(engine::Node*)>& pred,
          std::vector<engine::Node*>& out, bool firstOnly) {
    if (!n || (firstOnly && !out.empty()))
        return;
    if (pred(n)) {
        out.push_back(n);
        if (firstOnly)
            return;
    }
    for (engine::Node* c : n->getChildren())
        walk(c, pred, out, firstOnly);
}
}  // namespace

// A null root means the running scene, and if there is none either, the walk ends at once and the
// result is null.
engine::Node* EngineFixture::findNode(const std::function<bool(engine::Node*)>& pred,
                                      engine::Node* root) const {
    std::vector<engine::Node*> out;
    walk(root ? root : director_->getRunningScene(), pred, out, true);
    return out.empty() ? nullptr : out.front();
}

std::vector<engine::Node*> EngineFixture::findAll(const std::function<bool(engine::Node*)>& pred,
                                                  engine::Node* root) const {
    std::vector<engine::Node*> out;
    walk(root ? root : director_->getRunningScene(), pred, out, false);
    return out;
}

engine::Node* EngineFixture::findByTag(int tag, engine::Node* root) const {
    return findNode([tag](engine::Node* n) { return n->getTag() == tag; }, root);
}

engine::Node* EngineFixture::findByName(const std::string& name, engine::Node* root) const {
    return findNode([&name](engine::Node* n) { return n->getName() == name; }, root);
}

void EngineFixture::runScene(engine::Scene* scene) {
    if (director_->getRunningScene())
        director_->replaceScene(scene);
    else
        director_->runWithScene(scene);
    step();
}

}  // namespace testing_support
