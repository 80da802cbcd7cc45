/*
 * Implements queueing for a later release and the lazily made flag through which weak pointers
 * learn of an object's death.
 */
#include "engine/core/Ref.h"

#include "engine/core/AutoreleasePool.h"

namespace engine {

Ref::~Ref() {
    if (alive_)
        *alive_ = false;
}

Ref* Ref::autorelease() {
    AutoreleasePool* pool = AutoreleasePool::current();
    assert(pool && "autorelease() without a release pool");
    // No retain here: the pool takes over a reference the caller already holds.
    pool->add(this);
    return this;
}

const std::shared_ptr<bool>& Ref::aliveFlag() {
    if (!alive_)
        alive_ = std::make_shared<bool>(true);
    return alive_;
}

}  // namespace engine
