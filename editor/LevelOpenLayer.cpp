#include "editor/LevelOpenLayer.h"

#include "editor/LevelScrollContainer.h"
#include "engine/actions/Action.h"
#include "engine/data/Value.h"
#include "engine/director/Director.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"

namespace zelvor {

LevelOpenLayer* LevelOpenLayer::create() {
    return engine::createAutoreleased<LevelOpenLayer>();
}

bool LevelOpenLayer::init() {
    if (!ModalLayer::init())
        return false;
    panelSize = engine::Size(188, 408);
    return true;
}

void LevelOpenLayer::initForPoint(const engine::Vec2& point) {
    // The pointer's top edge is its tip, at the point.
    float pointerY = point.y;
    float th = 0;
    if (engine::Sprite* pointer = engine::Sprite::create("editor/triangle.png")) {
        th = pointer->getContentSize().height;
        pointerY = point.y - th / 2;
        pointer->setPosition(point.x, pointerY);
        addChild(pointer);
    }

    // The panel hangs under the pointer, centred on it unless that would take
    // it too close to the window's left edge.
    float x = point.x - panelSize.width / 2;
    if (x < kPanelMinX)
        x = kPanelMinX;
    const float y = pointerY - th / 2 - panelSize.height;
    auto* panel = engine::ColorLayer::create(engine::Color4B(255, 255, 255, 255), panelSize.width,
                                             panelSize.height);
    if (!panel)
        return;
    panel->setPosition(x, y);
    addChild(panel);

    auto* inner =
        engine::ColorLayer::create(engine::Color4B(150, 150, 150, 255),
                                   panelSize.width - 2 * kBorder, panelSize.height - 2 * kBorder);
    if (!inner)
        return;
    inner->setPosition(kBorder, kBorder);
    panel->addChild(inner);
    innerArea = inner;
}

void LevelOpenLayer::postInit() {
    engine::ColorLayer* inner = innerArea.get();
    if (!inner)
        return;
    LevelScrollContainer* container = LevelScrollContainer::create();
    if (!container)
        return;
    container->setPosition(0, 0);
    container->setContentSize(inner->getContentSize());
    inner->addChild(container);

    GameManager* gm = GameManager::shared();
    engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks");
    if (!blocks)
        return;
    engine::Array* names = engine::Array::create();
    for (const auto& item : *blocks) {
        auto* block = dynamic_cast<engine::Dictionary*>(item.get());
        // Every library block carries a name; a nameless one could not be
        // opened by name, so it gets no row.
        engine::String* name = block ? block->stringForKey("name") : nullptr;
        if (name)
            names->addObject(name);
    }
    container->addItems(names);
}

void LevelOpenLayer::anyClick(engine::Ref*) {
    runAction(engine::RemoveSelf::create());
}

}  // namespace zelvor
