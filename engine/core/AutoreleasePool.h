#pragma once
// The automatic release pool: objects handed out by create() wait here for
// their first owner. The director drains it once per frame.

#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
  public:
    AutoreleasePool();
    ~AutoreleasePool();  // drains
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Ref* obj) { objects_.push_back(obj); }
    // Releases every queued object once. Objects queued while draining wait
    // for the next drain.
    void drain();
    bool contains(const Ref* obj) const;

    // The innermost live pool (the one autorelease() uses).
    static AutoreleasePool* current();

  private:
    std::vector<Ref*> objects_;
    AutoreleasePool* previous_;
};

}  // namespace engine
