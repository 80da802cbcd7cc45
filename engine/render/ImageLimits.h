#pragma once
// How large an image the game decodes. A PNG says its size in its header;
// a file from elsewhere that claims billions of pixels is refused from those
// few bytes, before a decoder allocates room for them.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int64_t kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t{8192} * 8192;  // 256 MiB of RGBA
// The bytes of a file that pngClaimedSize needs.
inline constexpr size_t kPngHeadBytes = 24;

// The width and height a PNG's header claims; false when `head` (a file's
// first bytes) is no PNG's.
inline bool pngClaimedSize(std::string_view head, int64_t& width, int64_t& height) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (head.size() < kPngHeadBytes ||
        head.compare(0, 8, reinterpret_cast<const char*>(kSignature), 8) != 0 ||
        head.compare(12, 4, "IHDR") != 0)
        return false;
    auto bigEndian = [&head](size_t at) {
        int64_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(head[at + i]);
        return v;
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

// Why an image of width x height is not decoded, in a few words; "" when it is.
inline std::string imageSizeRefusal(int64_t width, int64_t height) {
    if (width <= kMaxImageSide && height <= kMaxImageSide && width * height <= kMaxImagePixels)
        return {};
    return "claims " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the game decodes";
}

}  // namespace engine
