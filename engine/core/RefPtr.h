#pragma once
// RefPtr: a retaining handle (retain on set, release the old value).
// WeakPtr: a plain reference that reads as null once its object has died.

#include <cstddef>
#include <memory>
#include <utility>

#include "engine/core/Ref.h"

namespace engine {

template <typename T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : p_(p) {
        if (p_)
            p_->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) {
        set(o.p_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    RefPtr& operator=(T* p) {
        set(p);
        return *this;
    }

    void set(T* p) {
        if (p)
            p->retain();
        T* old = std::exchange(p_, p);
        if (old)
            old->release();
    }
    void reset() { set(nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* o) const { return p_ == o; }

  private:
    T* p_ = nullptr;
};

template <typename T>
class WeakPtr {
  public:
    WeakPtr() = default;
    WeakPtr(std::nullptr_t) {}
    WeakPtr(T* p) { *this = p; }

    WeakPtr& operator=(T* p) {
        p_ = p;
        if (p) {
            const std::shared_ptr<bool>& flag = static_cast<Ref*>(p)->aliveFlag();
            alive_ = flag;
            flag_ = flag.get();
        } else {
            alive_.reset();
            flag_ = nullptr;
        }
        return *this;
    }

    // The object, or null once it has been destroyed. The flag is read in
    // place while its owner lives (no lock: the engine runs on one thread, and
    // this is asked many times a frame).
    T* get() const {
        if (!p_ || alive_.expired())
            return nullptr;
        return *flag_ ? p_ : nullptr;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

  private:
    T* p_ = nullptr;
    std::weak_ptr<bool> alive_;
    const bool* flag_ = nullptr;  // alive_'s flag; valid while alive_ has not expired
};

}  // namespace engine
