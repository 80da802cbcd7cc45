/*
 * Decodes image files, renders and measures text, and writes PNG files, exchanging pixels as RGBA
 * Image values. Both text calls ask font(), which turns a name into a file, starts SDL_ttf when
 * first needed and keeps the opened face in fonts_ until the decoder goes. SDL surfaces live
 * within one call and are freed before it returns. encodePng builds the whole file in memory
 * through an SDL stream and then writes it in one go.
 */
#include "engine/backend/sdl/SdlAssetDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/backend/sdl/SdlSurface.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/render/ImageLimits.h"

namespace engine {

namespace {

bool endsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) {
        return false;
    }
    return std::equal(s.end() - static_cast<std::ptrdiff_t>(n), s.end(), suffix,
                      [](char a, char b) {
                          // tolower is undefined for negative values and char may be signed, so
                          // bytes outside ASCII go through unsigned char first.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

bool fileReadable(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    std::fclose(f);
    return true;
}

// Asks fontconfig where Liberation Sans lives. The pattern is a constant: no
// outside text ever reaches the command line.
std::string fontconfigLiberationSans() {
    std::FILE* pipe =
        popen("fc-match -f '%{file}' 'Liberation Sans:style=Regular' 2>/dev/null", "r");
    if (!pipe) {
        return {};
    }
    std::string path;
    char buf[512];
    size_t n;
    // A path longer than the buffer arrives in several pieces, and 0 means the end. The format
    // prints no newline, so the result needs no trimming.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        path.append(buf, n);
    }
    pclose(pipe);
    // fc-match always answers with something; only take it if it is Liberation.
    if (path.find("LiberationSans") == std::string::npos || !fileReadable(path)) {
        return {};
    }
    return path;
}

// What IMG_Load or TTF left behind, for the caller's one-line error.
std::string sdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "unknown error";
}

}  // namespace

// The flag wins over the name. Otherwise "Arial" is a system name, while "fonts/Title" and
// "Title.OTF" are files; an empty name counts as a system name as well.
bool isSystemFontName(const FontSpec& font) {
    if (font.isSystemFont) {
        return true;
    }
    // A bare face name ("Helvetica", "Arial") rather than a font file.
    return font.font.find('/') == std::string::npos && !endsWithNoCase(font.font, ".ttf") &&
           !endsWithNoCase(font.font, ".otf") && !endsWithNoCase(font.font, ".ttc");
}

// Faces have to be closed while SDL_ttf is still running, so TTF_Quit comes last, and only if this
// decoder's own TTF_Init succeeded.
SdlAssetDecoder::~SdlAssetDecoder() {
    for (auto& [key, f] : fonts_) {
        TTF_CloseFont(f);
    }
    fonts_.clear();
    if (ttfStarted_) {
        TTF_Quit();  // reference counted by SDL_ttf: other decoders keep theirs
    }
}

bool SdlAssetDecoder::decodeImage(const std::string& fullPath, Image& out, std::string& error) {
    // The head is read first so that a PNG claiming too large a size is refused before IMG_Load
    // allocates its pixels. A file that cannot be opened here falls through to IMG_Load, which
    // supplies the error.
    if (std::FILE* f = std::fopen(fullPath.c_str(), "rb")) {
        char head[kPngHeadBytes];
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        int64_t width = 0, height = 0;
        if (pngClaimedSize(std::string_view(head, got), width, height)) {
            error = imageSizeRefusal(width, height);
            if (!error.empty())
                return false;
        }
    }
    SDL_Surface* loaded = IMG_Load(fullPath.c_str());
    if (!loaded) {
        error = sdlError();
        return false;
    }
    const bool ok = surfaceToImage(loaded, out);
    SDL_FreeSurface(loaded);
    if (!ok) {
        error = "cannot convert to RGBA: " + sdlError();
    }
    return ok;
}

