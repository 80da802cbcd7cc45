#pragma once
// Timed actions. One frame advances every running action by exactly 1/60 s;
// an action's last step lands exactly on its end value. Actions started
// during a frame take their first step in the next frame.

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    // Called once when the action starts on its target.
    virtual void startWithTarget(Node* target);
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    virtual void stop() { target_ = nullptr; }

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

  protected:
    Node* target_ = nullptr;  // plain: the target stops its actions before it dies
    int tag_ = kInvalidTag;
};

// An action with a duration; update(t) gets the progress 0..1.
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return duration_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return elapsed_ >= duration_ - kEpsilon; }
    virtual void update(float t) = 0;
    double getElapsed() const { return elapsed_; }

  protected:
    static constexpr double kEpsilon = 1e-6;
    explicit FiniteTimeAction(float duration) : duration_(duration) {}
    float duration_;
    double elapsed_ = 0;
};

class MoveTo : public FiniteTimeAction {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    MoveTo(float d, Vec2 end) : FiniteTimeAction(d), end_(end) {}
    Vec2 start_, end_;
};

class MoveBy : public FiniteTimeAction {
  public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    MoveBy(float d, Vec2 delta) : FiniteTimeAction(d), delta_(delta) {}
    Vec2 start_, delta_;
};

class ScaleTo : public FiniteTimeAction {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    ScaleTo(float d, float sx, float sy) : FiniteTimeAction(d), endX_(sx), endY_(sy) {}
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

class RotateTo : public FiniteTimeAction {
  public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    RotateTo(float d, float deg) : FiniteTimeAction(d), end_(deg) {}
    float start_ = 0, end_;
};

class FadeTo : public FiniteTimeAction {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    FadeTo(float d, uint8_t o) : FiniteTimeAction(d), end_(o) {}
    float start_ = 255, end_;
};

class DelayTime : public FiniteTimeAction {
  public:
    static DelayTime* create(float duration);
    void update(float) override {}

  private:
    explicit DelayTime(float d) : FiniteTimeAction(d) {}
};

// Instant actions: zero duration, done at their first step.
class CallFunc : public FiniteTimeAction {
  public:
    static CallFunc* create(std::function<void()> fn);
    void update(float t) override;
    void startWithTarget(Node* target) override;
    bool isDone() const override { return called_; }

  private:
    explicit CallFunc(std::function<void()> fn) : FiniteTimeAction(0), fn_(std::move(fn)) {}
    std::function<void()> fn_;
    bool called_ = false;
};

// Removes its target from the parent, with clean-up.
class RemoveSelf : public FiniteTimeAction {
  public:
    static RemoveSelf* create();
    void update(float t) override;
    void startWithTarget(Node* target) override;
    bool isDone() const override { return done_; }

  private:
    RemoveSelf() : FiniteTimeAction(0) {}
    bool done_ = false;
};

// Runs its actions one after another. Time left over when one ends flows
// into the next, so a 1/60 s delay followed by a call back fires on the
// frame after it started.
class Sequence : public FiniteTimeAction {
  public:
    static Sequence* create(std::vector<FiniteTimeAction*> actions);
    template <typename... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return current_ >= actions_.size(); }
    void update(float) override {}
    void stop() override;

  private:
    explicit Sequence(float d) : FiniteTimeAction(d) {}
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    size_t current_ = 0;
};

// Runs its actions at the same time; done when the longest is.
class Spawn : public FiniteTimeAction {
  public:
    static Spawn* create(std::vector<FiniteTimeAction*> actions);
    template <typename... A>
    static Spawn* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    void stop() override;

  private:
    explicit Spawn(float d) : FiniteTimeAction(d) {}
    std::vector<RefPtr<FiniteTimeAction>> actions_;
};

// What a flight moves: a node's place, opacity and scale.
struct FlyingLook {
    Vec2 position;
    uint8_t opacity = 255;
    float scaleX = 1, scaleY = 1;
};

// A move by `delta` (or to it, `toPlace`), a fade to `opacity` and a scale to
// `scale` over one duration, apart from any node: step for step and bit for
// bit what Spawn(MoveBy or MoveTo, FadeTo, ScaleTo) does to a node, so that a
// swarm of pieces flies exactly as nodes running FlyOff would. Each look
// depends only on the time flown, so it is worked out when asked for.
class Flight {
  public:
    Flight(float duration, const Vec2& delta, bool toPlace, uint8_t opacity, float scale)
        : duration_(duration),
          delta_(delta),
          toPlace_(toPlace),
          endOpacity_(opacity),
          endScale_(scale) {}
    void start(const FlyingLook& from);
    // Spends what the flight still needs of `left` seconds, and tells whether
    // that moved the body (there was flight left). Returns the time it used.
    double advance(double left, bool& moved) {
        // As the spawn: each of the three adds the step to an elapsed time
        // of its own, all equal.
        const double need = std::max(0.0, static_cast<double>(duration_) - elapsed_);
        const double use = std::min(left, need);
        moved = !landed();
        if (moved) {
            elapsed_ += static_cast<float>(use);
            moved_ = true;
        }
        return use;
    }
    // Where the steps so far have brought the body (the start before any).
    FlyingLook look() const;
    bool landed() const { return elapsed_ >= duration_ - kEpsilon; }
    float getDuration() const { return duration_; }
    void setToPlace(bool toPlace) { toPlace_ = toPlace; }

