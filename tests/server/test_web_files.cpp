// The web build's folder as the server serves it: every file inside it, and
// nothing outside it, however the name is spelled or a link points.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/WebFiles.h"

namespace {

namespace fs = std::filesystem;
using zelvor::server::WebFile;
using zelvor::server::WebFolder;

void put(const fs::path& p, const std::string& text) {
    // Makes the folders on the way, so a test can name a nested file at once. The stream is a
    // temporary, closed at the end of its statement, so the file is complete when the next line
    // runs.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class WebFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the X's.
        char name[] = "/tmp/zelvor-web-files-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base_ = name;
        root_ = base_ / "web";
        put(root_ / "index.html", "<html>");
        put(root_ / "zelvor.js", "js");
        put(root_ / "sounds" / "index.html", "sounds");
        put(root_ / "sounds" / "jump.wav", "wav");
        // The name "web-old" starts with the folder's name: not inside it.
        put(base_ / "web-old" / "secret.txt", "secret");
        put(base_ / "secret.txt", "secret");
        // Both of these have names inside the folder and targets outside it, so checking the name
        // alone would let them through. The third link stays inside and must work.
        fs::create_symlink(base_ / "secret.txt", root_ / "link-out.txt");
        fs::create_directory_symlink(base_ / "web-old", root_ / "dir-out");
        fs::create_symlink(root_ / "zelvor.js", root_ / "link-in.js");
        std::string error;
        ASSERT_TRUE(folder_.open(root_.string(), error)) << error;
    }
    void TearDown() override { fs::remove_all(base_); }

    std::string found(const std::string& path, const std::string& accept = "") {
        const std::optional<WebFile> f = folder_.find(path, accept);
        // fs::relative resolves links first, so the result names the real file: a link inside the
        // folder gives its target, and one that led out would show as a path starting with "..".
        return f ? fs::relative(f->path, folder_.root()).string() : "-";
    }

    fs::path base_, root_;
    WebFolder folder_;
};

TEST_F(WebFilesTest, ServesFilesInsideTheFolderAndNothingOutsideIt) {
    // "/sounds/../zelvor.js" and "/./zelvor.js" would end inside the folder and are refused all
    // the same: dot segments are not resolved but turned down. A path must also start with a
    // slash.
    const struct {
        const char* path;
        const char* expected;  // relative to the folder; "-" for none
    } cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/zelvor.js", "zelvor.js"},
        {"/sounds/", "sounds/index.html"},
        {"/sounds/jump.wav", "sounds/jump.wav"},
        {"/link-in.js", "zelvor.js"},
        {"/sounds", "-"},  // a folder is not a file
        {"/missing.js", "-"},
        {"/../secret.txt", "-"},
        {"/sounds/../../secret.txt", "-"},
        {"/sounds/../zelvor.js", "-"},
        {"/./zelvor.js", "-"},
        {"/../web-old/secret.txt", "-"},
        {"/link-out.txt", "-"},
        {"/dir-out/secret.txt", "-"},
        {"/zelvor.js\\..\\..\\secret.txt", "-"},
        {"zelvor.js", "-"},
        {"", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.path), c.expected) << c.path;
    // The length, 15, is given because the zero byte would end a plain literal after "/zelvor.js",
    // which names a real file.
    EXPECT_EQ(found(std::string("/zelvor.js\0.txt", 15)), "-");
}

TEST_F(WebFilesTest, SendsTheBuildsCompressedCopyOnlyWhenTakenAndFresh) {
    put(root_ / "zelvor.js.br", "br");
    put(root_ / "zelvor.js.gz", "gz");
    // Brotli is taken before gzip although the client lists gzip first. A q of 0, as in the third
    // case, means the client refuses that encoding.
    EXPECT_EQ(found("/zelvor.js", "gzip, deflate, br"), "zelvor.js.br");
    EXPECT_EQ(found("/zelvor.js", "gzip"), "zelvor.js.gz");
    EXPECT_EQ(found("/zelvor.js", "br;q=0, gzip"), "zelvor.js.gz");
    EXPECT_EQ(found("/zelvor.js", "identity"), "zelvor.js");
    const std::optional<WebFile> br = folder_.find("/zelvor.js", "br");
    ASSERT_TRUE(br);
    EXPECT_EQ(br->encoding, "br");
    // The type is that of the file asked for, not of the ".br" copy. The etag differs from the
    // plain file's, so a cache cannot take one form for the other.
    EXPECT_EQ(br->type, "text/javascript; charset=utf-8");
    EXPECT_NE(br->etag, folder_.find("/zelvor.js", "")->etag);

    // A copy older than its file is stale: the file goes as it is.
    const auto now = fs::last_write_time(root_ / "zelvor.js");
    // Measured from the file's own time and not from the clock, so the copies are older by exactly
    // an hour.
    fs::last_write_time(root_ / "zelvor.js.br", now - std::chrono::hours(1));
    fs::last_write_time(root_ / "zelvor.js.gz", now - std::chrono::hours(1));
    EXPECT_EQ(found("/zelvor.js", "br, gzip"), "zelvor.js");
    // A copy that is a link out of the folder is never sent.
    fs::remove(root_ / "zelvor.js.gz");
    fs::create_symlink(base_ / "secret.txt", root_ / "zelvor.js.gz");
    // The link's target is made newer than the file, so the copy is not stale, and leading out of
    // the folder is the only reason left to refuse it.
    fs::last_write_time(base_ / "secret.txt", now + std::chrono::hours(1));
    EXPECT_EQ(found("/zelvor.js", "gzip"), "zelvor.js");
}

TEST(WebFolderTest, OpensOnlyAFolder) {
    WebFolder folder;
    std::string error;
    EXPECT_FALSE(folder.open("/nonexistent/zelvor-web", error));
    EXPECT_EQ(error, "'/nonexistent/zelvor-web' is not a folder");
    // A failed open leaves the folder closed, and looking something up in it then finds nothing.
    EXPECT_FALSE(folder.isOpen());
    EXPECT_FALSE(folder.find("/", "").has_value());
}

}  // namespace
