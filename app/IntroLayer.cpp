/*
 * Shows a centred logo on white and, after a delay, hands over to the play scene. createScene
 * wraps the layer, init builds the picture and queues the timer, and showPlay makes the swap.
 */
#include "app/IntroLayer.h"

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Sprite.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/SceneChange.h"

namespace zelvor {

engine::Scene* IntroLayer::createScene() {
    engine::Scene* scene = engine::Scene::create();
    // Without the layer the scene stays empty, and nothing in it would lead on to play.
    if (IntroLayer* layer = IntroLayer::create())
        scene->addChild(layer);
    return scene;
}

IntroLayer* IntroLayer::create() {
    return engine::createAutoreleased<IntroLayer>();
}

bool IntroLayer::init() {
    if (!engine::Layer::init())
        return false;

    winSize = engine::Director::getInstance()->getWinSize();

    addChild(engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255)));

    // A missing logo leaves a plain white splash; the hand-over still happens.
    if (engine::Sprite* logo = engine::Sprite::create("splash_mivo.png")) {
        logo->setPosition(winSize.width / 2, winSize.height / 2);
        addChild(logo);
    }

    runAction(engine::Sequence::create(engine::DelayTime::create(kShowSeconds),
                                       engine::CallFunc::create([this] { showPlay(); })));
    return true;
}

void IntroLayer::showPlay() {
    engine::Scene* play = PlayInterfaceLayer::createScene(true);
    // With no play scene the splash stays up; the sequence runs once, so nothing tries again.
    if (!play)
        return;
    engine::Director::getInstance()->replaceScene(menuTransition(kFadeSeconds, play));
}

}  // namespace zelvor
