/*
 * Finds the file on disk that answers a request path, and describes it for the response. open
 * fixes the folder's real path once; find then checks the name, resolves it through inside, and
 * looks for a compressed copy that the client accepts, which must pass inside as well. The
 * folder's contents are not cached, so a changed file shows on the next request.
 */
#include "server/WebFiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace zelvor::server {

namespace fs = std::filesystem;

namespace {

// Keys carry the dot, as path::extension returns it, and are matched by exact case. An extension
// that is not listed is sent as application/octet-stream by find.
const std::map<std::string, std::string>& types() {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".png", "image/png"},
        {".txt", "text/plain; charset=utf-8"},
        {".plist", "application/xml"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
    };
    return kTypes;
}

// The encodings a request's Accept-Encoding takes (q=0 refuses one).
std::vector<std::string> accepted(const std::string& header) {
    // "gzip, br;q=0, deflate;q=0.5" gives gzip and deflate: case and spaces go first, then what
    // follows the semicolon is compared. Weights other than 0 do not order the result.
    std::vector<std::string> taken;
    size_t start = 0;
    // With no comma left, end is the header's size and start becomes one more, which ends the
    // loop. An empty header gives one empty part, dropped below.
    while (start <= header.size()) {
        const size_t end = std::min(header.find(',', start), header.size());
        std::string part = header.substr(start, end - start);
        start = end + 1;
        std::transform(part.begin(), part.end(), part.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        part.erase(std::remove_if(part.begin(), part.end(),
                                  [](unsigned char c) { return std::isspace(c); }),
                   part.end());
        const size_t semi = part.find(';');
        const std::string name = part.substr(0, semi);
        const bool refused = semi != std::string::npos && part.substr(semi) == ";q=0";
        if (!name.empty() && !refused)
            taken.push_back(name);
    }
    return taken;
}

// The quotes are part of an ETag's syntax. A 4096-byte brotli copy gives "1000-<time in hex>-br";
// the encoding is in it because the compressed and plain bodies are different bytes under one
// address.
std::string etagOf(uintmax_t size, fs::file_time_type when, const std::string& encoding) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    char text[64];
    std::snprintf(text, sizeof text, "\"%jx-%llx%s%s\"", size,
                  static_cast<unsigned long long>(ns.count()), encoding.empty() ? "" : "-",
                  encoding.c_str());
    return text;
}

}  // namespace

bool WebFolder::open(const std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    root_ = root;
    return true;
}

// canonical fails for a name that does not exist, so a missing file ends here too. Paths are
// compared part by part: for "/srv/web/a.js" the root runs out first and "a.js" is left over,
// which means inside.
std::optional<fs::path> WebFolder::inside(const fs::path& p) const {
    std::error_code ec;
    const fs::path real = fs::canonical(p, ec);
    if (ec || !fs::is_regular_file(real, ec))
        return std::nullopt;
    // Inside the folder by its real path, links resolved: a prefix of the
    // folder's name ("/srv/web-old" for "/srv/web") is not inside.
    const auto [r, f] = std::mismatch(root_.begin(), root_.end(), real.begin(), real.end());
    if (r != root_.end() || f == real.end())
        return std::nullopt;
    return real;
}

std::optional<WebFile> WebFolder::find(const std::string& path,
                                       const std::string& acceptEncoding) const {
    if (root_.empty() || path.empty() || path.front() != '/' ||
        path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return std::nullopt;
    std::string name = path.substr(1);
    if (name.empty() || name.back() == '/')
        name += "index.html";
    const fs::path relative(name);
    // Refuses a dot part anywhere, even in "/a/../b", which would stay in the folder.
    for (const fs::path& part : relative) {
        if (part == ".." || part == ".")
            return std::nullopt;
    }
    // For a path such as "//x" the relative name is absolute, and operator/ then drops the root
    // altogether; the check in inside is what turns that away.
    const std::optional<fs::path> file = inside(root_ / relative);
    if (!file)
        return std::nullopt;
    std::error_code ec;
    WebFile out;
    out.path = *file;
    out.size = fs::file_size(*file, ec);
    const fs::file_time_type changed = fs::last_write_time(*file, ec);
    const auto type = types().find(file->extension().string());
    out.type = type != types().end() ? type->second : "application/octet-stream";
    out.etag = etagOf(out.size, changed, "");
    // Pictures and sounds are compressed already; the build wrote no copy.
    const std::vector<std::string> taken = accepted(acceptEncoding);
    // The server's order decides, not the client's: brotli is tried first, and the first usable
    // copy ends the loop.
    for (const std::string encoding : {"br", "gzip"}) {
        if (std::find(taken.begin(), taken.end(), encoding) == taken.end())
            continue;
        const std::optional<fs::path> copy =
            inside(fs::path(file->string() + (encoding == "br" ? ".br" : ".gz")));
        // Only while the copy is as new as the file.
        if (!copy || fs::last_write_time(*copy, ec) < changed)
            continue;
        // The type stays that of the original file, since the encoding is reported separately. The
        // tag combines the copy's size with the original's time.
        out.path = *copy;
        out.encoding = encoding;
        out.size = fs::file_size(*copy, ec);
        out.etag = etagOf(out.size, changed, encoding);
        break;
    }
    return out;
}

}  // namespace zelvor::server
