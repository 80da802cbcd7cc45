#include "engine/backend/sdl/SdlPlatform.h"

#include <SDL.h>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/backend/sdl/SdlAudioDevice.h"
#include "engine/backend/sdl/SdlInput.h"
#include "engine/backend/sdl/SdlRenderDevice.h"
#include "engine/backend/sdl/SdlWindowState.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/director/DirectorInput.h"
#include "engine/director/View.h"
#include "engine/render/Image.h"

namespace engine {

namespace {

// The director's input, with the desktop's debug toggle on D.
class DesktopInput : public DirectorInput {
  public:
    DesktopInput(Director& director, std::function<void()> toggleOverlay)
        : DirectorInput(director), toggleOverlay_(std::move(toggleOverlay)) {}

    void key(KeyCode key, bool pressed) override {
        // D while typing is a letter, not the debug toggle; Ctrl+D is the
        // editor's duplicate.
        if (key == KeyCode::Ctrl)
            ctrlDown_ = pressed;
        if (key == KeyCode::D && pressed && !ctrlDown_ && !director().getFocusedEditBox()) {
            toggleOverlay_();
        }
        DirectorInput::key(key, pressed);
    }

  private:
    std::function<void()> toggleOverlay_;
    bool ctrlDown_ = false;
};

// "draw calls: N" in the top left corner, drawn after the game's frame.
class DrawCallOverlay {
  public:
    DrawCallOverlay(AssetDecoder& decoder, SDL_Window* window)
        : decoder_(decoder), window_(window) {}

    void draw(SdlRenderDevice& device) {
        const int calls = device.drawCalls();
        // The time changes every frame: shown a few times a second, readable.
        const Uint64 now = SDL_GetTicks64();
        if (calls != shownCalls_ || !texture_ || now - shownAt_ >= 250) {
            shownAt_ = now;
            shownMs_ = device.frameMilliseconds();
            refresh(device, calls);
        }
        if (!texture_) {
            return;
        }
        // Text is rasterised at one pixel per point; on a high-DPI drawable
        // it is scaled up to keep its size on screen.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const float s = ww > 0 ? static_cast<float>(device.pixelWidth()) / ww : 1.0f;
        const float pad = 4 * s;
        const float x0 = 8 * s, y0 = 8 * s;
        const float x1 = x0 + width_ * s, y1 = y0 + height_ * s;
        const Color4B shade{0, 0, 0, 160};
        const Vertex back[4] = {
            {x0 - pad, y0 - pad, 0, 0, shade},
            {x1 + pad, y0 - pad, 0, 0, shade},
            {x0 - pad, y1 + pad, 0, 0, shade},
            {x1 + pad, y1 + pad, 0, 0, shade},
        };
        device.drawQuads(0, BlendMode::Alpha, back, 1);
        const Color4B ink{255, 255, 80, 255};
        const Vertex text[4] = {
            {x0, y0, 0, 0, ink},
            {x1, y0, 1, 0, ink},
            {x0, y1, 0, 1, ink},
            {x1, y1, 1, 1, ink},
        };
        device.drawQuads(texture_, BlendMode::Alpha, text, 1);
    }

  private:
    void refresh(SdlRenderDevice& device, int calls) {
        if (texture_) {
            device.destroyTexture(texture_);
            texture_ = 0;
        }
        shownCalls_ = calls;
        FontSpec font;
        font.font = "Helvetica";
        font.isSystemFont = true;
        font.size = 16;
        Image image;
        std::string error;
        char ms[32];
        std::snprintf(ms, sizeof ms, "  %.1f ms", shownMs_);
        if (!decoder_.renderText(font, "draw calls: " + std::to_string(calls) + ms, image, error)) {
            if (!complained_) {
                complained_ = true;
                log(LogPriority::Warn, "desktop", "cannot show draw calls: " + error);
            }
            return;
        }
        width_ = image.width;
        height_ = image.height;
        texture_ = device.createTexture(image);
    }

