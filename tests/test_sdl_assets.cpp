// Decoding images and drawing text through SDL_image and SDL_ttf.

#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <string>

#include "engine/backend/sdl/SdlAssetDecoder.h"

#include "SdlTestSupport.h"

using namespace engine;
using namespace sdltest;

// Fifteen pixels cycle through six samples, so each one is written at least twice, and the bytes
// must come back unchanged. Equality also rules out a detour through premultiplied alpha: red 200
// at alpha 64 would be stored as 50 and come back as 199.
TEST(SdlAssetDecoder, PngRoundTripKeepsStraightAlphaExactly) {
    TempDir dir("png");
    Image img = solidImage(5, 3, {0, 0, 0, 0});
    const Color4B samples[] = {{200, 100, 50, 64}, {255, 255, 255, 1}, {1, 2, 3, 255},
                               {90, 180, 45, 128}, {0, 0, 0, 0},       {17, 0, 250, 200}};
    int i = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x, ++i) {
            const Color4B c = samples[i % 6];
            uint8_t* p = img.pixel(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    SdlAssetDecoder decoder;
    const std::string path = dir.file("round.png");
    ASSERT_TRUE(decoder.encodePng(img, path));
    Image back;
    std::string error;
    ASSERT_TRUE(decoder.decodeImage(path, back, error)) << error;
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgba, img.rgba);
}

TEST(SdlAssetDecoder, BadImagesFailWithAReason) {
    TempDir dir("bad");
    SdlAssetDecoder decoder;
    Image out = solidImage(1, 1, Color4B::WHITE);
    std::string error;
    EXPECT_FALSE(decoder.decodeImage(dir.file("missing.png"), out, error));
    EXPECT_FALSE(error.empty());

    // A path that exists but holds no picture takes a different way to failure than a missing
    // file, so the error is cleared first and must be filled anew.
    const std::string junk = dir.file("junk.png");
    std::ofstream(junk) << "this is not an image";
    error.clear();
    EXPECT_FALSE(decoder.decodeImage(junk, out, error));
    EXPECT_FALSE(error.empty());

    // encodePng has no error parameter, so its reason can only go to the log. The capture starts
    // after the two failed decodes, so the two lines counted belong to the empty image and the
    // folder that does not exist.
    LogCapture log;
    EXPECT_FALSE(decoder.encodePng(Image{}, dir.file("empty.png")));
    EXPECT_FALSE(decoder.encodePng(solidImage(2, 2, Color4B::WHITE), dir.file("no/such/dir.png")));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(SdlAssetDecoder, TextIsWhiteGlyphsThatGrowWithTheSize) {
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty()) << "fonts-liberation missing";
    FontSpec font;
    font.font = "Helvetica";
    font.isSystemFont = true;
    int lastW = 0, lastH = 0;
    for (float size : {12.0f, 24.0f, 48.0f}) {
        font.size = size;
        Image img;
        std::string error;
        ASSERT_TRUE(decoder.renderText(font, "Score 42", img, error)) << error;
        EXPECT_GT(img.width, lastW) << size;
        EXPECT_GT(img.height, lastH) << size;
        // At one pixel per point the line is about as high as the size.
        EXPECT_GE(img.height, size);
        EXPECT_LT(img.height, size * 1.6f);
        int solid = 0;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                const Color4B c = at(img, x, y);
                if (c.a > 0) {
                    // Soft glyph edges may differ in alpha but not in colour: a pixel of alpha 1
                    // must still be pure white. Fully clear pixels are left out, as their colour
                    // does not show.
                    ASSERT_EQ(c.rgb(), Color3B::WHITE) << x << "," << y;
                }
                solid += c.a == 255;
            }
        }
        EXPECT_GT(solid, 0) << size;
        lastW = img.width;
        lastH = img.height;
    }
}

