#pragma once
// The question the first online action asks: the name the player is listed
// under, typed into the engine's name box (the editor's). Enter or OK takes
// it; Escape or a tap outside puts the question away until the next online
// action.

#include "engine/core/RefPtr.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Label.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class NameLayer : public ModalLayer {
  public:
    static NameLayer* create();
    bool init() override;
    void anyClick(engine::Ref* sender) override { close(); }
    void update(float dt) override;
    // Takes the name in the box (nothing when it is empty).
    void confirm();
    void close();
    engine::EditBox* getBox() const { return box.get(); }

    // Puts the question over `parent` unless it is up already.
    static void askOver(engine::Node* parent);

  private:
    engine::WeakPtr<engine::EditBox> box;
    engine::WeakPtr<engine::Label> error;
};

}  // namespace zelvor
