#pragma once
// The web build's folder, served beside the API when the server is asked to
// (--web DIR): the page then comes from the server's own origin, which is
// where it looks for the API. Only regular files inside the folder are ever
// served: a name that climbs out, or a link that points out, is not found.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zelvor::server {

struct WebFile {
    std::filesystem::path path;  // what to send: the file, or a compressed copy beside it
    std::string type;            // its Content-Type
    std::string encoding;        // "br", "gzip" or "" (as it is)
    std::string etag;            // changes when the file does
    uintmax_t size = 0;
};

class WebFolder {
  public:
    // False with a one-line reason when `folder` is not a folder.
    bool open(const std::string& folder, std::string& error);
    bool isOpen() const { return !root_.empty(); }
    const std::filesystem::path& root() const { return root_; }

    // The file that answers a GET of `path` (the request's decoded path;
    // "/" and "/x/" name their index.html), sent compressed when
    // `acceptEncoding` takes a copy the build made beside it; nullopt when no
    // file inside the folder answers it.
    std::optional<WebFile> find(const std::string& path, const std::string& acceptEncoding) const;

  private:
    // `p` resolved, when it is a regular file inside the folder.
    std::optional<std::filesystem::path> inside(const std::filesystem::path& p) const;
    std::filesystem::path root_;  // canonical
};

}  // namespace zelvor::server