// The search runs once per decoder and even a failed outcome is kept, so the warning appears once
// and a font installed later goes unnoticed. fc-match is run only when none of the fixed paths can
// be read.
const std::string& SdlAssetDecoder::systemFontPath() {
    if (!systemFontLooked_) {
        systemFontLooked_ = true;
        static const char* const kKnownPlaces[] = {
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
            "/usr/share/fonts/liberation/LiberationSans-Regular.ttf",
            "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
        };
        for (const char* p : kKnownPlaces) {
            if (fileReadable(p)) {
                systemFont_ = p;
                break;
            }
        }
        if (systemFont_.empty()) {
            systemFont_ = fontconfigLiberationSans();
        }
        if (systemFont_.empty()) {
            log(LogPriority::Warn, "text",
                "Liberation Sans not found (install fonts-liberation); system font labels stay "
                "empty");
        }
    }
    return systemFont_;
}

// The returned face stays owned by fonts_, so callers must not close it. The key holds the
// resolved file, which lets "Helvetica" and "Arial" of the same size and outline share one face. A
// failed open is not cached; the next call tries again.
TTF_Font* SdlAssetDecoder::font(const FontSpec& wanted, std::string& error) {
    std::string file = isSystemFontName(wanted) ? systemFontPath() : wanted.font;
    if (file.empty()) {
        error = "no installed face for system font '" + wanted.font + "'";
        return nullptr;
    }
    // Whole points of at least 1: a size of 15.6 becomes 16 and 0.3 becomes 1. A negative outline
    // counts as none.
    const int points = std::max(1, static_cast<int>(std::lround(wanted.size)));
    const int outline = std::max(0, wanted.outline);
    const FontKey key{file, points, outline};
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second;
    }
    if (!ttfStarted_) {
        if (TTF_Init() != 0) {
            error = "cannot start SDL_ttf: " + sdlError();
            return nullptr;
        }
        ttfStarted_ = true;
    }
    TTF_Font* f = TTF_OpenFont(file.c_str(), points);
    if (!f) {
        error = "cannot open font '" + file + "': " + sdlError();
        return nullptr;
    }
    // The outline is a setting of the opened face itself, hence its place in the key; changing it
    // on a cached face would alter other labels that use it.
    if (outline > 0) {
        TTF_SetFontOutline(f, outline);
    }
    fonts_.emplace(key, f);
    return f;
}

bool SdlAssetDecoder::renderText(const FontSpec& wanted, const std::string& text, Image& out,
                                 std::string& error) {
    TTF_Font* f = font(wanted, error);
    if (!f) {
        return false;
    }
    if (text.empty()) {
        // SDL_ttf refuses zero-width text; the label still has its line height.
        out = Image{};
        out.height = TTF_FontHeight(f);
        return true;
    }
    // Drawn in opaque white, leaving the colour to whoever draws the image; DrawCallOverlay gives
    // its own through the vertices.
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) {
        error = "cannot render text with '" + wanted.font + "': " + sdlError();
        return false;
    }
    const bool ok = surfaceToImage(glyphs, out);
    SDL_FreeSurface(glyphs);
    if (!ok) {
        error = "cannot convert rendered text: " + sdlError();
    }
    return ok;
}

bool SdlAssetDecoder::measureText(const FontSpec& wanted, const std::string& text, int& width,
                                  int& height, std::string& error) {
    TTF_Font* f = font(wanted, error);
    if (!f) {
        return false;
    }
    if (text.empty()) {
        width = 0;
        height = TTF_FontHeight(f);
        return true;
    }
    // The same layout as TTF_RenderUTF8_Blended sizes its surface with.
    if (TTF_SizeUTF8(f, text.c_str(), &width, &height) != 0) {
        error = "cannot measure text with '" + wanted.font + "': " + sdlError();
        return false;
    }
    return true;
}

