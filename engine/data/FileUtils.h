#pragma once
// Resource lookup and the writable folder.
//
// Search order: the resource root itself first, then each appended search
// path (a folder under the root) in the order appended.

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data/AtomicFile.h"

namespace engine {

class FileUtils {
  public:
    FileUtils() = default;
    ~FileUtils();
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

    void setResourceRoot(const std::string& root);
    const std::string& getResourceRoot() const { return root_; }
    // Appends a folder (relative to the root) to the end of the search list.
    void addSearchPath(const std::string& folder);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    void clearSearchPaths() {
        searchPaths_.clear();
        found_.clear();
    }

    // The full path of the first match in search order; "" when not found.
    // Refuses absolute names and names that climb out with "..". Answers are
    // remembered (resources do not come and go while the game runs) until the
    // resource root or the search paths change.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& fullPath) const;

    // Writable folder, ending in '/'. Created on demand. The first game on a
    // folder holds an advisory lock on its lock file and clears the temporary
    // files that killed saves left there; a second game on the same folder
    // finds the lock taken and runs read-only (one log line says so), so two
    // games never race over the same files. A lock that cannot be taken for
    // any other reason (a folder in the lock file's place, a disk that
    // refuses it) is no proof that the folder is ours: the game says why in
    // one line and runs read-only too.
    void setWritablePath(const std::string& path);
    const std::string& getWritablePath() const { return writable_; }
    // For a while the writable folder is `path`, a scratch folder of the
    // caller's own (a watched run plays there): what the game writes goes
    // to it, while the folder set before stays held by this game, so that
    // no other game takes it meanwhile. endScratchFolder() goes back to it.
    void beginScratchFolder(const std::string& path);
    void endScratchFolder();
    bool inScratchFolder() const { return !heldWritable_.empty(); }
    static constexpr const char* kLockFileName = "zelvor.lock";
    // True when the writable folder is not ours to write: nothing is written.
    bool isWritableReadOnly() const { return readOnly_; }
    // Why (FolderInUse when another game holds it); None while writable.
    WriteFailure getReadOnlyReason() const { return readOnly_ ? readOnlyWhy_ : WriteFailure::None; }

    // The one way into the writable folder: replaces the file `name` there
    // by `bytes`, atomically (writeFileAtomically). While the folder is
    // read-only nothing is written and the result is false, `why` the reason.
    // `mode` as writeFileAtomically's (0600 for a credential).
    bool writeWritableFile(const std::string& name, const std::string& bytes,
                           WriteFailure* why = nullptr, unsigned mode = 0644) const;

    // True when the name stays inside whatever folder it is looked up in.
    static bool isSafeRelativeName(const std::string& name);
    // The desktop default: $XDG_DATA_HOME/zelvor/ or ~/.local/share/zelvor/;
    // with neither set, zelvor-data/ in the current folder (as a full path),
    // which the folder's first game names in a log line.
    static std::string defaultWritablePath();
    // Where a program finds the resources: a folder "resources" next to the
    // running program (the build tree), else "../share/zelvor" from it (an
    // installed program), else `built`, the tree the build made.
    static std::string defaultResourceRoot(const std::string& built, const char* argv0);

  private:
    void releaseLock();
    std::string lookUp(const std::string& name) const;

    std::string root_;
    std::vector<std::string> searchPaths_;
    mutable std::unordered_map<std::string, std::string> found_;
    std::string writable_;
    int lockFd_ = -1;
    bool readOnly_ = false;
    WriteFailure readOnlyWhy_ = WriteFailure::None;
    // The folder set before a scratch one, and whether it was read-only.
    std::string heldWritable_;
    bool heldReadOnly_ = false;
};

}  // namespace engine
