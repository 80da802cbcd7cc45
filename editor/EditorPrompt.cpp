/*
 * Puts a question to the user and hands back one yes or no through a callback. create() builds the
 * layer and the caller adds it to a parent; touches then come in through the layer's own listener,
 * while keys arrive only if the owner calls onKey(). Both ways end in answer(), which lets the
 * first answer through, takes the layer off the screen and then runs the callback. The listener
 * holds a bare pointer to the layer, so the destructor has to unregister it.
 */
#include "editor/EditorPrompt.h"

#include "engine/director/Director.h"

namespace zelvor {

namespace {
constexpr float kQuestionSize = 22;
constexpr float kPanelHeight = 130;
}  // namespace

EditorPrompt* EditorPrompt::create(const std::string& question, Answer answer) {
    auto* p = new EditorPrompt();
    if (!p->initWithQuestion(question, std::move(answer))) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

EditorPrompt::~EditorPrompt() {
    if (engine::Director* d = engine::Director::getInstance())
        if (touchListener_)
            d->getEventDispatcher()->removeEventListener(touchListener_.get());
}

bool EditorPrompt::initWithQuestion(const std::string& question, Answer answer) {
    if (!engine::Layer::init())
        return false;
    question_ = question;
    answer_ = std::move(answer);
    engine::Director* director = engine::Director::getInstance();
    const engine::Size win = director->getWinSize();
    setContentSize(win);

    if (auto* dim =
            engine::ColorLayer::create(engine::Color4B(0, 0, 0, 150), win.width, win.height))
        addChild(dim);
    auto* panel =
        engine::ColorLayer::create(engine::Color4B(45, 45, 45, 255), win.width, kPanelHeight);
    if (panel) {
        panel->setPosition(0, (win.height - kPanelHeight) / 2);
        addChild(panel);
    }
    const float mid = win.height / 2;
    if (engine::Label* q =
            engine::Label::createWithSystemFont(question, "Helvetica", kQuestionSize)) {
        q->setPosition(win.width / 2, mid + 25);
        addChild(q);
    }
    engine::Label* yes =
        engine::Label::createWithSystemFont("Yes (Y)", "Helvetica", EditorPrompt::kAnswerSize);
    engine::Label* no =
        engine::Label::createWithSystemFont("No (N)", "Helvetica", EditorPrompt::kAnswerSize);
    if (yes) {
        yes->setPosition(win.width / 2 - 90, mid - 25);
        yes->setColor(engine::Color3B(255, 170, 120));
        addChild(yes);
        yes_ = yes;
    }
    if (no) {
        no->setPosition(win.width / 2 + 90, mid - 25);
        no->setColor(engine::Color3B(150, 230, 150));
        addChild(no);
        no_ = no;
    }

    touchListener_ = engine::EventListenerTouchOneByOne::create();
    touchListener_->setSwallowTouches(true);
    // Claiming each touch is what makes the listener swallow it and hear of its end. A tap beside
    // both answers is therefore taken and does nothing.
    touchListener_->onTouchBegan = [](engine::Touch*) { return true; };
    touchListener_->onTouchEnded = [this](engine::Touch* t) {
        const engine::Vec2 p = convertToNodeSpace(t->getLocation());
        // Generous hit boxes: a finger, not a mouse pointer.
        auto hits = [&p](engine::Label* label) {
            if (!label)
                return false;
            engine::Rect box = label->getBoundingBox();
            // Adds 20 on the left and right and 15 above and below: a label of 60 by 24 takes taps
            // on 100 by 54.
            box.origin = box.origin - engine::Vec2(20, 15);
            box.size = engine::Size(box.size.width + 40, box.size.height + 30);
            return box.containsPoint(p);
        };
        if (hits(yes_.get()))
            this->answer(true);
        else if (hits(no_.get()))
            this->answer(false);
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touchListener_.get(),
                                                                           this);
    director->reportNotice(question);
    return true;
}

bool EditorPrompt::onKey(engine::KeyCode key) {
    if (key == engine::KeyCode::Y)
        answer(true);
    else if (key == engine::KeyCode::N || key == engine::KeyCode::Escape)
        answer(false);
    return true;
}

void EditorPrompt::answer(bool yes) {
    if (answered_)
        return;
    answered_ = true;
    // removeFromParent() may drop the last reference to the prompt, so it is held to the end of
    // the call. The callback is moved to a local and run last, so it finds the prompt gone and can
    // put up another one.
    engine::RefPtr<EditorPrompt> hold(this);
    Answer fn = std::move(answer_);
    removeFromParent();
    if (fn)
        fn(yes);
}

}  // namespace zelvor
