#pragma once
// What the SDL backend's tests share: a temp folder, an environment variable
// and the log for one scope, and small pictures and quads drawn on the
// software render device.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/render/Image.h"

namespace sdltest {

using namespace engine;
namespace fs = std::filesystem;

// A folder of its own under the system's temp folder, removed at the end.
class TempDir {
  public:
    explicit TempDir(const std::string& hint) {
        path_ =
            fs::temp_directory_path() / ("zelvor-sdl-" + hint + "-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(counter()++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

  private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    fs::path path_;
};

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// Collects log lines for one scope.
class LogCapture {
  public:
    LogCapture() {
        previous_ = setLogSink([this](LogPriority, const std::string& tag, const std::string& msg) {
            lines.push_back(tag + ": " + msg);
        });
    }
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines;

  private:
    LogSink previous_;
};

inline Image solidImage(int w, int h, Color4B c) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return img;
}

inline Color4B at(const Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline std::string str(Color4B c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// Frame by frame, SDL's pictures and ours are the same bytes; the first few
// pixels that differ in a frame are named.
inline void expectSameFrames(const std::vector<Image>& sdl, const std::vector<Image>& ours, int w,
                             int h) {
    ASSERT_EQ(sdl.size(), ours.size());
    for (size_t f = 0; f < sdl.size(); ++f) {
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(sdl[f], x, y) != at(ours[f], x, y) && differing++ < 3)
                    ADD_FAILURE() << "frame " << f << " at " << x << "," << y << ": SDL "
                                  << str(at(sdl[f], x, y)) << ", ours " << str(at(ours[f], x, y));
        EXPECT_EQ(differing, 0) << "frame " << f;
    }
}

inline ::testing::AssertionResult near(Color4B got, Color4B want, int tolerance) {
    const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g),
                            std::abs(got.b - want.b), std::abs(got.a - want.a)});
    if (d <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << str(got) << ", want " << str(want) << " ±" << tolerance;
}

// A quad over the pixel rectangle (corners top left, top right, bottom left,
// bottom right), texture 0..1 across it.
inline std::vector<Vertex> rectQuad(float x0, float y0, float x1, float y1, Color4B top,
                                    Color4B bottom) {
    return {
        {x0, y0, 0, 0, top}, {x1, y0, 1, 0, top}, {x0, y1, 0, 1, bottom}, {x1, y1, 1, 1, bottom}};
}

// A w × h quad turned by `degrees` (clockwise on screen, y down) about its centre.
inline std::vector<Vertex> turnedQuad(Vec2 centre, float w, float h, float degrees, Color4B tint) {
    const float a = degrees / kDegreesPerRadian;
    const float c = std::cos(a), s = std::sin(a);
    auto corner = [&](float lx, float ly, float u, float v) {
        return Vertex{centre.x + lx * c - ly * s, centre.y + lx * s + ly * c, u, v, tint};
    };
    const Vertex tl = corner(-w / 2, -h / 2, 0, 0), tr = corner(w / 2, -h / 2, 1, 0);
    const Vertex bl = corner(-w / 2, h / 2, 0, 1), br = corner(w / 2, h / 2, 1, 1);
    return {tl, tr, bl, br};
}

// A quad as the renderer sends it: corners bottom-left, bottom-right,
// top-left, top-right, each showing the texture corner `uv[i]` (0 or 1 each).
inline std::vector<Vertex> mappedQuad(float x0, float y0, float x1, float y1, const float uv[4][2],
                                      Color4B tint) {
    const Vertex bl{x0, y1, uv[0][0], uv[0][1], tint}, br{x1, y1, uv[1][0], uv[1][1], tint};
    const Vertex tl{x0, y0, uv[2][0], uv[2][1], tint}, tr{x1, y0, uv[3][0], uv[3][1], tint};
    return {bl, br, tl, tr};
}

// Draws quads, four corners each, in one call.
inline void draw(SdlRenderDevice& d, TextureId tex, BlendMode blend, const std::vector<Vertex>& v) {
    d.drawQuads(tex, blend, v.data(), static_cast<int>(v.size() / 4));
}

inline Image readBack(SdlRenderDevice& d) {
    Image out;
    EXPECT_TRUE(d.readPixels(out));
    return out;
}

// SDL events as a window would send them.
inline SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                             Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event mouseMotion(int x, int y, Uint32 state = SDL_BUTTON_LMASK, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

inline SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode,
                          bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

}  // namespace sdltest
