/*
 * Keeps flying pieces in one list and paints them all through a single shared stamp node. add()
 * starts a flight and notes the action frame, update() advances flights and drops those that have
 * landed, and visit() dresses the stamp as each piece in turn and draws it.
 */
#include "engine/scene/Swarm.h"

#include "engine/scene/NodeContext.h"

namespace engine {

namespace {
// Actions started during a frame's updates take their first step in the
// next frame; the swarm's pieces keep to the same frames.
unsigned long actionFrame() {
    NodeContext* c = NodeContext::current();
    return c ? c->getActionManager()->getCurrentFrame() : 0;
}
}  // namespace

Swarm* Swarm::create(Node* stamp, bool sized) {
    auto* s = new Swarm();
    if (!s->initWithStamp(stamp, sized)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

bool Swarm::initWithStamp(Node* stamp, bool sized) {
    if (!stamp || !Node::init())
        return false;
    stamp_ = stamp;
    sized_ = sized;
    scheduleUpdate();
    return true;
}

void Swarm::add(const FlyingLook& from, const Size& size, const Color3B& color,
                const Flight& flight) {
    Piece& p = pieces_.emplace_back(Piece{size, color, flight, actionFrame()});
    p.flight.start(from);
}

void Swarm::update(float dt) {
    const unsigned long frame = actionFrame();
    size_t kept = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        Piece& p = pieces_[i];
        // A piece added in frame 7 is left alone while the frame is 7 and first advances in frame
        // 8.
        if (p.bornFrame < frame) {
            bool moved = false;
            p.flight.advance(dt, moved);
            if (p.flight.landed())
                continue;  // gone in the step its flight ends
        }
        // Closes gaps without changing the drawing order: if the second of three pieces lands, the
        // third is copied into slot 1 and kept ends at 2.
        if (kept != i)
            pieces_[kept] = p;
        ++kept;
    }
    pieces_.erase(pieces_.begin() + static_cast<long>(kept), pieces_.end());
}

void Swarm::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!visible_ || pieces_.empty())
        return;
    Node* stamp = stamp_.get();
    for (const Piece& p : pieces_) {
        const FlyingLook look = p.flight.look();
        if (sized_)
            stamp->setContentSize(p.size);
        // The stamp still carries the previous piece's look, so these are set anew for each piece.
        stamp->setColor(p.color);
        stamp->setOpacity(look.opacity);
        stamp->setPosition(look.position);
        stamp->setScaleX(look.scaleX);
        stamp->setScaleY(look.scaleY);
        stamp->visit(renderer, parentTransform);
    }
}

}  // namespace engine
