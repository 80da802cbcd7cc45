// What the window's own renderer draws: every scene is played in a real window
// on a private X server (SDL's GPU renderer where there is one) and again
// headless by the software renderer, and the two last frames must match. The
// shop's diamond icon once went missing in a window and nowhere else.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "PictureCompare.h"
#include "RecordedRuns.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"

namespace {

namespace fs = std::filesystem;
using recorded_runs::readFile;

using recorded_runs::startQuietly;
using recorded_runs::waitFor;

// A private X server (Xvfb) for the test's windows, stopped when it goes.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::string& logPath) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // Xvfb picks a free display and writes its number to the pipe.
        pid_ = startQuietly({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                             "1600x1200x24", "-nolisten", "tcp"},
                            logPath);
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        std::string number;
        while (pid_ > 0 && poll(&p, 1, 10000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitFor(pid_);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

bool haveXvfb() {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(dir) + "Xvfb").c_str(), X_OK) == 0)
            return true;
    return false;
}

struct Scene {
    const char* name;
    std::vector<std::string> args;
    const char* input;
};

TEST(WindowPictures, EverySceneLooksInAWindowAsItDoesHeadless) {
    if (!haveXvfb())
        GTEST_SKIP() << "no Xvfb (scripts/setup.sh installs it)";
    const std::string dir = testing_support::makeTempFolder("window-pictures");

    const std::string source = ZELVOR_SOURCE_DIR;
    const std::string library = source + "/tests/golden/library.plist";
    const std::string thorn = source + "/tests/fixtures/runner_thorn.plist";
    const char* tap = "5 touch down 480 400\n6 touch up 480 400\n";
    // Short runs: a window plays in real time. Both sides stop on the same frame.
    const std::vector<Scene> scenes = {
        {"splash",
         {"--frames", "20", "--seed", "1", "--window", "1136x640", "--library", library},
         ""},
        {"start",
         {"--frames", "60", "--scene", "play", "--seed", "1", "--window", "1136x640", "--library",
          library},
         ""},
        {"run",
         {"--frames", "150", "--scene", "play", "--seed", "7", "--window", "1136x640", "--library",
          library},
         tap},
        {"gameover",
         {"--frames", "110", "--scene", "play", "--seed", "1", "--window", "1136x640", "--library",
          thorn},
         tap},
        {"pause",
         {"--frames", "40", "--scene", "play", "--seed", "1", "--window", "1136x640", "--library",
          thorn},
         "5 touch down 480 400\n6 touch up 480 400\n20 key down ESC\n21 key up ESC\n"},
        {"shop",
         {"--frames", "30", "--scene", "shop", "--seed", "4", "--window", "1136x640", "--library",
          library},
         ""},
        {"editor",
         {"--frames", "20", "--scene", "editor", "--seed", "2", "--window", "960x640", "--library",
          library},
         ""},
        {"picker",
         {"--frames", "40", "--scene", "editor", "--seed", "2", "--window", "960x640", "--library",
          library},
         "5 touch down 860 619\n6 touch up 860 619\n"},
    };

    // All at once: the windows take their frames' real time side by side,
    // each on a display of its own (without a window manager a window that
    // opens takes the focus from the others, and they pause).
    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    // The X and GL libraries SDL opens and closes again leave allocations
    // behind that the leak checker cannot even name; our own code's leaks on
    // the window's path are checked by the window runs on SDL's dummy driver.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string windowAsanOptions = "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                          (asan && *asan ? ":" : "") + "detect_leaks=0";
    struct Running {
        pid_t window = -1, headless = -1;
    };
    std::vector<Running> running;
    for (const Scene& s : scenes) {
        const std::string base = dir + s.name;
        recorded_runs::writeFile(base + "-input.txt", s.input);
        auto command = [&](const std::string& side) {
            std::vector<std::string> all = {ZELVOR_BINARY};
            all.insert(all.end(), s.args.begin(), s.args.end());
            all.insert(all.end(), {"--input", base + "-input.txt", "--writable", base + "-" + side,
                                   "--screenshot", base + "-" + side + ".png"});
            return all;
        };
        std::vector<std::string> window = command("window");
        std::vector<std::string> headless = command("headless");
        headless.insert(headless.begin() + 1, {"--headless", "--draw-every-frame"});
        displays.push_back(std::make_unique<VirtualDisplay>(base + "-xvfb.txt"));
        ASSERT_FALSE(displays.back()->display().empty())
            << "Xvfb did not start: " << readFile(base + "-xvfb.txt");
        Running r;
        r.window = startQuietly(window, base + "-window.txt",
                                {"DISPLAY=" + displays.back()->display(), "SDL_VIDEODRIVER=x11",
                                 "SDL_AUDIODRIVER=dummy", windowAsanOptions});
        r.headless = startQuietly(headless, base + "-headless.txt");
        running.push_back(r);
    }

    engine::SdlAssetDecoder decoder;
    bool allPassed = true;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const std::string base = dir + scenes[i].name;
        const int windowStatus = waitFor(running[i].window, 60);
        const int headlessStatus = waitFor(running[i].headless, 60);
        EXPECT_EQ(headlessStatus, 0) << scenes[i].name << ": " << readFile(base + "-headless.txt");
        const std::string windowLog = readFile(base + "-window.txt");
        EXPECT_EQ(windowStatus, 0) << scenes[i].name << ": " << windowLog;
        EXPECT_EQ(windowLog.find("headless demo"), std::string::npos)
            << scenes[i].name << ": no window opened: " << windowLog;
        engine::Image windowShot, headlessShot;
        std::string error;
        if (!decoder.decodeImage(base + "-window.png", windowShot, error) ||
            !decoder.decodeImage(base + "-headless.png", headlessShot, error)) {
            ADD_FAILURE() << scenes[i].name << ": " << error;
            allPassed = false;
            continue;
        }
        if (std::string(scenes[i].name) == "shop") {
            // The test would have caught the icon that went missing: the
            // counter's diamond painted over with the background beside it.
            engine::Image blanked = windowShot;
            const std::vector<uint8_t> background(blanked.pixel(1124, 100),
                                                  blanked.pixel(1124, 100) + 4);
            for (int y = 22; y < 78; ++y)
                for (int x = 1056; x < 1116; ++x)
                    std::copy(background.begin(), background.end(), blanked.pixel(x, y));
            EXPECT_NE(picture_compare::compareAcrossRenderers(headlessShot, blanked), "")
                << "a shop without its diamond icon passes";
        }
        const std::string difference =
            picture_compare::compareAcrossRenderers(headlessShot, windowShot);
        if (!difference.empty()) {
            ADD_FAILURE() << scenes[i].name << " in the window: " << difference << " (pictures in "
                          << dir << ")";
            allPassed = false;
        }
    }
    if (allPassed) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

