#include "host/Reframe.h"

#include "editor/InterfaceLayer.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/director/View.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"
#include "ui/GameOverLayer.h"
#include "ui/MainMenuLayer.h"
#include "ui/ModalLayer.h"
#include "ui/PauseLayer.h"
#include "ui/Shop2HeroLayer.h"

namespace zelvor::host {

namespace {

template <class T>
T* rootLayer(engine::Scene* scene) {
    for (engine::Node* child : scene->getChildren()) {
        if (auto* layer = dynamic_cast<T*>(child))
            return layer;
    }
    return nullptr;
}

// The start screen: the menu overlay waits for the first tap, nothing else is up.
bool atStart(PlayInterfaceLayer& hud) {
    bool start = false;
    for (engine::Node* child : hud.getChildren()) {
        if (dynamic_cast<GameOverLayer*>(child))
            return false;
        if (auto* menu = dynamic_cast<MainMenuLayer*>(child);
            menu && !menu->getResumeMode() && menu->getChildByTag(ModalLayer::kTapMenuTag))
            start = true;
    }
    return start;
}

}  // namespace

RunState runState(engine::Director& director) {
    engine::Scene* running = director.getRunningScene();
    PlayInterfaceLayer* hud = running ? rootLayer<PlayInterfaceLayer>(running) : nullptr;
    if (!hud)
        return RunState::Elsewhere;
    if (atStart(*hud))
        return RunState::Start;
    for (engine::Node* child : hud->getChildren()) {
        if (dynamic_cast<GameOverLayer*>(child))
            return RunState::Over;
        // The pause menu is the main menu in its resume mode.
        if (auto* menu = dynamic_cast<MainMenuLayer*>(child); menu && menu->getResumeMode())
            return RunState::Paused;
        if (dynamic_cast<PauseLayer*>(child))
            return RunState::Paused;
    }
    return RunState::Running;
}

Reframed reframe(engine::Director& director, engine::Size frame) {
    engine::Scene* running = director.getRunningScene();
    engine::View* view = director.getView();
    if (!running || !view || dynamic_cast<engine::TransitionScene*>(running))
        return Reframed::Later;
    engine::Scene* (*build)() = nullptr;
    InterfaceLayer* editor = rootLayer<InterfaceLayer>(running);
    if (editor) {
        // Laid out again with the block, its history and the view; a try on
        // the canvas, a finger down, an open picker or question, a name
        // being typed wait in the old frame.
        if (!editor->canRelayout())
            return Reframed::Later;
        editor->keepForRelayout();
        build = [] { return InterfaceLayer::createScene(); };
    } else if (PlayInterfaceLayer* hud = rootLayer<PlayInterfaceLayer>(running)) {
        if (!atStart(*hud)) {
            hud->pauseRun(true);  // a run in progress waits, paused, in its frame
            return Reframed::Later;
        }
        build = [] { return PlayInterfaceLayer::createScene(true); };
    } else if (rootLayer<Shop2HeroLayer>(running)) {
        build = [] { return Shop2HeroLayer::createScene(); };
    } else {
        return Reframed::Later;  // the splash: the screen after it takes the new frame
    }
    const engine::Size old = view->getFrameSize();
    view->setFrameSize(frame);
    if (engine::Scene* again = build()) {
        director.replaceScene(again);
        return Reframed::Now;
    }
    view->setFrameSize(old);
    if (editor)
        GameManager::shared()->setEditorSession(nullptr);  // the old editor keeps it
    return Reframed::Later;
}

}  // namespace zelvor::host
