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

    // Opens a web page where the platform can (the system's URL opener, a
    // new browser tab); false when it cannot. The observer hears "openURL".
    using UrlOpener = std::function<bool(const std::string& url)>;
    void setUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }
    bool canOpenUrl() const { return static_cast<bool>(urlOpener_); }
    bool openUrl(const std::string& url);

    // Puts text on the system's clipboard where the platform has one (SDL's
    // on the desktop, the browser's on the web); the text is kept here too,
    // as the clipboard of a host without one. The observer hears "copyText".
    using ClipboardWriter = std::function<bool(const std::string& text)>;
    void setClipboardWriter(ClipboardWriter writer) { clipboardWriter_ = std::move(writer); }
    bool copyText(const std::string& text);
    const std::string& copiedText() const { return copied_; }

    // Where a person chooses files through the platform rather than by path
    // (a browser): a file offered to be saved (a download), and a file asked
    // for (a file picker; the file chosen arrives as a file drop). Neither is
    // there on the desktop, where paths are typed. The observer hears
    // "offerFile" and "pickFile".
    using FileOffer = std::function<bool(const std::string& name, const std::string& bytes)>;
    void setFileOffer(FileOffer offer) { fileOffer_ = std::move(offer); }
    bool canOfferFiles() const { return static_cast<bool>(fileOffer_); }
    bool offerFile(const std::string& name, const std::string& bytes);
    using FilePicker = std::function<bool()>;
    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
    bool canPickFiles() const { return static_cast<bool>(filePicker_); }
    bool pickFile();

    // Sees every call that found its method.
    void setCallObserver(std::function<void(const std::string& name)> observer) {
        observer_ = std::move(observer);
    }

  private:
    std::map<std::string, Method> methods_;  // key: name + signature
    std::function<void(const std::string&)> observer_;
    UrlOpener urlOpener_;
    ClipboardWriter clipboardWriter_;
    FileOffer fileOffer_;
    FilePicker filePicker_;
    std::string copied_;
};

}  // namespace engine
