#pragma once
// The game's engine without a window, for the tools: the image decoder, a
// render device (the recording one, or the software renderer when pictures
// are wanted), a director at the given design size reading the images made
// for 960-point screens, and a fresh writable folder that is removed again.
// The host's methods are there and do nothing. One at a time, like the
// director itself.

#include <memory>
#include <string>

#include "engine/backend/headless/RecordingRenderDevice.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/director/Director.h"

namespace zelvor {

class HeadlessGame {
  public:
    enum class Drawing { Recorded, Software };

    // `resources`: the built resource folder. Check ok() before use.
    HeadlessGame(const std::string& resources, int width, int height,
                 Drawing drawing = Drawing::Recorded);
    // Ends the game manager first, then the engine; removes the writable folder.
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    bool ok() const { return director_ != nullptr; }
    // One line saying why the engine could not start.
    const std::string& error() const { return error_; }

    engine::Director& director() { return *director_; }
    engine::SdlAssetDecoder& decoder() { return decoder_; }
    // The software renderer; null with Drawing::Recorded.
    engine::SdlRenderDevice* software() { return software_.get(); }
    const std::string& writable() const { return writable_; }

  private:
    std::string error_;
    std::string writable_;
    engine::SdlAssetDecoder decoder_;
    std::unique_ptr<engine::RecordingRenderDevice> recording_;
    std::unique_ptr<engine::SdlRenderDevice> software_;
    std::unique_ptr<engine::Director> director_;
};

}  // namespace zelvor