    AssetDecoder& decoder_;
    SDL_Window* window_;
    TextureId texture_ = 0;
    int shownCalls_ = -1;
    Uint64 shownAt_ = 0;
    double shownMs_ = 0;
    int width_ = 0, height_ = 0;
    bool complained_ = false;
};

// Game controllers through SDL's game controller API, plugged in before the
// start or while the game runs. A (or any face button) is a tap in the
// window's open middle, Start pauses and resumes (P), B goes back (Escape).
class Gamepads {
  public:
    static constexpr int kTouchId = 100;  // clear of the mouse's and the fingers'

    Gamepads() : ok_(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {}
    ~Gamepads() {
        for (auto& [id, pad] : pads_)
            SDL_GameControllerClose(pad);
        if (ok_)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // True when the event was a controller's.
    bool handle(const SDL_Event& e, Director& director) {
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                    const SDL_JoystickID id =
                        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                    if (pads_.count(id))
                        SDL_GameControllerClose(pad);
                    else
                        pads_[id] = pad;
                }
                return true;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                    SDL_GameControllerClose(it->second);
                    pads_.erase(it);
                }
                return true;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                button(static_cast<SDL_GameControllerButton>(e.cbutton.button),
                       e.type == SDL_CONTROLLERBUTTONDOWN, director);
                return true;
            default:
                return false;
        }
    }

  private:
    void button(SDL_GameControllerButton b, bool down, Director& director) {
        switch (b) {
            case SDL_CONTROLLER_BUTTON_A:
            case SDL_CONTROLLER_BUTTON_X:
            case SDL_CONTROLLER_BUTTON_Y: {
                if (down == tapDown_)
                    return;
                tapDown_ = down;
                const Size win = director.getWinSize();
                director.queueTouch(down ? TouchPhase::Began : TouchPhase::Ended, kTouchId,
                                    Vec2(win.width / 2, win.height * 3 / 5));
                return;
            }
            case SDL_CONTROLLER_BUTTON_B:
                director.queueKey(KeyCode::Escape, down);
                return;
            case SDL_CONTROLLER_BUTTON_START:
                director.queueKey(KeyCode::P, down);
                return;
            default:
                return;
        }
    }

