#pragma once
// "Quit? (Y/N)" over the start screen or the game over screen, asked when the
// player presses Escape on a desktop. Y or the Yes button ends the game; N,
// Escape, the No button or a tap beside the card takes the question back.

#include "engine/core/RefPtr.h"
#include "ui/ModalLayer.h"

namespace zelvor {

class QuitPromptLayer : public ModalLayer {
  public:
    static QuitPromptLayer* create();
    bool init() override;

    // Y: the director is asked to end; N: the question goes away.
    void answer(bool quit);
    void anyClick(engine::Ref* sender) override;

    engine::Label* getQuestion() const { return question.get(); }
    static constexpr const char* kYesName = "yes";
    static constexpr const char* kNoName = "no";

  private:
    engine::WeakPtr<engine::Label> question;
};

}  // namespace zelvor
