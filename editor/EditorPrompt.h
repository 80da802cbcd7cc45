#pragma once
// A yes-or-no question over the whole editor: a dimmed window, the question
// and two answers that a tap or the keys Y and N give. It takes every touch
// while it is up; the toolbar hands it the keys.

#include <functional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

namespace zelvor {

class EditorPrompt : public engine::Layer {
  public:
    using Answer = std::function<void(bool yes)>;
    static constexpr float kAnswerSize = 20;  // the answers' text, the smallest
    // Null when it cannot be made. The answer is given once; the prompt
    // removes itself first.
    static EditorPrompt* create(const std::string& question, Answer answer);
    bool initWithQuestion(const std::string& question, Answer answer);
    ~EditorPrompt() override;

    // Y answers yes, N and Escape no; true for every key (the prompt takes them all).
    bool onKey(engine::KeyCode key);
    void answer(bool yes);

    const std::string& getQuestion() const { return question_; }
    engine::Label* getYesLabel() const { return yes_.get(); }
    engine::Label* getNoLabel() const { return no_.get(); }

  private:
    std::string question_;
    Answer answer_;
    bool answered_ = false;
    engine::WeakPtr<engine::Label> yes_;
    engine::WeakPtr<engine::Label> no_;
    engine::RefPtr<engine::EventListenerTouchOneByOne> touchListener_;
};

}  // namespace zelvor
