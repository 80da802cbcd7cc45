#pragma once
// Pieces that fly off and go (dust, sparks): each flies exactly as a node
// running FlyOff would, from the frame after it is added, and goes in the
// step its flight ends. A frame only counts each piece's time; its look is
// worked out when it is drawn. They are drawn in the order they came, each as the
// swarm's stamp node draws with the piece's place, opacity, scale, colour
// (and size, for colour layers) set on it. A swarm of them costs one node and
// one update instead of a node and an action apiece.
//
// The swarm draws its pieces in its parent's coordinates: it is meant to sit
// where the pieces would have been added, at their depth, with no place,
// scale or turn of its own.

#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/RefPtr.h"
#include "engine/scene/Node.h"

namespace engine {

class Swarm : public Node {
  public:
    struct Piece {
        Size size;
        Color3B color;
        Flight flight;
        unsigned long bornFrame;  // the action frame it was added in
    };

    // `stamp` (kept, never added to the tree) draws every piece; `sized`:
    // each piece gives the stamp its own content size.
    static Swarm* create(Node* stamp, bool sized);
    bool initWithStamp(Node* stamp, bool sized);
    // The swarm named `name` under `parent` at depth `z` that pieces join: the
    // child that came last at that depth when it is one, else a new one with
    // the stamp `makeStamp` gives (null when it gives none). A swarm that
    // others have come after keeps its pieces to itself, as they were drawn.
    template <typename MakeStamp>
    static Swarm* join(Node* parent, int z, const std::string& name, bool sized,
                       MakeStamp makeStamp) {
        if (!parent)
            return nullptr;
        if (Node* last = parent->getLastChildAt(z); last && last->getName() == name)
            if (auto* swarm = dynamic_cast<Swarm*>(last))
                return swarm;
        Node* stamp = makeStamp();
        Swarm* swarm = stamp ? create(stamp, sized) : nullptr;
        if (swarm) {
            swarm->setName(name);
            parent->addChild(swarm, z);
        }
        return swarm;
    }

    // A piece with the look it starts from, flying off as
    // FlyOff::create(flight...) or createTo would.
    void add(const FlyingLook& from, const Size& size, const Color3B& color, const Flight& flight);
    const std::vector<Piece>& getPieces() const { return pieces_; }
    Node* getStamp() const { return stamp_.get(); }

    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

  private:
    RefPtr<Node> stamp_;
    bool sized_ = false;
    std::vector<Piece> pieces_;
};

}  // namespace engine
