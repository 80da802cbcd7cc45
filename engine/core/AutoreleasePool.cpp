#include "engine/core/AutoreleasePool.h"

#include <algorithm>

#include "engine/core/Ref.h"

namespace engine {

namespace {
// The pool stack is engine plumbing: one pool per live engine context.
AutoreleasePool* g_current = nullptr;
}  // namespace

AutoreleasePool::AutoreleasePool() : previous_(g_current) {
    g_current = this;
}

AutoreleasePool::~AutoreleasePool() {
    drain();
    g_current = previous_;
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    batch.swap(objects_);
    for (Ref* obj : batch)
        obj->release();
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(objects_.begin(), objects_.end(), obj) != objects_.end();
}

AutoreleasePool* AutoreleasePool::current() {
    return g_current;
}

}  // namespace engine
