/*
 * Maps each start choice to the factory of its root layer and returns the scene that factory
 * builds, or null for the splash and for a value outside the enum.
 */
#include "host/StartScene.h"

#include "editor/InterfaceLayer.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/Shop2HeroLayer.h"

namespace zelvor::host {

engine::Scene* createStartScene(StartScene scene) {
    switch (scene) {
        case StartScene::Splash:
            return nullptr;
        case StartScene::Play:
            return PlayInterfaceLayer::createScene(true);
        case StartScene::Shop:
            return Shop2HeroLayer::createScene();
        case StartScene::Editor:
            return InterfaceLayer::createScene();
    }
    return nullptr;
}

}  // namespace zelvor::host
