#pragma once
// The application object's callbacks, called by the platform.

#include "engine/director/View.h"

namespace engine {

class Application {
  public:
    virtual ~Application() = default;
    // Asked before the window exists.
    virtual SurfaceAttributes surfaceAttributes() const { return {}; }
    // The engine has started; build the first scene. False aborts the start.
    virtual bool didFinishLaunching() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
};

}  // namespace engine
