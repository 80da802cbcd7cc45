#include "app/AppDelegate.h"

#include <cstring>
#include <memory>

#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"

namespace zelvor {

engine::SurfaceAttributes AppDelegate::surfaceAttributes() const {
    engine::SurfaceAttributes attributes;
    attributes.red = 8;
    attributes.green = 8;
    attributes.blue = 8;
    attributes.alpha = 8;
    attributes.depth = 24;
    attributes.stencil = 8;
    return attributes;
}

bool AppDelegate::didFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();

    // On the device the host has made the view already; the desktop has not.
    if (!director->getView()) {
        director->setView(
            std::make_unique<engine::View>("My Game", engine::Rect(0, 0, 960, 640), 1.0f));
    }
    director->setAnimationInterval(1.0 / 60.0);

    // The game is laid out for four landscape widths; every other screen is
    // treated as 1136 x 640, stretched over the whole window.
    int widthClass = trunc(director->getFrameSize().width);
    if (widthClass != 960 && widthClass != 1136 && widthClass != 1024 && widthClass != 2048) {
        director->getView()->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::ExactFit);
        widthClass = kFallbackWidthClass;
    }

    engine::FileUtils* files = director->getFileUtils();
    switch (widthClass) {
        case 960:
        case 1024:
            files->addSearchPath("ipad");
            break;
        case 2048:
            files->addSearchPath("ipadhd");
            break;
        default:
            files->addSearchPath("iphone5");
            files->addSearchPath("ipad");
            break;
    }

    director->runWithScene(IntroLayer::createScene());
    return true;
}

std::string AppDelegate::sharperArtFile(const std::string& fullPath) {
    for (const char* folder : {"/ipad/", "/iphone5/"}) {
        const size_t at = fullPath.rfind(folder);
        if (at != std::string::npos)
            return fullPath.substr(0, at) + "/ipadhd/" + fullPath.substr(at + std::strlen(folder));
    }
    return {};
}

void AppDelegate::didEnterBackground() {
    // Coming back must never resume a run under the player's hands.
    if (GameManager* gm = GameManager::existing()) {
        if (PlayInterfaceLayer* hud = gm->getPlayInterfaceLayer(); hud && hud->isRunning())
            hud->pauseRun(true);
    }
    engine::Director::getInstance()->stopAnimation();
}

void AppDelegate::willEnterForeground() {
    engine::Director::getInstance()->startAnimation();
}

}  // namespace zelvor
