#pragma once
// What the fuzz targets share: one headless engine for the whole run, with a
// decoder that makes every image a plain square and every text a plain strip
// (the readers are under test, not SDL), on the built resources.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "engine/backend/headless/RecordingAudioDevice.h"
#include "engine/backend/headless/RecordingRenderDevice.h"
#include "engine/core/Log.h"
#include "engine/director/Director.h"
#include "engine/render/AssetDecoder.h"

namespace fuzz {

class PlainDecoder : public engine::AssetDecoder {
  public:
    bool decodeImage(const std::string&, engine::Image& out, std::string&) override {
        out.width = out.height = 256;
        out.rgba.assign(256 * 256 * 4, 255);
        return true;
    }
    bool renderText(const engine::FontSpec& font, const std::string& text, engine::Image& out,
                    std::string&) override {
        // As wide as the text would be: a text too long to draw shows here.
        out.width = static_cast<int>(std::min<size_t>(text.size(), 4096) * 8);
        out.height = std::max(1, static_cast<int>(font.size));
        out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
        return true;
    }
    bool encodePng(const engine::Image&, const std::string&) override { return false; }
};

// A folder of the fuzz run's own, emptied by nobody: every input overwrites it.
inline std::string scratchFolder() {
    static const std::string dir = [] {
        std::string d = "/tmp/zelvor-fuzz-" + std::to_string(::getpid()) + "/";
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct Engine {
    PlainDecoder decoder;
    engine::RecordingRenderDevice device{960, 640};
    engine::RecordingAudioDevice audio;
    std::unique_ptr<engine::Director> director;

    Engine() {
        // The readers' one-line complaints would drown the fuzzer's own output.
        engine::setLogSink([](engine::LogPriority, const std::string&, const std::string&) {});
        engine::EngineConfig config;
        const char* resources = std::getenv("ZELVOR_FUZZ_RESOURCES");
        config.resourceRoot = resources ? resources : ZELVOR_FUZZ_RESOURCES;
        config.writablePath = scratchFolder() + "writable/";
        config.decoder = &decoder;
        config.renderDevice = &device;
        config.audioDevice = &audio;
        director = std::make_unique<engine::Director>(config);
        director->setView(std::make_unique<engine::View>("fuzz", engine::Rect(0, 0, 960, 640)));
        director->getFileUtils()->addSearchPath("ipad");
    }
};

inline Engine& engineOnce() {
    static Engine* e = new Engine();  // lives as long as the run
    return *e;
}

}  // namespace fuzz
