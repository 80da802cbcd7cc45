#pragma once
// The block picker: an overlay with a pointer hanging from the open button
// and, under it, a panel listing every block of the library. A tap on a row
// opens that block; a tap anywhere else closes the picker.

#include "engine/core/RefPtr.h"
#include "engine/scene/Scene.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class LevelOpenLayer : public ModalLayer {
  public:
    static LevelOpenLayer* create();
    bool init() override;

    // Builds the pointer and the panel so that the pointer's tip is at point.
    void initForPoint(const engine::Vec2& point);
    // Builds the clipping container and the list of block names.
    void postInit();
    // Closes the picker.
    void anyClick(engine::Ref* sender) override;

    engine::ColorLayer* getInnerArea() const { return innerArea.get(); }

    // The panel keeps at least this far from the window's left edge.
    static constexpr float kPanelMinX = 20;
    // The panel's white border around the grey inner area.
    static constexpr float kBorder = 4;

  private:
    engine::Size panelSize;
    engine::WeakPtr<engine::ColorLayer> innerArea;
};

}  // namespace zelvor
