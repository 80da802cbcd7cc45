/*
 * Passes the game's calls to handlers the host has installed, and reports false without telling
 * the observer when one is needed but not there. The observer hears of a call before its handler
 * runs, so it also hears of calls that then fail.
 */
#include "engine/director/HostBridge.h"

namespace engine {

void HostBridge::registerStaticMethod(const std::string& name, const std::string& signature,
                                      Method fn) {
    // Registering the same name and signature again replaces the handler.
    methods_[name + signature] = std::move(fn);
}

bool HostBridge::hasStaticMethod(const std::string& name, const std::string& signature) const {
    return methods_.count(name + signature) != 0;
}

bool HostBridge::callStaticVoidMethod(const std::string& name, const std::string& signature) {
    auto it = methods_.find(name + signature);
    if (it == methods_.end())
        return false;
    if (observer_)
        observer_(name);
    // Copy: a handler may register or remove methods.
    Method fn = it->second;
    // A method registered empty still counts as found.
    if (fn)
        fn();
    return true;
}

bool HostBridge::openUrl(const std::string& url) {
    if (!urlOpener_ || url.empty())
        return false;
    if (observer_)
        observer_("openURL");
    return urlOpener_(url);
}

bool HostBridge::copyText(const std::string& text) {
    copied_ = text;
    if (observer_)
        observer_("copyText");
    // Without a writer the kept copy alone counts as success.
    return !clipboardWriter_ || clipboardWriter_(text);
}

bool HostBridge::offerFile(const std::string& name, const std::string& bytes) {
    if (!fileOffer_)
        return false;
    if (observer_)
        observer_("offerFile");
    return fileOffer_(name, bytes);
}

bool HostBridge::pickFile() {
    if (!filePicker_)
        return false;
    if (observer_)
        observer_("pickFile");
    return filePicker_();
}

}  // namespace engine