TEST(SdlAssetDecoder, EmptyTextHasTheLineHeightAndOutlinesAddToTheSize) {
    SdlAssetDecoder decoder;
    FontSpec font;
    font.font = "Arial";  // a bare face name counts as a system font
    font.size = 20;
    Image plain, empty, outlined;
    std::string error;
    ASSERT_TRUE(decoder.renderText(font, "Hg", plain, error)) << error;
    ASSERT_TRUE(decoder.renderText(font, "", empty, error)) << error;
    // No width but a real height, so the buffer holds 0 × height × 4 = 0 bytes. The height must
    // match that of "Hg" in the same font.
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, plain.height);
    EXPECT_TRUE(empty.rgba.empty());

    font.outline = 2;
    ASSERT_TRUE(decoder.renderText(font, "Hg", outlined, error)) << error;
    // The outline goes round both sides, so a value of 2 must add at least 4 pixels to the width
    // and 4 to the height.
    EXPECT_GE(outlined.width, plain.width + 2 * font.outline);
    EXPECT_GE(outlined.height, plain.height + 2 * font.outline);
}

TEST(SdlAssetDecoder, MeasuredTextHasTheSizeOfTheRenderedText) {
    // A label takes its size from the measure and its pixels from the render.
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty());
    FontSpec font;
    font.font = "Helvetica";
    font.isSystemFont = true;
    for (const char* text : {"", "0", "1699", "Score 42", "Hg jy", "  wide  ", "Übergröße ø"}) {
        for (float size : {11.0f, 32.0f, 64.0f}) {
            for (int outline : {0, 2}) {
                font.size = size;
                font.outline = outline;
                Image img;
                // Starting at -1 shows up a measure that returns true without writing its results;
                // a start of 0 would hide that for the empty text, whose width really is 0.
                int w = -1, h = -1;
                std::string error;
                ASSERT_TRUE(decoder.renderText(font, text, img, error)) << error;
                ASSERT_TRUE(decoder.measureText(font, text, w, h, error)) << error;
                EXPECT_EQ(w, img.width) << '"' << text << "\" " << size << " " << outline;
                EXPECT_EQ(h, img.height) << '"' << text << "\" " << size << " " << outline;
            }
        }
    }
    FontSpec missing;
    missing.font = "/no/such/font.ttf";
    int w = 0, h = 0;
    std::string error;
    EXPECT_FALSE(decoder.measureText(missing, "x", w, h, error));
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos);
}

TEST(SdlAssetDecoder, FontsAreOpenedOncePerFileSizeAndOutline) {
    SdlAssetDecoder decoder;
    ASSERT_FALSE(decoder.systemFontPath().empty());
    FontSpec byFile;
    byFile.font = decoder.systemFontPath();  // the same face as a TTF file
    byFile.size = 16;
    FontSpec bySystemName = byFile;
    bySystemName.font = "Helvetica";
    bySystemName.isSystemFont = true;
    Image img;
    std::string error;
    ASSERT_TRUE(decoder.renderText(byFile, "a", img, error)) << error;
    ASSERT_TRUE(decoder.renderText(bySystemName, "b", img, error)) << error;
    ASSERT_TRUE(decoder.renderText(byFile, "c", img, error)) << error;
    // Three renders but one open font: the file path and the system name lead to the same face at
    // size 16 without an outline, so they share an entry.
    EXPECT_EQ(decoder.openFontCount(), 1u);
    byFile.outline = 1;
    ASSERT_TRUE(decoder.renderText(byFile, "d", img, error)) << error;
    byFile.size = 17;
    ASSERT_TRUE(decoder.renderText(byFile, "e", img, error)) << error;
    // Outline 1 at size 16 and outline 1 at size 17 are two new combinations on top of the first,
    // which stays open: 1 + 2 = 3.
    EXPECT_EQ(decoder.openFontCount(), 3u);

    FontSpec missing;
    missing.font = "/no/such/font.ttf";
    error.clear();
    EXPECT_FALSE(decoder.renderText(missing, "x", img, error));
    // The message must name the path asked for, so a failure can be traced to the font setting
    // that caused it.
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos);
}
