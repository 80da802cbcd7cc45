#pragma once
// The editor's small text buttons (Select, the picker's Rename and Delete, the
// readout's Try here): a dark box with a label, pressed like any menu item.

#include <functional>
#include <string>

#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"

namespace zelvor {

// Autoreleased; null when it cannot be made. Anchored at its centre.
inline engine::MenuItem* makeTextButton(const std::string& text, const engine::Size& size,
                                        float fontSize, std::function<void()> action) {
    auto* item = engine::MenuItem::create([action](engine::Ref*) { action(); });
    if (!item)
        return nullptr;
    item->setContentSize(size);
    item->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    if (auto* back =
            engine::ColorLayer::create(engine::Color4B(60, 60, 75, 255), size.width, size.height))
        item->addChild(back);
    if (auto* label = engine::Label::createWithSystemFont(text, "Helvetica", fontSize)) {
        label->setPosition(size.width / 2, size.height / 2);
        item->addChild(label);
    }
    item->setName(text);
    return item;
}

}  // namespace zelvor
