#pragma once
// Intrusive reference counting for every engine object.
//
// A fresh object starts with one reference. `create()` functions hand that
// reference to the automatic release pool (autorelease()), so an object nobody
// retains dies when the pool drains at the end of the frame.

#include <cassert>
#include <cstdint>
#include <memory>

namespace engine {

class Ref {
  public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++refCount_; }
    // Drops one reference; deletes the object when it was the last one.
    void release() {
        assert(refCount_ > 0);
        if (--refCount_ == 0)
            delete this;
    }
    // Queues one release for the next drain of the current release pool.
    Ref* autorelease();

    uint32_t getReferenceCount() const { return refCount_; }

    // Shared "still alive" flag used by WeakPtr; created on first use.
    const std::shared_ptr<bool>& aliveFlag();

  private:
    uint32_t refCount_ = 1;
    std::shared_ptr<bool> alive_;
};

// Creates T, runs its creation step `init(args...)` and autoreleases it.
// Yields null (and frees the object) when the creation step returns false.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* obj = new T();
    if (!obj->init(std::forward<Args>(args)...)) {
        delete obj;
        return nullptr;
    }
    obj->autorelease();
    return obj;
}

}  // namespace engine
