// Property lists, the settings store, atomic files and resource lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The folders come first because ofstream does not make them. The stream is a temporary, closed at
// the end of its statement, so the file can be read straight away.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}
// The result of readWholeFile() is dropped, so callers can judge only by the text they get.
std::string readFile(const std::string& path) {
    std::string s;
    readWholeFile(path, s);
    return s;
}
}  // namespace

// Gives each test a temporary folder of its own and deletes it with its contents afterwards, so
// that no test meets another's files.
class DataFiles : public ::testing::Test {
  protected:
    void SetUp() override { dir = testing_support::makeTempFolder("data"); }
    void TearDown() override { fs::remove_all(dir); }
    // Names are appended directly, as in dir + "out.plist", so it must end in a separator;
    // otherwise files would land beside the folder and outlast remove_all().
    std::string dir;
    AutoreleasePool pool;
};

TEST_F(DataFiles, PlistScalarsReadAsTextAndAreWrittenAsStrings) {
    const std::string xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>blocks</key><array><dict>
          <key>x1</key><integer>12</integer><key>ok</key><true/><key>r</key><real>1.5</real>
          <key>name</key><string>a &amp; b &lt;c&gt;</string>
        </dict></array></dict></plist>)";
    bool ok = false;
    Dictionary* d = readPlistString(xml, &ok);
    ASSERT_TRUE(ok);
    Dictionary* block = dynamic_cast<Dictionary*>(d->arrayForKey("blocks")->getObjectAtIndex(0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->stringForKey("x1")->getString(), "12");
    EXPECT_EQ(block->stringForKey("ok")->getString(), "true");
    EXPECT_EQ(block->stringForKey("r")->getString(), "1.5");
    EXPECT_EQ(block->stringForKey("name")->getString(), "a & b <c>");

    const std::string path = dir + "out.plist";
    ASSERT_TRUE(writePlistFile(d, path));
    const std::string written = readFile(path);
    // The types are gone once written: 12 came from an integer element and goes out as a string
    // element. Its text is the same either way, so readers that ask for text see no change.
    EXPECT_EQ(written.find("<integer>"), std::string::npos);
    EXPECT_EQ(written.find("<true"), std::string::npos);
    EXPECT_NE(written.find("<string>12</string>"), std::string::npos);
    Dictionary* again = readPlistFile(path, &ok);
    ASSERT_TRUE(ok);
    Dictionary* b2 = dynamic_cast<Dictionary*>(again->arrayForKey("blocks")->getObjectAtIndex(0));
    // Passes only if the writer escapes & and < again; the reader had already turned them into
    // plain characters.
    EXPECT_EQ(b2->stringForKey("name")->getString(), "a & b <c>");
    EXPECT_EQ(b2->stringForKey("ok")->getString(), "true");
}

// The caller gets an empty dictionary instead of null, and ok is what reports the failure. The
// array root is well-formed XML, yet it is refused because the root has to be a dictionary.
TEST_F(DataFiles, DamagedOrMissingPlistsReadAsEmptyDictionaries) {
    const std::pair<const char*, const char*> cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>blocks</key><array><dict>"},
        {"garbage", "\x01\x02 not xml at all"},
        {"array root", "<plist><array><string>x</string></array></plist>"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        const std::string path = dir + name;
        writeFile(path, text);
        // Starts as the opposite of the expected result, so a read that left ok untouched would
        // fail.
        bool ok = true;
        Dictionary* d = readPlistFile(path, &ok);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(d->count(), 0u) << name;
    }
    bool ok = true;
    EXPECT_EQ(readPlistFile(dir + "missing.plist", &ok)->count(), 0u);
    EXPECT_FALSE(ok);
}

TEST_F(DataFiles, InterruptedSaveLeavesTheOldFileIntact) {
    UserDefault store(dir);
    store.setIntegerForKey("highScore", 10);
    ASSERT_TRUE(store.flushAndWait());
    const std::string before = readFile(store.getFilePath());

    store.setIntegerForKey("highScore", 12);
    // A crash between the flushed temporary file and the rename.
    setAtomicWriteHook([](const std::string&) { return false; });
    // The hook is set through a free function, not on this store, so it has to be taken off again
    // before other writes. EXPECT, unlike ASSERT, lets the test reach that line even when this
    // check fails.
    EXPECT_FALSE(store.flushAndWait());
    setAtomicWriteHook({});
    EXPECT_EQ(readFile(store.getFilePath()), before);
    EXPECT_FALSE(fs::exists(store.getFilePath() + ".tmp"));
    // A new store on the same folder, because the old one was given 12; this one knows only what
    // the file holds.
    EXPECT_EQ(UserDefault(dir).getIntegerForKey("highScore", 0), 10);
}

