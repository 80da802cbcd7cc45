#include "engine/scene/NodeContext.h"

namespace engine {

namespace {
// The context stack is engine plumbing, as the release pool's is.
NodeContext* g_current = nullptr;
}  // namespace

NodeContext::NodeContext() : previous_(g_current) {
    g_current = this;
}

NodeContext::~NodeContext() {
    g_current = previous_;
}

NodeContext* NodeContext::current() {
    return g_current;
}

void NodeContext::runFrame(float dt, unsigned long frame) {
    actions_.setCurrentFrame(frame);
    scheduler_.update(dt, frame);
    actions_.update(dt, frame);
}

}  // namespace engine