  private:
    static constexpr double kEpsilon = 1e-6;  // as FiniteTimeAction's
    float duration_;
    FlyingLook from_;
    Vec2 delta_;
    bool toPlace_;  // delta_ is where it ends
    bool moved_ = false;
    float startOpacity_ = 255, endOpacity_;
    float endScale_;
    double elapsed_ = 0;
};

// Flies its target as a Flight does, then removes it: step for step and bit
// for bit what Sequence(Spawn(MoveBy, FadeTo, ScaleTo), RemoveSelf) with that
// duration does, in one object. createTo moves to a place instead, as MoveTo
// in that spawn.
class FlyOff : public FiniteTimeAction {
  public:
    static FlyOff* create(float duration, const Vec2& delta, uint8_t opacity, float scale);
    static FlyOff* createTo(float duration, const Vec2& position, uint8_t opacity, float scale);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return removed_; }
    void update(float) override {}

  private:
    FlyOff(float d, Vec2 delta, uint8_t opacity, float scale)
        : FiniteTimeAction(d), flight_(d, delta, false, opacity, scale) {}

    Flight flight_;
    bool flying_ = true;
    bool removed_ = false;
};

// Scales its target to one size and then another, over and over: step for
// step and bit for bit what RepeatForever(Sequence(ScaleTo, ScaleTo)) does, in
// one object (every teleport and pad on screen pulses all the time).
class ScaleLoop : public Action {
  public:
    struct Leg {
        float duration, scaleX, scaleY;
    };
    static ScaleLoop* create(const Leg& first, const Leg& second);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }

  private:
    struct Run {
        float startX = 1, startY = 1;
        double elapsed = 0;
    };
    ScaleLoop(const Leg& first, const Leg& second);
    void startLeg(size_t leg);
    // One pass of the sequence of the two legs; false while a leg is unfinished.
    bool stepLegs(float dt);

    Leg legs_[2];
    Run runs_[2];
    float duration_;  // both legs, summed as the sequence sums them
    double elapsed_ = 0;
    size_t current_ = 0;
};

// Turns its target through three angles one after another while a pause of
// its own runs, and calls back when the pause ends: step for step and bit for
// bit what a Sequence of three RotateTo and a Sequence(DelayTime, CallFunc)
// started together do, in one object. Done when both are.
class Swing : public FiniteTimeAction {
  public:
    struct Turn {
        float duration, degrees;
    };
    static Swing* create(const Turn& a, const Turn& b, const Turn& c, float pause,
                         std::function<void()> then);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return turned_ >= 3 && called_; }
    void update(float) override {}

  private:
    Swing(const Turn& a, const Turn& b, const Turn& c, float pause, std::function<void()> then)
        : FiniteTimeAction(pause), turns_{a, b, c}, then_(std::move(then)) {}
    void startTurn();
    void stepTurns(float dt);
    void stepPause(float dt);

    Turn turns_[3];
    std::function<void()> then_;
    size_t turned_ = 0;  // turns finished
    float turnStart_ = 0;
    double turnElapsed_ = 0;
    bool called_ = false;
};

class Repeat : public FiniteTimeAction {
  public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return count_ >= times_; }
    void update(float) override {}
    void stop() override;

  private:
    Repeat(float d) : FiniteTimeAction(d) {}
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_ = 0, count_ = 0;
};

class RepeatForever : public Action {
  public:
    static RepeatForever* create(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;

  private:
    RefPtr<FiniteTimeAction> inner_;
};

// Eases wrap an action and bend its progress.
class ActionEase : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void update(float t) override { inner_->update(ease(t)); }
    void stop() override;
    virtual float ease(float t) const = 0;

  protected:
    explicit ActionEase(FiniteTimeAction* inner);
    RefPtr<FiniteTimeAction> inner_;
};

class EaseBackOut : public ActionEase {
  public:
    static EaseBackOut* create(FiniteTimeAction* action);
    float ease(float t) const override;

  private:
    using ActionEase::ActionEase;
};

class EaseElasticOut : public ActionEase {
  public:
    static EaseElasticOut* create(FiniteTimeAction* action, float period = 0.3f);
    float ease(float t) const override;

  private:
    EaseElasticOut(FiniteTimeAction* a, float period) : ActionEase(a), period_(period) {}
    float period_;
};

}  // namespace engine
