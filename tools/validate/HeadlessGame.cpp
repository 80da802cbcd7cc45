/*
 * Brings up a director over a temporary writable folder and a device that records or draws in
 * memory, then takes it all down. A failed start sets error_ and returns before director_ exists,
 * which is what ok() tests, so the destructor must also cope with a half-built object.
 */
#include "tools/validate/HeadlessGame.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/director/View.h"
#include "game/GameManager.h"

namespace zelvor {

namespace fs = std::filesystem;

HeadlessGame::HeadlessGame(const std::string& resources, int width, int height, Drawing drawing) {
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) {
        error_ = "no resource folder '" + resources + "'";
        return;
    }
    // mkdtemp replaces the six X's in place, so pattern afterwards holds the real folder name.
    // Testing ec first keeps it from running on an empty base path.
    std::string pattern = (fs::temp_directory_path(ec) / "zelvor-tool-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
        error_ = "cannot make a writable folder under the system's temporary folder";
        return;
    }
    writable_ = pattern + "/";

    engine::RenderDevice* device = nullptr;
    if (drawing == Drawing::Software) {
        software_ = engine::SdlRenderDevice::createOffscreen(width, height);
        if (!software_) {
            error_ = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                     " picture in memory";
            return;
        }
        // Only borrowed here: the member keeps ownership, so it has to outlive the director that
        // gets this pointer.
        device = software_.get();
    } else {
        recording_ = std::make_unique<engine::RecordingRenderDevice>(width, height);
        device = recording_.get();
    }

    engine::EngineConfig config;
    config.resourceRoot = resources;
    config.writablePath = writable_;
    config.decoder = &decoder_;
    config.renderDevice = device;
    config.audioDevice = nullptr;
    director_ = std::make_unique<engine::Director>(config);
    director_->setView(std::make_unique<engine::View>(
        "zelvor", engine::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)), 1.0f));
    director_->setAnimationInterval(1.0 / 60.0);
    // The images drawn for 960-point screens, as the game picks them at k = 1.
    director_->getFileUtils()->addSearchPath("ipad");
    for (const char* method : {"showAd", "displayInterstitial", "rateGame"})
        director_->getHostBridge()->registerStaticMethod(method, "()V", [] {});
}

HeadlessGame::~HeadlessGame() {
    if (director_) {
        GameManager::purge();
        director_.reset();
    }
    software_.reset();
    recording_.reset();
    if (!writable_.empty()) {
        // With an error code, a failed removal does not throw, which inside a destructor would end
        // the process.
        std::error_code ec;
        fs::remove_all(writable_, ec);
    }
}

}  // namespace zelvor
