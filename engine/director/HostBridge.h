#pragma once
// Calls into the host: static void methods found by name and signature.
// On the desktop the host is a table of named handlers.

#include <functional>
#include <map>
#include <string>

namespace engine {

class HostBridge {
  public:
    using Method = std::function<void()>;

    void registerStaticMethod(const std::string& name, const std::string& signature, Method fn);
    void unregisterAll() { methods_.clear(); }
    bool hasStaticMethod(const std::string& name, const std::string& signature) const;
    // Looks the method up and calls it; false (nothing happens) when missing.
    bool callStaticVoidMethod(const std::string& name, const std::string& signature);

    // Sees every call that found its method.
    void setCallObserver(std::function<void(const std::string& name)> observer) {
        observer_ = std::move(observer);
    }

  private:
    std::map<std::string, Method> methods_;  // key: name + signature
    std::function<void(const std::string&)> observer_;
};

}  // namespace engine