TEST_F(DataFiles, SettingsKeepTypesAndDefaultsAndDamagedStoreIsMovedAside) {
    {
        UserDefault store(dir);
        EXPECT_EQ(store.getIntegerForKey("countDiamonds", 0), 0);
        EXPECT_TRUE(store.getBoolForKey("enabledSounds", true));
        EXPECT_EQ(store.getStringForKey("currentSkin", "hero1"), "hero1");
        store.setIntegerForKey("countDiamonds", -3);
        store.setBoolForKey("enabledSounds", false);
        store.setStringForKey("currentSkin", "hero7");
        ASSERT_TRUE(store.flushAndWait());
    }
    {
        // Opened after the first store is gone, so the values must have come through the file.
        // Each default differs from the value stored, so a lost key would show.
        UserDefault store(dir);
        EXPECT_EQ(store.getIntegerForKey("countDiamonds", 0), -3);
        EXPECT_FALSE(store.getBoolForKey("enabledSounds", true));
        EXPECT_EQ(store.getStringForKey("currentSkin", "hero1"), "hero7");
    }
    writeFile(dir + UserDefault::kFileName, "<plist><dict><key>x</key>");
    UserDefault damaged(dir);
    // The default of 5 comes back, not the -3 saved earlier: nothing is recovered from the damaged
    // file.
    EXPECT_EQ(damaged.getIntegerForKey("countDiamonds", 5), 5);
    EXPECT_TRUE(fs::exists(dir + std::string(UserDefault::kFileName) + ".damaged-1"));
}

// Each file holds the name of its folder, so its text tells which one won. a.png is in both added
// folders and comes from the one added first; c.png is in iphone5 too, but the root goes before
// it.
TEST_F(DataFiles, SearchPathsRootFirstThenAppendedFoldersInOrder) {
    writeFile(dir + "res/ipad/a.png", "ipad");
    writeFile(dir + "res/iphone5/a.png", "iphone5");
    writeFile(dir + "res/ipad/b.png", "ipad");
    writeFile(dir + "res/c.png", "root");
    writeFile(dir + "res/iphone5/c.png", "iphone5");
    FileUtils files;
    files.setResourceRoot(dir + "res");
    files.addSearchPath("iphone5");
    files.addSearchPath("ipad");
    EXPECT_EQ(readFile(files.fullPathForFilename("a.png")), "iphone5");
    EXPECT_EQ(readFile(files.fullPathForFilename("b.png")), "ipad");
    EXPECT_EQ(readFile(files.fullPathForFilename("c.png")), "root");
    EXPECT_EQ(files.fullPathForFilename("nothing.png"), "");
    // Names from files stay inside the resource folders.
    EXPECT_EQ(files.fullPathForFilename("../res/c.png"), "");
    // An absolute path is refused as well, although this file exists inside the root.
    EXPECT_EQ(files.fullPathForFilename(dir + "res/c.png"), "");
}

TEST_F(DataFiles, RememberedLookupsGoWhenTheSearchChanges) {
    writeFile(dir + "res/ipad/a.png", "ipad");
    writeFile(dir + "res/iphone5/a.png", "iphone5");
    writeFile(dir + "other/a.png", "other");
    FileUtils files;
    files.setResourceRoot(dir + "res");
    // This miss must not stick: adding a folder on the next line has to make the same name
    // findable.
    EXPECT_EQ(files.fullPathForFilename("a.png"), "");  // not in the root itself
    files.addSearchPath("ipad");
    EXPECT_EQ(readFile(files.fullPathForFilename("a.png")), "ipad");
    files.clearSearchPaths();
    files.addSearchPath("iphone5");
    EXPECT_EQ(readFile(files.fullPathForFilename("a.png")), "iphone5");
    // iphone5 is still on the search list here, but its earlier answer under res must give way to
    // the file in the new root.
    files.setResourceRoot(dir + "other");
    EXPECT_EQ(readFile(files.fullPathForFilename("a.png")), "other");
    files.clearSearchPaths();
    files.setResourceRoot(dir + "res");
    EXPECT_EQ(files.fullPathForFilename("a.png"), "");
    // The file does exist beside res, so it is the form of the name that is refused. The second
    // request must give the same answer even if the first was stored.
    EXPECT_EQ(files.fullPathForFilename("../other/a.png"), "");  // refused, remembered or not
    EXPECT_EQ(files.fullPathForFilename("../other/a.png"), "");
}
