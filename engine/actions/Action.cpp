/*
 * Changes a node's position, scale, rotation or opacity over time. An action is bound by
 * startWithTarget, which reads the node's current values, and is then driven by step, which for
 * the simple actions turns elapsed time into a progress for update. Sequence, Repeat and
 * RepeatForever hand unused time on to the next child or round, so no time is lost at the joints.
 * FlyOff, ScaleLoop and Swing do the work of such compositions in a single object. Code that can
 * remove the node tests target_ again afterwards, because the removal may stop the action.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

void Action::startWithTarget(Node* target) {
    target_ = target;
}

// --- finite time -------------------------------------------------------------

void FiniteTimeAction::startWithTarget(Node* target) {
    // Resetting the elapsed time here lets one action object run again, which Repeat and
    // RepeatForever rely on.
    Action::startWithTarget(target);
    elapsed_ = 0;
}

void FiniteTimeAction::step(float dt) {
    elapsed_ += dt;
    // A duration of zero counts as full progress, which also avoids dividing by it. With a
    // duration of 0.5, steps of 0.2 give 0.4, 0.8 and then 1.
    const double t = duration_ <= 0 ? 1.0 : std::min(1.0, elapsed_ / duration_);
    // The last step lands exactly on the end value.
    update(isDone() ? 1.0f : static_cast<float>(t));
}

// --- interval actions --------------------------------------------------------

MoveTo* MoveTo::create(float d, const Vec2& p) {
    auto* a = new MoveTo(d, p);
    a->autorelease();
    return a;
}
// The start is read when the action begins, not when it is created, so a move later in a sequence
// sets off from where the earlier ones left the node.
void MoveTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->getPosition();
}
void MoveTo::update(float t) {
    // At full progress the end value itself is used, so float rounding cannot leave the node
    // slightly off its place.
    if (target_)
        target_->setPosition(t == 1.0f ? end_ : start_ + (end_ - start_) * t);
}

MoveBy* MoveBy::create(float d, const Vec2& delta) {
    auto* a = new MoveBy(d, delta);
    a->autorelease();
    return a;
}
// Each restart reads the position anew, so repeating a move by 10 three times carries the node 30
// away.
void MoveBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->getPosition();
}
void MoveBy::update(float t) {
    // The position is worked out from the start, not added to the current one: from x 10 with a
    // delta of 40, progress 0.25 gives 20. Another change to the position during the move is
    // overwritten.
    if (target_)
        target_->setPosition(start_ + delta_ * t);
}

ScaleTo* ScaleTo::create(float d, float s) {
    return create(d, s, s);
}
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    auto* a = new ScaleTo(d, sx, sy);
    a->autorelease();
    return a;
}
// Both axes keep their own start, so a node with unequal scales still reaches each end value at
// the same time.
void ScaleTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (!target_)
        return;
    if (t == 1.0f) {
        target_->setScaleX(endX_);
        target_->setScaleY(endY_);
        return;
    }
    target_->setScaleX(startX_ + (endX_ - startX_) * t);
    target_->setScaleY(startY_ + (endY_ - startY_) * t);
}

RotateTo* RotateTo::create(float d, float deg) {
    auto* a = new RotateTo(d, deg);
    a->autorelease();
    return a;
}
void RotateTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->getRotation();
}
// The degrees are blended as plain numbers, with no search for the shorter way round: from 350 to
// 10 the halfway point is 180.
void RotateTo::update(float t) {
    if (target_)
        target_->setRotation(t == 1.0f ? end_ : start_ + (end_ - start_) * t);
}

FadeTo* FadeTo::create(float d, uint8_t o) {
    auto* a = new FadeTo(d, o);
    a->autorelease();
    return a;
}
void FadeTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!target_)
        return;
    const float v = t == 1.0f ? end_ : start_ + (end_ - start_) * t;
    // The clamp matters for a progress outside 0 to 1: from 0 to 255, a progress of 1.2 gives 306,
    // which would wrap to 50 in eight bits.
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime(d);
    a->autorelease();
    return a;
}

// --- instant actions ---------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc(std::move(fn));
    a->autorelease();
    return a;
}
// Clearing the flag on each start allows one call per round when the action is repeated.
void CallFunc::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    called_ = false;
}
void CallFunc::update(float) {
    if (called_)
        return;
    // Set before the call, so that a step made from inside the function cannot call it again.
    called_ = true;
    if (fn_)
        fn_();
}

RemoveSelf* RemoveSelf::create() {
    auto* a = new RemoveSelf();
    a->autorelease();
    return a;
}
void RemoveSelf::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}
void RemoveSelf::update(float) {
    if (done_ || !target_)
        return;
    // Marked before the removal, because cleaning up the node can stop this action while the call
    // is still running.
    done_ = true;
    target_->removeFromParentAndCleanup(true);
}

// --- composition -------------------------------------------------------------

Sequence* Sequence::create(std::vector<FiniteTimeAction*> actions) {
    // Null entries are skipped here and in the loop below, so the total covers exactly the actions
    // that are kept.
    float total = 0;
    for (auto* a : actions)
        if (a)
            total += a->getDuration();
    auto* s = new Sequence(total);
    for (auto* a : actions)
        if (a)
            s->actions_.emplace_back(a);
    s->autorelease();
    return s;
}

// Only the first child starts now. The others start when their turn comes, since their start
// values depend on what the earlier ones did to the node.
void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    current_ = 0;
    if (!actions_.empty())
        actions_[0]->startWithTarget(target);
}

void Sequence::step(float dt) {
    // Spend dt on the current action; what is left over flows into the next.
    double left = dt;
    while (current_ < actions_.size() && target_) {
        FiniteTimeAction* a = actions_[current_].get();
        // An instant action needs no time, so it is stepped with 0 and finishes at once. With
        // children of 0.3 and 0.5, a step of 0.4 gives 0.3 to the first and 0.1 to the second.
        const double need = std::max(0.0, static_cast<double>(a->getDuration()) - a->getElapsed());
        const double use = std::min(left, need);
        // Keeps the node alive through the child's step, which may remove it from its parent and
        // drop the last other reference.
        RefPtr<Node> hold(target_);
        a->step(static_cast<float>(use));
        left -= use;
        if (!a->isDone())
            break;
        a->stop();
        if (!target_)
            break;  // stopped from inside the step (node cleaned up)
        ++current_;
        if (current_ < actions_.size())
            actions_[current_]->startWithTarget(target_);
        // With the time used up, a child that has a duration waits for the next step, but an
        // instant one still runs now, so a call after a move comes in the frame the move ends.
        if (left <= 1e-9 && current_ < actions_.size() && actions_[current_]->getDuration() > 0)
            break;
    }
    // Only the time used is counted; what is left after the last child stays out.
    elapsed_ += dt - left;
}

void Sequence::stop() {
    // Finished children were stopped in step and later ones have not started, so only the current
    // one needs stopping.
    if (current_ < actions_.size())
        actions_[current_]->stop();
    FiniteTimeAction::stop();
}

Spawn* Spawn::create(std::vector<FiniteTimeAction*> actions) {
    // The children run side by side, so the longest sets the duration: 0.2 and 0.5 give 0.5, where
    // a sequence would take 0.7.
    float longest = 0;
    for (auto* a : actions)
        if (a)
            longest = std::max(longest, a->getDuration());
    auto* s = new Spawn(longest);
    for (auto* a : actions)
        if (a)
            s->actions_.emplace_back(a);
    s->autorelease();
    return s;
}

void Spawn::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    for (auto& a : actions_)
        a->startWithTarget(target);
}

void Spawn::step(float dt) {
    elapsed_ += dt;
    // Each unfinished child gets the whole dt. The target is tested for each one, because an
    // earlier child may have removed the node and stopped the spawn.
    for (auto& a : actions_)
        if (!a->isDone() && target_)
            a->step(dt);
}

// Asks the children instead of comparing times, so an instant child counts only once it has been
// stepped. A spawn with no children is done from the start.
bool Spawn::isDone() const {
    for (const auto& a : actions_)
        if (!a->isDone())
            return false;
    return true;
}

void Spawn::stop() {
    for (auto& a : actions_)
        a->stop();
    FiniteTimeAction::stop();
}

void Flight::start(const FlyingLook& from) {
    from_ = from;
    startOpacity_ = from.opacity;
    elapsed_ = 0;
    moved_ = false;
}

// Works out the look from the start values and the time flown without changing the flight. Until
// the flight has moved, the look is exactly the one it started with.
FlyingLook Flight::look() const {
    if (!moved_)
        return from_;
    // As the spawn's three updates, in their order, at the time flown.
    const double t = duration_ <= 0 ? 1.0 : std::min(1.0, elapsed_ / duration_);
    const float progress = landed() ? 1.0f : static_cast<float>(t);
    FlyingLook look;
    const Vec2 start = from_.position;
    // delta_ is a destination when toPlace_ is set and an offset otherwise: from x 10 with 40,
    // halfway is 25 in the first case and 30 in the second.
    if (toPlace_)
        look.position = progress == 1.0f ? delta_ : start + (delta_ - start) * progress;
    else
        look.position = start + delta_ * progress;
    const float v =
        progress == 1.0f ? endOpacity_ : startOpacity_ + (endOpacity_ - startOpacity_) * progress;
    look.opacity = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    if (progress == 1.0f) {
        look.scaleX = endScale_;
        look.scaleY = endScale_;
    } else {
        look.scaleX = from_.scaleX + (endScale_ - from_.scaleX) * progress;
        look.scaleY = from_.scaleY + (endScale_ - from_.scaleY) * progress;
    }
    return look;
}

FlyOff* FlyOff::create(float d, const Vec2& delta, uint8_t opacity, float scale) {
    auto* a = new FlyOff(d, delta, opacity, scale);
    a->autorelease();
    return a;
}

FlyOff* FlyOff::createTo(float d, const Vec2& position, uint8_t opacity, float scale) {
    FlyOff* a = create(d, position, opacity, scale);
    // The position was passed in as the delta; this flag makes the flight read it as a place.
    a->flight_.setToPlace(true);
    return a;
}

void FlyOff::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    flight_.start(
        {target->getPosition(), target->getOpacity(), target->getScaleX(), target->getScaleY()});
    flying_ = true;
    removed_ = false;
}

void FlyOff::step(float dt) {
    // As the sequence of the flight and a RemoveSelf: time left when the
    // flight ends goes on into the removal, in the same frame.
    double left = dt;
    if (flying_ && target_) {
        RefPtr<Node> hold(target_);
        bool moved = false;
        // advance returns the time it used, so left keeps what remains for the removal; moved
        // tells whether there is a new look to apply.
        left -= flight_.advance(left, moved);
        if (moved) {
            const FlyingLook look = flight_.look();
            target_->setPosition(look.position);
            target_->setOpacity(look.opacity);
            target_->setScaleX(look.scaleX);
            target_->setScaleY(look.scaleY);
        }
        if (!flight_.landed()) {
            elapsed_ += dt - left;
            return;
        }
        flying_ = false;
    }
    if (!flying_ && !removed_ && target_) {
        RefPtr<Node> hold(target_);
        // Set before the removal, so that the node is removed only once even if the cleanup comes
        // back to this action.
        removed_ = true;
        target_->removeFromParentAndCleanup(true);
    }
    elapsed_ += dt - left;
}

// --- fused loops ---------------------------------------------------------------

namespace {
// As FiniteTimeAction: a step this close to the end is the end.
constexpr double kEndSlack = 1e-6;
}  // namespace

// The legs are added one by one in float, as Sequence::create does, so the total is rounded the
// same way.
ScaleLoop::ScaleLoop(const Leg& first, const Leg& second) : legs_{first, second} {
    float total = 0;
    total += first.duration;
    total += second.duration;
    duration_ = total;
}

ScaleLoop* ScaleLoop::create(const Leg& first, const Leg& second) {
    auto* a = new ScaleLoop(first, second);
    a->autorelease();
    return a;
}

// Needs a target. The leg starts from the scale the node has now, which is the end of the previous
// leg unless something else changed it.
void ScaleLoop::startLeg(size_t leg) {
    runs_[leg].elapsed = 0;
    runs_[leg].startX = target_->getScaleX();
    runs_[leg].startY = target_->getScaleY();
}

void ScaleLoop::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    current_ = 0;
    startLeg(0);
}

// Returns true once both legs are over; the caller then has to rewind current_ and start the first
// leg before stepping again.
bool ScaleLoop::stepLegs(float dt) {
    // As the sequence: time left when a leg ends flows into the next.
    double left = dt;
    while (current_ < 2 && target_) {
        const Leg& leg = legs_[current_];
        Run& run = runs_[current_];
        // With legs of 0.5 s to 0.8 and 0.016 s to 1.5, a step of 0.51 finishes the first and
        // leaves 0.01 for the second: progress 0.625, scale about 1.24.
        const double need = std::max(0.0, static_cast<double>(leg.duration) - run.elapsed);
        const double use = std::min(left, need);
        // As ScaleTo stepped by that much.
        run.elapsed += static_cast<float>(use);
        const double t = leg.duration <= 0 ? 1.0 : std::min(1.0, run.elapsed / leg.duration);
        const bool done = run.elapsed >= leg.duration - kEndSlack;
        const float progress = done ? 1.0f : static_cast<float>(t);
        if (progress == 1.0f) {
            target_->setScaleX(leg.scaleX);
            target_->setScaleY(leg.scaleY);
        } else {
            target_->setScaleX(run.startX + (leg.scaleX - run.startX) * progress);
            target_->setScaleY(run.startY + (leg.scaleY - run.startY) * progress);
        }
        left -= use;
        if (!done)
            break;
        ++current_;
        if (current_ < 2)
            startLeg(current_);
        if (left <= 1e-9 && current_ < 2 && legs_[current_].duration > 0)
            break;
    }
    elapsed_ += dt - left;
    return current_ >= 2;
}

void ScaleLoop::step(float dt) {
    // As RepeatForever: the loop starts again in the step its last leg ends.
    if (!target_)
        return;
    double left = dt;
    // Each pass spends at most the rest of one loop. The limit of 64 ends the step when the loop
    // has no length and left would never shrink; time still left then is dropped.
    for (int guard = 0; guard < 64 && target_; ++guard) {
        const double need = std::max(0.0, static_cast<double>(duration_) - elapsed_);
        const double use = std::min(left, need);
        const bool done = stepLegs(static_cast<float>(use));
        left -= use;
        if (!done)
            break;
        // All three resets belong together: the loop's time, the leg index and the first leg's
        // start scale.
        elapsed_ = 0;
        current_ = 0;
        startLeg(0);
        if (left <= 1e-9)
            break;
    }
}

Swing* Swing::create(const Turn& a, const Turn& b, const Turn& c, float pause,
                     std::function<void()> then) {
    auto* s = new Swing(a, b, c, pause, std::move(then));
    s->autorelease();
    return s;
}

void Swing::startTurn() {
    turnElapsed_ = 0;
    turnStart_ = target_->getRotation();
}

// The turns and the pause begin together and run side by side, each with its own elapsed time.
void Swing::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    turned_ = 0;
    called_ = false;
    startTurn();
}

void Swing::stepTurns(float dt) {
    // As the sequence of three RotateTo.
    double left = dt;
    while (turned_ < 3 && target_) {
        const Turn& turn = turns_[turned_];
        const double need = std::max(0.0, static_cast<double>(turn.duration) - turnElapsed_);
        const double use = std::min(left, need);
        turnElapsed_ += static_cast<float>(use);
        const double t = turn.duration <= 0 ? 1.0 : std::min(1.0, turnElapsed_ / turn.duration);
        // The small slack keeps rounding in the summed steps from leaving a turn just short of its
        // end for another frame.
        const bool done = turnElapsed_ >= turn.duration - kEndSlack;
        const float progress = done ? 1.0f : static_cast<float>(t);
        target_->setRotation(
            progress == 1.0f ? turn.degrees : turnStart_ + (turn.degrees - turnStart_) * progress);
        left -= use;
        if (!done)
            break;
        ++turned_;
        // The next turn starts from the angle just reached, so its start must be read after
        // setRotation above.
        if (turned_ < 3)
            startTurn();
        if (left <= 1e-9 && turned_ < 3 && turns_[turned_].duration > 0)
            break;
    }
}

void Swing::stepPause(float dt) {
    // As the sequence of a DelayTime and a CallFunc: the call comes in the
    // step the pause ends.
    if (!target_)
        return;
    const double need = std::max(0.0, static_cast<double>(duration_) - elapsed_);
    const double use = std::min(static_cast<double>(dt), need);
    // elapsed_ measures the pause alone; the turns count theirs in turnElapsed_.
    elapsed_ += static_cast<float>(use);
    if (elapsed_ < duration_ - kEpsilon)
        return;
    // Set before the call, so that the function cannot be called a second time by a step made
    // inside it.
    called_ = true;
    if (then_)
        then_();
}

void Swing::step(float dt) {
    // The turns' sequence ran ahead of the pause's in each frame.
    if (turned_ < 3)
        stepTurns(dt);
    // The pause gets the same full dt as the turns, not their leftover. The call depends on the
    // pause alone and may come before the turns are over.
    if (!called_)
        stepPause(dt);
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    auto* r = new Repeat(action ? action->getDuration() * times : 0);
    r->inner_ = action;
    // Without an action the count is zero, so step never reaches the null inner action.
    r->times_ = action ? times : 0;
    r->autorelease();
    return r;
}

void Repeat::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    count_ = 0;
    if (inner_ && times_ > 0)
        inner_->startWithTarget(target);
}

void Repeat::step(float dt) {
    double left = dt;
    while (count_ < times_ && target_) {
        // With an inner action of 0.5 s repeated 3 times, a step of 1.2 finishes two rounds and
        // puts 0.2 into the third. An instant action uses no time, so one step with time in it can
        // run all the rounds.
        const double need =
            std::max(0.0, static_cast<double>(inner_->getDuration()) - inner_->getElapsed());
        const double use = std::min(left, need);
        inner_->step(static_cast<float>(use));
        left -= use;
        if (!inner_->isDone())
            break;
        ++count_;
        if (count_ < times_)
            inner_->startWithTarget(target_);
        if (left <= 1e-9)
            break;
    }
    elapsed_ += dt - left;
}

void Repeat::stop() {
    if (inner_)
        inner_->stop();
    FiniteTimeAction::stop();
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    auto* r = new RepeatForever();
    r->inner_ = action;
    r->autorelease();
    return r;
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (inner_)
        inner_->startWithTarget(target);
}

void RepeatForever::step(float dt) {
    // Without an inner action the step does nothing, and the action simply stays idle.
    if (!inner_ || !target_)
        return;
    double left = dt;
    // Guard against a zero-length inner action spinning forever.
    for (int guard = 0; guard < 64 && target_; ++guard) {
        const double need =
            std::max(0.0, static_cast<double>(inner_->getDuration()) - inner_->getElapsed());
        const double use = std::min(left, need);
        inner_->step(static_cast<float>(use));
        left -= use;
        if (!inner_->isDone())
            break;
        // Restarting reads the node's values again, so a MoveBy goes on from its last place, while
        // a MoveTo has nothing left to cover after its first round.
        inner_->startWithTarget(target_);
        if (left <= 1e-9)
            break;
    }
}

void RepeatForever::stop() {
    if (inner_)
        inner_->stop();
    Action::stop();
}

// --- eases -------------------------------------------------------------------

ActionEase::ActionEase(FiniteTimeAction* inner)
    : FiniteTimeAction(inner ? inner->getDuration() : 0), inner_(inner) {}

void ActionEase::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // The inner action is started as well, so that it binds to the node and reads its own start
    // values before any eased progress reaches it.
    if (inner_)
        inner_->startWithTarget(target);
}

void ActionEase::stop() {
    if (inner_)
        inner_->stop();
    FiniteTimeAction::stop();
}

EaseBackOut* EaseBackOut::create(FiniteTimeAction* action) {
    auto* e = new EaseBackOut(action);
    e->autorelease();
    return e;
}

float EaseBackOut::ease(float t) const {
    if (t >= 1.0f)
        return 1.0f;
    const float overshoot = 1.70158f;
    // Shifts the progress to the range -1 to 0, where the cubic gives 0 at the start and 1 at the
    // end. In between it passes the goal and comes back: at 0.5 the result is about 1.09.
    t -= 1.0f;
    return t * t * ((overshoot + 1) * t + overshoot) + 1.0f;
}

EaseElasticOut* EaseElasticOut::create(FiniteTimeAction* action, float period) {
    auto* e = new EaseElasticOut(action, period);
    e->autorelease();
    return e;
}

float EaseElasticOut::ease(float t) const {
    if (t <= 0.0f)
        return 0.0f;
    // The curve itself is still about a thousandth off at the end, so the exact 1 has to be
    // returned here.
    if (t >= 1.0f)
        return 1.0f;
    // A quarter period of shift makes the sine -1 at the start, so the curve begins at 0. With a
    // period of 0.3 the shift is 0.075, and at progress 0.15 the result is about 1.35. The period
    // must not be zero, as it divides below.
    const float s = period_ / 4.0f;
    return static_cast<float>(std::pow(2.0, -10.0 * t) * std::sin((t - s) * 2.0 * M_PI / period_) +
                              1.0);
}

}  // namespace engine
