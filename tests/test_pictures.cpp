// Reference pictures: seeded runs whose last frame was drawn once by the
// plain renderer (tests/pictures/cases.txt, recorded by record.sh) and drawn
// again by every build. Faster drawing may move an edge by a pixel or round a
// colour differently; it may not change what the player sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "PictureCompare.h"
#include "RecordedRuns.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"

namespace {

namespace fs = std::filesystem;

// Ends in a slash because case names and file names are appended to it directly.
const std::string kPictureDir = std::string(ZELVOR_SOURCE_DIR) + "/tests/pictures/";

using recorded_runs::readFile;
using recorded_runs::runQuietly;
using PictureCase = recorded_runs::Case;
using picture_compare::compare;

// Each case works in a temporary folder of its own, so the screenshot, the writable folder and the
// log of one run can't be mistaken for another's. File names are appended straight to dir_, so it
// has to end in a separator.
class ReferencePicture : public ::testing::TestWithParam<PictureCase> {
  protected:
    void SetUp() override { dir_ = testing_support::makeTempFolder("pictures"); }
    void TearDown() override {
        // With an error code remove_all reports trouble instead of throwing, so a failed cleanup
        // doesn't fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_P(ReferencePicture, IsDrawnAsRecorded) {
    const PictureCase& c = GetParam();
    engine::SdlAssetDecoder decoder;
    engine::Image reference, drawn;
    std::string error;
    ASSERT_TRUE(decoder.decodeImage(kPictureDir + c.name + ".png", reference, error)) << error;

    // The game runs as a separate program with the recorded arguments, and its output paths are
    // added behind them.
    std::vector<std::string> all = {ZELVOR_BINARY, "--headless"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const std::string shot = dir_ + "shot.png";
    all.insert(all.end(), {"--writable", dir_ + "writable", "--screenshot", shot});
    const std::string log = dir_ + "log.txt";
    // The log is read into the message just when the exit code isn't 0; a failure stops here,
    // before a missing screenshot is decoded.
    ASSERT_EQ(runQuietly(all, log), 0) << readFile(log);
    ASSERT_TRUE(decoder.decodeImage(shot, drawn, error)) << error;

    const std::string difference = compare(reference, drawn);
    // An empty string means the pictures agree; otherwise the text says how they differ.
    if (!difference.empty()) {
        // Kept for a look beside the recording.
        const fs::path kept = fs::temp_directory_path() / ("zelvor-picture-" + c.name + ".png");
        // The copy goes outside dir_, which TearDown deletes. An error while copying is ignored,
        // so the mismatch below is still reported.
        std::error_code ec;
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << c.name << ": " << difference << " (drawn picture: " << kept.string()
                      << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Recorded, ReferencePicture,
                         ::testing::ValuesIn(recorded_runs::readCases(kPictureDir)),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             // googletest needs names that are unique within the suite and hold
                             // just letters, digits and underscores.
                             return recorded_runs::testName(info.param);
                         });

// The comparison itself, on small made-up pictures.
engine::Image flat(int w, int h, uint8_t grey) {
    engine::Image img;
    img.width = w;
    img.height = h;
    // The cast comes first so that the whole product is computed as size_t. This fills alpha with
    // grey too, and the loop below then makes every pixel opaque.
    img.rgba.assign(static_cast<size_t>(w) * h * 4, grey);
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        img.rgba[i] = 255;
    return img;
}

TEST(PictureComparison, AllowsAMovedEdgeButNotAWrongPixelOrAColourShift) {
    // Left half black, right half white, edge at x = 256.
    engine::Image reference = flat(512, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 256; x < 512; ++x)
            std::fill_n(reference.pixel(x, y), 3, uint8_t(255));
    EXPECT_EQ(compare(reference, reference), "");

    // Column 256 turns black, so the edge moves from 256 to 257.
    engine::Image moved = reference;
    for (int y = 0; y < 32; ++y)
        std::fill_n(moved.pixel(256, y), 3, uint8_t(0));
    EXPECT_EQ(compare(reference, moved), "") << "the edge one pixel over";

    // A lone grey pixel deep in the black half has no edge nearby to excuse it.
    engine::Image speck = reference;
    std::fill_n(speck.pixel(4, 4), 3, uint8_t(200));
    EXPECT_NE(compare(reference, speck).find("1 pixels off"), std::string::npos);

    // Green goes from 0 to 2 on the left and from 255 to 253 on the right: tiny at each pixel, but
    // spread over the whole picture.
    engine::Image tinted = reference;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 512; ++x)
            tinted.pixel(x, y)[1] = static_cast<uint8_t>(x < 256 ? 2 : 253);
    EXPECT_NE(compare(reference, tinted).find("channel G"), std::string::npos);

    EXPECT_NE(compare(reference, flat(32, 16, 0)).find("drawn 32x16"), std::string::npos);
}

}  // namespace