namespace {

// An SDL stream into a growing buffer: the PNG is made in memory, then
// written like every other file of ours (checked writes, flush, rename).
struct PngBuffer {
    std::string bytes;
    size_t pos = 0;
};

Sint64 bufferSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<PngBuffer*>(rw->hidden.unknown.data1)->bytes.size());
}

// A target before the start is refused with -1 and pos stays put. A target past the end is
// allowed; the buffer grows at the next write.
Sint64 bufferSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* b = static_cast<PngBuffer*>(rw->hidden.unknown.data1);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? static_cast<Sint64>(b->pos)
                                                : static_cast<Sint64>(b->bytes.size());
    if (base + offset < 0)
        return -1;
    b->pos = static_cast<size_t>(base + offset);
    return static_cast<Sint64>(b->pos);
}

size_t bufferRead(SDL_RWops*, void*, size_t, size_t) {
    return 0;
}

// Overwrites in place and grows only past the end: with 10 bytes held and pos 8, writing 4 makes
// the size 12. A gap left by a seek is filled with zeros by resize.
size_t bufferWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* b = static_cast<PngBuffer*>(rw->hidden.unknown.data1);
    const size_t n = size * count;
    if (b->pos + n > b->bytes.size())
        b->bytes.resize(b->pos + n);
    std::memcpy(b->bytes.data() + b->pos, data, n);
    b->pos += n;
    return count;
}

int bufferClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

bool SdlAssetDecoder::encodePng(const Image& image, const std::string& fullPath) {
    // Four bytes per pixel: a 10 by 5 image needs 200. The cast comes first so that the product is
    // computed in size_t.
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        log(LogPriority::Warn, "image", "nothing to write to '" + fullPath + "'");
        return false;
    }
    // SDL only reads the pixels here; the surface does not own them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.rgba.data()),
                                                        image.width, image.height, 32,
                                                        image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        log(LogPriority::Warn, "image", "cannot write '" + fullPath + "': " + sdlError());
        return false;
    }
    // A picture goes where it is asked to, into a folder that is there.
    const size_t slash = fullPath.rfind('/');
    struct stat folder {};
    // For "out/shot.png" the folder checked is "out". A bare name, or a file directly under the
    // root with its slash at 0, skips the check.
    if (slash != std::string::npos && slash > 0 &&
        (::stat(fullPath.substr(0, slash).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        SDL_FreeSurface(s);
        log(LogPriority::Warn, "image", "cannot write '" + fullPath + "': no such folder");
        return false;
    }
    // Has to outlive the stream, which keeps a pointer to it in data1.
    PngBuffer png;
    SDL_RWops* rw = SDL_AllocRW();
    bool ok = rw != nullptr;
    if (rw) {
        rw->type = SDL_RWOPS_UNKNOWN;
        rw->hidden.unknown.data1 = &png;
        rw->size = bufferSize;
        rw->seek = bufferSeek;
        rw->read = bufferRead;
        rw->write = bufferWrite;
        rw->close = bufferClose;
        // The 1 hands the stream to SDL_image, which closes it and so reaches bufferClose; rw must
        // not be used or freed after this.
        ok = IMG_SavePNG_RW(s, rw, 1) == 0 && !png.bytes.empty();
    }
    SDL_FreeSurface(s);
    if (!ok) {
        log(LogPriority::Warn, "image", "cannot write '" + fullPath + "': " + sdlError());
        return false;
    }
    WriteFailure why = WriteFailure::None;
    if (!writeFileAtomically(fullPath, png.bytes, &why)) {
        struct stat st {};
        // Looked up after the failure just to word the message: an existing folder or device at
        // the path is named ahead of the reason in why.
        const bool special = ::stat(fullPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        log(LogPriority::Warn, "image",
            "cannot write '" + fullPath + "': " +
                (special                            ? "not a regular file"
                 : why == WriteFailure::DiskFull    ? "disk full"
                 : why == WriteFailure::NotWritable ? "not writable"
                                                    : "the write failed"));
        return false;
    }
    return true;
}

}  // namespace engine
