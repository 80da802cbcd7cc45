#pragma once
// The library's entry: the host calls zelvorEntryHook() once when it loads the
// game (on the desktop, main does). The hook creates the one application
// object and keeps it until the process ends; the host then runs it.

namespace engine {
class Application;
}

// Writes one debug line under the tag "main" and creates the application
// object. Later calls do nothing.
void zelvorEntryHook();
// The application object the hook created, or null before the hook ran.
// Owned by the library; never delete it.
engine::Application* zelvorApplication();

namespace zelvor {
using ::zelvorApplication;
using ::zelvorEntryHook;
}  // namespace zelvor
