#include "engine/core/Ref.h"

#include <cassert>

#include "engine/core/AutoreleasePool.h"

namespace engine {

Ref::~Ref() {
    if (alive_)
        *alive_ = false;
}

void Ref::release() {
    assert(refCount_ > 0);
    if (--refCount_ == 0)
        delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool* pool = AutoreleasePool::current();
    assert(pool && "autorelease() without a release pool");
    pool->add(this);
    return this;
}

const std::shared_ptr<bool>& Ref::aliveFlag() {
    if (!alive_)
        alive_ = std::make_shared<bool>(true);
    return alive_;
}

}  // namespace engine
