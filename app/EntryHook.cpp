#include "app/EntryHook.h"

#include <memory>

#include "app/AppDelegate.h"
#include "engine/core/Log.h"

namespace {
// The one application object; it lives until the process ends.
std::unique_ptr<zelvor::AppDelegate>& application() {
    static std::unique_ptr<zelvor::AppDelegate> app;
    return app;
}
}  // namespace

void zelvorEntryHook() {
    if (application())
        return;
    engine::log(engine::LogPriority::Debug, "main", "zelvor library loaded");
    application() = std::make_unique<zelvor::AppDelegate>();
}

engine::Application* zelvorApplication() {
    return application().get();
}