bool haveOpenbox() {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (access((std::string(dir) + "openbox").c_str(), X_OK) == 0)
            return true;
    return false;
}

TEST(WindowPlace, AWindowComesBackWhereItWasLeftUnderAWindowManager) {
    if (!haveXvfb() || !haveOpenbox())
        GTEST_SKIP() << "no Xvfb or openbox (scripts/setup.sh installs them)";
    const std::string dir = testing_support::makeTempFolder("window-place");
    VirtualDisplay display(dir + "xvfb.txt");
    ASSERT_FALSE(display.display().empty()) << readFile(dir + "xvfb.txt");
    // A window manager that frames windows, as on a desktop: it puts the
    // frame's corner where a window asks to open.
    const pid_t manager = startQuietly({"openbox", "--sm-disable"}, dir + "openbox.txt",
                                       {"DISPLAY=" + display.display()});
    ASSERT_GT(manager, 0);
    usleep(500000);  // framing the windows from the first one on
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> env = {"DISPLAY=" + display.display(), "SDL_VIDEODRIVER=x11",
                                          "SDL_AUDIODRIVER=dummy",
                                          "ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                              (asan && *asan ? ":" : "") + "detect_leaks=0"};
    // Opened centred, then at the remembered place twice.
    std::vector<std::string> places;
    for (int start = 0; start < 3; ++start) {
        const int status = waitFor(startQuietly({ZELVOR_BINARY, "--frames", "20", "--scene", "play",
                                                 "--writable", dir + "writable"},
                                                dir + "game.txt", env),
                                   60);
        ASSERT_EQ(status, 0) << readFile(dir + "game.txt");
        const std::string state = readFile(dir + "writable/window.txt");
        places.push_back(state.substr(0, state.find("width=")));
    }
    kill(manager, SIGTERM);
    waitFor(manager);
    EXPECT_EQ(places[1], places[0]) << "no creep by the frame at a start";
    EXPECT_EQ(places[2], places[0]);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