    bool ok_;
    bool tapDown_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
};

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// Keeps SDL's video subsystem up for the run.
class VideoSubsystem {
  public:
    VideoSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {}
    ~VideoSubsystem() {
        if (ok_) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
    }
    VideoSubsystem(const VideoSubsystem&) = delete;
    VideoSubsystem& operator=(const VideoSubsystem&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Without a display SDL quietly falls back to its invisible "offscreen"
// driver; a window nobody can see is no desktop. Chosen on purpose (tests,
// SDL_VIDEODRIVER=dummy) it is fine.
bool isRealDisplay() {
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) {
        return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void setWindowIcon(SDL_Window* window, AssetDecoder& decoder, const std::string& file) {
    if (file.empty())
        return;
    Image icon;
    std::string error;
    if (!decoder.decodeImage(file, icon, error) || icon.empty()) {
        log(LogPriority::Debug, "desktop", "no window icon: " + error);
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

void setSurfaceAttributes(const SurfaceAttributes& a) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// What the player does to the game (not to the window).
bool isPlayerInput(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return false;
    }
}

// SDL's own messages join ours, so that they are quiet unless asked for
// (--verbose) like every other debug line; its errors stay warnings.
void sdlLogLine(void*, int, SDL_LogPriority priority, const char* message) {
    log(priority >= SDL_LOG_PRIORITY_ERROR ? LogPriority::Warn : LogPriority::Debug, "sdl",
        message ? message : "");
}

}  // namespace

int runDesktop(Application& app, const DesktopOptions& options) {
    SDL_LogSetOutputFunction(sdlLogLine, nullptr);
    // Touch screens give fingers and the mouse gives the mouse; neither is
    // to be faked from the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    VideoSubsystem video;
    if (!video.ok()) {
        log(LogPriority::Error, "desktop",
            std::string("no display to open a window on (") + SDL_GetError() + ")");
        return kDesktopNoDisplay;
    }
    if (!isRealDisplay()) {
        log(LogPriority::Error, "desktop", "no display to open a window on (no X11 or Wayland)");
        return kDesktopNoDisplay;
    }

    // The drawing surface is fixed before the window exists. The window starts
    // hidden so the render device can be handed to the director from the
    // start; it takes its real size and title once the application has made
    // its view.
    setSurfaceAttributes(app.surfaceAttributes());
    const bool sizeGiven = options.windowWidth > 0 && options.windowHeight > 0;
    std::optional<WindowState> remembered;
    if (!sizeGiven && !options.windowStateFile.empty()) {
        std::string text;
        const std::string folder =
            options.writablePath.empty() ? FileUtils::defaultWritablePath() : options.writablePath;
        if (readWholeFile((std::filesystem::path(folder) / options.windowStateFile).string(), text))
            remembered = parseWindowState(text);
    }
    int startW = sizeGiven ? options.windowWidth : remembered ? remembered->width : 960;
    int startH = sizeGiven ? options.windowHeight : remembered ? remembered->height : 640;
    std::vector<ScreenArea> screens;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(i, &usable) == 0)
            screens.push_back({usable.x, usable.y, usable.w, usable.h});
    }
    const WindowPlace place = placeWindow(remembered, startW, startH, screens);
    startW = place.width;
    startH = place.height;
    const int startX = place.centred ? SDL_WINDOWPOS_CENTERED : place.x;
    const int startY = place.centred ? SDL_WINDOWPOS_CENTERED : place.y;
    std::unique_ptr<SDL_Window, WindowDeleter> window(
        SDL_CreateWindow(options.windowTitle.c_str(), startX, startY, startW, startH,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE));
    if (!window) {
        log(LogPriority::Error, "desktop",
            std::string("no display to open a window on (") + SDL_GetError() + ")");
        return kDesktopNoDisplay;
    }
    std::unique_ptr<SdlRenderDevice> device = SdlRenderDevice::createForWindow(window.get());
    if (!device) {
        return kDesktopLaunchFailed;
    }
    SdlAssetDecoder decoder;
    SdlAudioDevice audio;
    DrawCallOverlay overlay(decoder, window.get());
    bool overlayOn = false;
    auto showOverlay = [&](bool on) {
        overlayOn = on;
        if (on) {
            device->setOverlay([&overlay](SdlRenderDevice& d) { overlay.draw(d); });
        } else {
            device->setOverlay(nullptr);
        }
    };

    {
        EngineConfig config;
        config.resourceRoot = options.resourceRoot;
        config.writablePath = options.writablePath;
        config.decoder = &decoder;
        config.renderDevice = device.get();
        config.audioDevice = &audio;
        // Declared after the devices: the director's textures and sounds go first.
        Director director(config);
        director.getRenderer()->setDevice(device.get());
        // The game's frame: the size asked for, else the window's drawable
        // pixels (on a high-DPI screen more than its points), which decide
        // the layout and the art's resolution.
        // Otherwise the application makes its own view, as it would on a
        // desktop without a host's window, and the window takes its size.
        const bool highDpi = device->pixelWidth() != startW || device->pixelHeight() != startH;
        const bool platformView = sizeGiven || remembered || highDpi;
        if (platformView) {
            const int frameW = sizeGiven ? options.windowWidth : std::max(1, device->pixelWidth());
            const int frameH =
                sizeGiven ? options.windowHeight : std::max(1, device->pixelHeight());
            director.setView(std::make_unique<View>(
                options.windowTitle,
                Rect(0, 0, static_cast<float>(frameW), static_cast<float>(frameH)),
                static_cast<float>(startW) / static_cast<float>(frameW)));
        }
        if (options.beforeLaunch)
            options.beforeLaunch(director);
        auto launchFailed = [&](const char* why) {
            log(LogPriority::Error, "desktop", why);
            if (options.beforeShutdown)
                options.beforeShutdown(director);
            return kDesktopLaunchFailed;
        };
        if (!app.didFinishLaunching())
            return launchFailed("the application did not start");
        View* view = director.getView();
        if (!view)
            return launchFailed("the application made no drawing view");
        if (view->getResolutionPolicy() == ResolutionPolicy::ExactFit) {
            // A window of another shape than the layout: the layout is shown
            // whole in the largest rectangle of its own shape, never stretched.
            const Size design = view->getDesignSize();
            const Size asked = view->getFrameSize();
            const float s = std::min(asked.width / design.width, asked.height / design.height);
            view->setFrameSize(Size(std::max(1.0f, std::floor(design.width * s)),
                                    std::max(1.0f, std::floor(design.height * s))));
        }
        if (!platformView) {
            const float zoom = view->getFrameZoom() > 0 ? view->getFrameZoom() : 1.0f;
            startW = std::max(1, static_cast<int>(std::lround(view->getFrameSize().width * zoom)));
            startH = std::max(1, static_cast<int>(std::lround(view->getFrameSize().height * zoom)));
            SDL_SetWindowSize(window.get(), startW, startH);
            SDL_SetWindowPosition(window.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        const Size frame = view->getFrameSize();
        // Whatever the window becomes (resized, fullscreen), the frame keeps
        // its shape inside it, with bars; SDL hands the mouse over in frame
        // points then.
        device->setLetterbox(static_cast<int>(frame.width), static_cast<int>(frame.height));
        setWindowIcon(window.get(), decoder, options.iconFile);
        SDL_ShowWindow(window.get());
        if (remembered && remembered->fullscreen)
            SDL_SetWindowFullscreen(window.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
        WindowState windowed;  // the last size and place outside fullscreen
        // SDL gives the place of what is inside the window's frame; a window
        // manager puts the frame's corner where the window is opened.
        auto notePlace = [&] {
            int x = 0, y = 0, top = 0, left = 0;
            SDL_GetWindowPosition(window.get(), &x, &y);
            if (SDL_GetWindowBordersSize(window.get(), &top, &left, nullptr, nullptr) != 0)
                top = left = 0;
            windowed.x = x - left;
            windowed.y = y - top;
        };
        notePlace();
        windowed.width = startW;
        windowed.height = startH;
        auto noteWindowed = [&] {
            if (SDL_GetWindowFlags(window.get()) &
                (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
                return;
            notePlace();
            SDL_GetWindowSize(window.get(), &windowed.width, &windowed.height);
        };
        auto toggleFullscreen = [&] {
            const bool on = SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN;
            if (!on)
                noteWindowed();
            SDL_SetWindowFullscreen(window.get(), on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        };

        Gamepads gamepads;
        DesktopInput sink(director, [&] { showOverlay(!overlayOn); });
        SdlInput input(sink, *view);
        input.setWindowSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
        showOverlay(options.showDrawCalls);

        // Pages open in the system's browser, outside the game's window.
        director.getHostBridge()->setUrlOpener(
            [](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });
        director.getHostBridge()->setClipboardWriter(
            [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; });
        if (options.afterLaunch) {
            options.afterLaunch(director);
        }

        bool quit = false;
        bool fastReplay = false;
        bool focused = true;
        bool minimised = false;
        bool background = false;
        // Background is "minimised or not focused"; the application hears
        // each change once.
        auto updateBackground = [&] {
            if (options.replay)
                return;  // the recording went to the background where it did
            const bool nowBackground = minimised || !focused;
            if (nowBackground == background) {
                return;
            }
            background = nowBackground;
            if (background) {
                input.cancelAll();  // a drag cut off by the switch must not stay held
                app.didEnterBackground();
            } else {
                app.willEnterForeground();
            }
        };
        auto handleEvent = [&](const SDL_Event& e) {
            if (director.getView() && director.getView() != &input.getView()) {
                input.setView(*director.getView());
            }
            // F11 and Alt+Enter are the window's, as in every desktop game.
            if (e.type == SDL_KEYDOWN && !e.key.repeat &&
                (e.key.keysym.sym == SDLK_F11 ||
                 ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                  (e.key.keysym.mod & KMOD_ALT)))) {
                toggleFullscreen();
                return;
            }
            if (options.replay && isPlayerInput(e)) {
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)
                    quit = true;
                // Tab: the replay at double speed, and back.
                if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_TAB)
                    fastReplay = !fastReplay;
                return;
            }
            if (input.handle(e) || gamepads.handle(e, director)) {
                return;
            }
            switch (e.type) {
                case SDL_QUIT:
                    // The game may ask first (unsaved work); it ends the
                    // loop itself once answered.
                    quit = options.replay || director.mayClose();
                    break;
                case SDL_APP_DIDENTERBACKGROUND:
                    minimised = true;
                    updateBackground();
                    break;
                case SDL_APP_WILLENTERFOREGROUND:
                    minimised = false;
                    updateBackground();
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_CLOSE:
                            quit = options.replay || director.mayClose();
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            focused = false;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            focused = true;
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                            minimised = true;
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_SHOWN:
                            minimised = false;
                            break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                        case SDL_WINDOWEVENT_MOVED:
                            noteWindowed();
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                            // Stopped in the background, the picture is still ours
                            // to show: no smears of other windows on it.
                            if (!director.isAnimating())
                                director.drawScene();
                            break;
                        default:
                            break;
                    }
                    updateBackground();
                    break;
                default:
                    break;
            }
        };

        auto runFrame = [&](bool draw) {
            if (options.runFrame)
                options.runFrame(director, draw);
            else
                director.step(draw);
        };
        const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();
        FrameClock clock;
        long frames = 0;
        while (!quit) {
            SDL_Event e;
            if (!director.isAnimating()) {
                // Stopped: sleep until something happens instead of spinning.
                if (SDL_WaitEventTimeout(&e, 100)) {
                    handleEvent(e);
                }
            }
            while (SDL_PollEvent(&e)) {
                handleEvent(e);
            }
            const Uint64 now = SDL_GetPerformanceCounter();
            const double elapsed = static_cast<double>(now - last) / ticksPerSecond;
            last = now;
            if (quit || director.isQuitRequested()) {
                break;
            }
            if (!director.isAnimating()) {
                clock.stop();
                continue;
            }
            if (frames < options.fastUntilFrame) {
                // Skipping ahead: a burst at a time, so that the window still
                // answers (Escape ends the replay) and shows where it is.
                constexpr long kSkipBurst = 240;
                long burst = std::min(kSkipBurst, options.fastUntilFrame - frames);
                if (options.maxFrames > 0)
                    burst = std::min(burst, options.maxFrames - frames);
                for (long i = 0; i < burst; ++i)
                    runFrame(i == burst - 1);
                frames += burst;
                clock.stop();
                if (options.maxFrames > 0 && frames >= options.maxFrames)
                    break;
                continue;
            }
            const double interval = director.getAnimationInterval();
            // The assist's slower game and a replay watched at double speed
            // change how much game time a second of real time is worth.
            const double speed = director.getGameSpeed() * (fastReplay ? 2.0 : 1.0);
            long steps = clock.due(elapsed * speed, interval,
                                   options.maxFrames > 0 ? options.maxFrames - frames : -1);
            for (long i = 0; i < steps; ++i) {
                // Only the last frame of a burst is worth drawing.
                runFrame(i == steps - 1);
                if (director.isQuitRequested()) {
                    steps = i + 1;
                    break;
                }
            }
            frames += steps;
            if (options.maxFrames > 0 && frames >= options.maxFrames) {
                break;
            }
            if (director.isQuitRequested()) {
                break;
            }
            if (steps == 0) {
                // Ahead of the clock (no vsync, or a display faster than the
                // frame rate): wait for the next frame's time.
                const double wait = clock.untilNext(interval) / speed;
                if (wait > 0.002) {
                    SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
                }
            }
        }
        if (!sizeGiven && !options.windowStateFile.empty()) {
            noteWindowed();
            windowed.fullscreen = SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN;
            // Through the data folder's gate: a read-only game leaves it be.
            const FileUtils* files = director.getFileUtils();
            if (!files->writeWritableFile(options.windowStateFile, formatWindowState(windowed)) &&
                !files->isWritableReadOnly())
                log(LogPriority::Warn, "desktop",
                    files->getWritablePath() + options.windowStateFile +
                        ": cannot remember the window's place");
        }
        device->setOverlay(nullptr);  // the overlay dies before the device
        if (options.beforeShutdown) {
            options.beforeShutdown(director);
        }
    }
    return 0;
}

}  // namespace engine
