// Files from elsewhere and damaged disks: deep nesting, huge numbers, special
// files, planted links, two games on one folder, saves killed half-way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "EngineFixture.h"
#include "common/Helpers.h"
#include "engine/backend/sdl/SdlAssetDecoder.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/FileUtils.h"
#include "engine/data/Plist.h"
#include "engine/data/UserDefault.h"
#include "engine/data/XmlText.h"
#include "engine/scene/Notice.h"
#include "engine/scene/Sprite.h"
#include "game/GameManager.h"
#include "play/PlayInterfaceLayer.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// These tests feed damaged, oversized or oddly placed files to the property list reader and
// writer, the settings store, the atomic file writer, the folder lock, the image decoder and the
// sprite atlas, and check both the result and what is logged. One group works on a fresh temporary
// folder with no engine running; the others boot the engine and look at notices or the frame
// cache. Failures are provoked through a hook in the atomic writer and read back through a
// replaced log sink. Both stay in force until replaced, so a test that sets one must put it back
// before it does other file work.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A property list whose root dictionary holds `depth` levels in all
// (the root is level 1), innermost an array with one string.
std::string nested(int depth) {
    // The dictionary is level 1, so the loops add depth - 1 arrays: depth 5 gives four arrays
    // around the string, and depth 1 puts the string straight into the dictionary.
    std::string xml = "<plist><dict><key>v</key>";
    for (int i = 1; i < depth; ++i)
        xml += "<array>";
    xml += "<string>deep</string>";
    for (int i = 1; i < depth; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

// The same shape as nested() makes, but as objects, so the writer can be given depths the reader
// would refuse. It is built from the inside out: each pass wraps what exists so far in one more
// array, and the root dictionary comes last as level 1.
Dictionary* nestedValue(int depth) {
    Ref* inner = String::create("deep");
    for (int i = 1; i < depth; ++i) {
        Array* a = Array::create();
        a->addObject(inner);
        inner = a;
    }
    Dictionary* root = Dictionary::create();
    root->setObject(inner, "v");
    return root;
}

// Keeps log lines for the test to read.
class LogCapture {
  public:
    LogCapture() {
        // The sink keeps a pointer to this object, so the object must stay where it was built
        // until its destructor has run. setLogSink hands back the sink it replaces, which is kept
        // for the destructor.
        previous_ = setLogSink([this](LogPriority, const std::string& tag, const std::string& m) {
            // Tests match on this "tag: message" form, for instance by looking for lines that
            // start with "files: " or "atlas: ".
            lines.push_back(tag + ": " + m);
        });
    }
    // Putting the earlier sink back lets captures be made one after another in a loop, each with
    // its own empty list.
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines;

  private:
    LogSink previous_;
};

}  // namespace

class HostileFiles : public ::testing::Test {
  protected:
    // Paths are formed as dir + name throughout, which relies on the folder string ending in a
    // slash.
    void SetUp() override { dir = testing_support::makeTempFolder("hostile"); }
    void TearDown() override {
        // With an error code given, remove_all reports trouble there instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    // As a member the pool is made before SetUp and destroyed after TearDown, so it spans the
    // whole test body.
    AutoreleasePool pool;
};

// --- nesting -------------------------------------------------------------------

TEST_F(HostileFiles, NestingBeyondSixtyFourLevelsIsRefusedAsDamaged) {
    struct Case {
        int depth;
        bool ok;
    };
    // 60,000 levels overflowed the stack of a reader that recursed per level.
    for (const Case c : {Case{5, true}, Case{kMaxPlistDepth, true}, Case{kMaxPlistDepth + 1, false},
                         Case{60000, false}}) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        LogCapture log;
        // Starts as the opposite of what is expected, so the check below also fails if the reader
        // leaves the flag untouched.
        bool ok = !c.ok;
        Dictionary* d = readPlistString(nested(c.depth), &ok);
        EXPECT_EQ(ok, c.ok);
        // A refused text still gives a dictionary, an empty one, so callers may use the result
        // without a null check. The accepted one holds the single key "v".
        EXPECT_EQ(d->count(), c.ok ? 1u : 0u);
        EXPECT_EQ(log.lines.size(), c.ok ? 0u : 1u);
    }
}

TEST_F(HostileFiles, TheWriterNeverWritesWhatTheReaderRefuses) {
    const std::string path = dir + "deep.plist";
    // The deepest value allowed must be written and then read back; this shows that writer and
    // reader put the limit at the same level.
    ASSERT_TRUE(writePlistFile(nestedValue(kMaxPlistDepth), path));
    bool ok = false;
    readPlistFile(path, &ok);
    EXPECT_TRUE(ok);
    const std::string before = readFile(path);

    // 5,000 levels once became a 50 MB file the game then refused.
    for (int depth : {kMaxPlistDepth + 1, 5000}) {
        // Refusal shows as an empty string here, since this call has no flag or reason to return.
        EXPECT_EQ(writePlistString(nestedValue(depth)), "");
        WriteFailure why = WriteFailure::None;
        EXPECT_FALSE(writePlistFile(nestedValue(depth), path, &why));
        EXPECT_NE(why, WriteFailure::None);
        // The depth has to be refused before the target is replaced, or a value that cannot be
        // saved would cost the player the last good file.
        EXPECT_EQ(readFile(path), before) << "the old file stays";
    }
}

// --- many tiny nodes --------------------------------------------------------------

TEST_F(HostileFiles, NodesAreCountedAsTheReaderWouldHoldThem) {
    // The first text in an element is held by the element and costs nothing, but text after a
    // child is a node: "<a>x<b/>y</a>" counts a, b and y. Attributes and CDATA sections count one
    // each. Comments, declarations, the DOCTYPE and blanks between tags count nothing.
    const std::pair<std::string, size_t> cases[] = {
        {"<plist><dict><key>a</key><string>b</string></dict></plist>", 4},  // texts held inline
        {"<a>x<b/>y</a>", 3},
        {"<a b=\"1\" c='>='/>", 3},
        {"<!-- <a/><a/> --><a/>", 1},
        {"<a><![CDATA[<b/>]]></a>", 2},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist><a/>", 1},
        {"<a> </a>", 1},
        {"<a>\n  <b/>\n</a>", 2},
        {"<a>&amp;<b/>&lt;</a>", 3},
        // What a DOCTYPE quotes ends and starts nothing: once a way past the count.
        {"<!DOCTYPE plist \">\" \"<!--\"><a><b/><b/></a>", 3},
        {"<!DOCTYPE plist [<!ENTITY e \"<x y='>'\">]><a><b/></a>", 2},
        {"", 0},
    };
    for (const auto& [text, nodes] : cases)
        EXPECT_EQ(countPlistNodes(text), nodes) << text;
}

TEST_F(HostileFiles, FloodsOfTinyNodesAreRefusedBeforeTheyAreParsed) {
    // 16 MiB of "<string/>" once took 337 MB to parse and was only then refused.
    const std::string head = "<plist><dict><key>blocks</key><array>";  // 4 nodes
    const std::string tail = "</array></dict></plist>";
    // The number is what one repeat of the unit adds. "<a/>x" adds two, because its text follows a
    // child and so needs a node of its own; the element with three attributes adds four.
    const std::pair<std::string, size_t> floods[] = {{"<string/>", 1},
                                                     {"<dict/>", 1},
                                                     {"<a/>x", 2},
                                                     {"<a b='' c='' d=''/>", 4},
                                                     {"<![CDATA[]]>", 1}};
    for (const auto& [unit, nodesEach] : floods) {
        SCOPED_TRACE(unit);
        // Just past the limit.
        const size_t n = (kMaxPlistNodes - 4) / nodesEach + 1;
        std::string text = head;
        // The repeat count is the room left after the head's four nodes, divided by the nodes per
        // unit, rounded down, plus one. With room for 9 nodes and units of 2 that is 4 + 1 = 5
        // repeats, 10 nodes, which just passes the limit.
        text.reserve(head.size() + n * unit.size() + tail.size());
        for (size_t i = 0; i < n; ++i)
            text += unit;
        text += tail;
        // The text must stay inside the byte limit, otherwise it could be refused for its size and
        // the node count would go untested.
        ASSERT_LE(text.size(), kMaxLibraryBytes);
        // The count is exact even past the limit. The head gives plist, dict, key and array; the
        // tail only closes them and adds nothing.
        EXPECT_EQ(countPlistNodes(text), 4 + n * nodesEach);
        LogCapture log;
        bool ok = true;
        // The text is moved into the reader and is not to be used afterwards, so its size and node
        // count are checked first.
        EXPECT_EQ(readPlistString(std::move(text), &ok)->count(), 0u);
        EXPECT_FALSE(ok);
        ASSERT_EQ(log.lines.size(), 1u);
        // Naming the limit in the log line shows that the node count caused the refusal and not
        // some parse error.
        EXPECT_NE(log.lines[0].find("more than " + std::to_string(kMaxPlistNodes)),
                  std::string::npos)
            << log.lines[0];
    }
}

TEST_F(HostileFiles, TheLargestLibrariesTheEditorWritesStillLoad) {
    // A block of the shipped kind, as the editor lays it out.
    Dictionary* block = Dictionary::create();
    block->setString("block", "name");
    block->setString("left", "downType");
    block->setString("right", "upType");
    Array* elements = Array::create();
    // Nine elements alternate between diamond and line, with coordinates 7, 107 and so on up to
    // 807, kept as strings.
    for (int e = 0; e < 9; ++e) {
        Dictionary* element = Dictionary::create();
        element->setString(e % 2 ? "line" : "diamond", "name");
        for (const char* key : {"x1", "x2", "y1", "y2"})
            element->setString(std::to_string(100 * e + 7), key);
        elements->addObject(element);
    }
    block->setObject(elements, "elements");
    Array* blocks = Array::create();
    blocks->addObject(block);
    Dictionary* library = Dictionary::create();
    library->setObject(blocks, "blocks");
    // One real library is written and then cut into head, block and tail, so the large text below
    // has exactly the writer's layout without building thousands of objects.
    const std::string one = writePlistString(library);
    // Entries of the blocks array are indented by six spaces, so the first such dict opens the
    // block. The last "</array>" after four spaces closes the blocks array, since the elements
    // array closes earlier. What lies between is one whole block with its line ends.
    const size_t from = one.find("      <dict>"), to = one.rfind("    </array>");
    ASSERT_LT(from, to);
    // As written, and with every blank between tags left out.
    auto pack = [](const std::string& text) {
        // Drops each line end together with the spaces that follow it. Spaces elsewhere, such as
        // those inside a tag, are kept, so the text still means the same.
        std::string packed;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                while (i + 1 < text.size() && text[i + 1] == ' ')
                    ++i;
                continue;
            }
            packed += text[i];
        }
        return packed;
    };
    // Packing makes a block shorter, so more blocks and more nodes fit into the same number of
    // bytes. The packed round is therefore the harder one for the node limit.
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "as written");
        auto laid = [&](const std::string& t) { return packed ? pack(t) : t; };
        const std::string head = laid(one.substr(0, from)), tail = laid(one.substr(to));
        const std::string each = laid(one.substr(from, to - from));
        // As many whole blocks as fit beside head and tail; the division rounds down, so the text
        // cannot pass the byte limit.
        const size_t count = (kMaxLibraryBytes - head.size() - tail.size()) / each.size();
        std::string text = head;
        text.reserve(kMaxLibraryBytes);
        for (size_t i = 0; i < count; ++i)
            text += each;
        text += tail;
        // Less than one block of room may be left over, which shows the text really is as full as
        // it can be.
        ASSERT_GT(text.size(), kMaxLibraryBytes - each.size());
        EXPECT_LT(countPlistNodes(text), kMaxPlistNodes);
        // Reading the densest is enough (and slow under the sanitizers).
        if (!packed)
            continue;
        bool ok = false;
        Dictionary* back = readPlistString(std::move(text), &ok);
        ASSERT_TRUE(ok);
        ASSERT_NE(back->arrayForKey("blocks"), nullptr);
        EXPECT_EQ(back->arrayForKey("blocks")->count(), count);
        std::string why;
        // The game has its own limits on blocks and elements. A full file must pass those too, or
        // the byte limit would let in libraries that are turned away one step later.
        EXPECT_TRUE(zelvor::GameManager::isLibraryWithinLimits(back, why)) << why;
    }
}

TEST_F(HostileFiles, NoSaveIsLargerThanItsReaderTakes) {
    // A store of a million tiny entries once became a 25 MB file that the next
    // start refused.
    Dictionary* store = Dictionary::create();
    Array* many = Array::create();
    // Each empty string takes 24 bytes as written: six spaces, 17 characters of tags and a line
    // end. 200,000 of them make about 4.8 MB, over the store's limit but under the library's 16
    // MiB.
    for (int i = 0; i < 200000; ++i)
        many->addObject(String::create(""));
    store->setObject(many, "junk");
    const std::string path = dir + UserDefault::kFileName;
    writeFile(path, "old");
    WriteFailure why = WriteFailure::None;
    EXPECT_FALSE(writePlistFile(store, path, &why, kMaxStoreBytes));
    // The disk is neither full nor read-only here, so the refusal falls under the general reason.
    EXPECT_EQ(why, WriteFailure::Other);
    EXPECT_EQ(readFile(path), "old");
    // Without a fourth argument the larger limit applies, so the same value now goes through. This
    // shows that its size alone stopped it before.
    EXPECT_TRUE(writePlistFile(store, path, &why));  // the library's limit takes it
}

// Compares the whole text, so a change in indentation, escaping or key order shows up here.
TEST_F(HostileFiles, FilesAreLaidOutAsTheyAlwaysWere) {
    Dictionary* d = Dictionary::create();
    d->setString("a & b <c> \"d\"", "name");
    d->setObject(Array::create(), "empty");
    Array* a = Array::create();
    a->addObject(String::create(""));
    a->addObject(Dictionary::create());
    d->setObject(a, "list");
    // Keys come out sorted, not in the order they were set: empty, list, name. Empty containers
    // close themselves while an empty string keeps both tags, and quotes inside text are left as
    // they are.
    EXPECT_EQ(writePlistString(d),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "  <dict>\n"
              "    <key>empty</key>\n"
              "    <array />\n"
              "    <key>list</key>\n"
              "    <array>\n"
              "      <string></string>\n"
              "      <dict />\n"
              "    </array>\n"
              "    <key>name</key>\n"
              "    <string>a &amp; b &lt;c&gt; \"d\"</string>\n"
              "  </dict>\n"
              "</plist>\n");
}

// --- text that survives a save --------------------------------------------------

TEST_F(HostileFiles, NamesOfBlanksAndCharactersXmlCannotHold) {
    Dictionary* d = Dictionary::create();
    // A reader that trims text or drops text made only of blanks would lose this name, so it must
    // come back character for character.
    d->setString("   ", "blanks");
    d->setString(" a b ", "padded");
    // The literal is split because a hex escape takes in every hex digit after it: "\xBE" followed
    // directly by "b" would be read as one longer escape. The \xC3 starts a two-byte character
    // that "e" cannot finish, so it has to go as well.
    d->setString(
        "a\xEF\xBF\xBE"
        "b\xEF\xBF\xBF"
        "c\x01"
        "d\xC3"
        "e",
        "unsafe");  // U+FFFE, U+FFFF
    d->setString("\xC3\xA9t\xC3\xA9 \xF0\x9F\x90\xA2", "utf8");
    const std::string path = dir + "names.plist";
    ASSERT_TRUE(writePlistFile(d, path));

    bool ok = false;
    Dictionary* back = readPlistFile(path, &ok);
    ASSERT_TRUE(ok) << readFile(path);
    EXPECT_EQ(back->stringForKey("blanks")->getString(), "   ");
    EXPECT_EQ(back->stringForKey("padded")->getString(), " a b ");
    // Only the bad bytes go; the letters around them stay in order, so one bad character does not
    // cost the whole name.
    EXPECT_EQ(back->stringForKey("unsafe")->getString(), "abcde");
    EXPECT_EQ(back->stringForKey("utf8")->getString(), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x90\xA2");
    // Checks the file as a whole, markup included, and not only the values that came back.
    EXPECT_TRUE(isXmlSafeText(readFile(path)));
}

TEST_F(HostileFiles, XmlSafeTextDropsOnlyWhatXmlCannotHold) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name", "plain name"},
        {"tab\tline\ncr\r", "tab\tline\ncr\r"},
        {std::string("nul\0x", 5), "nulx"},
        {"\x1F\x7F", "\x7F"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD stays
        {"\xED\xA0\x80", ""},              // a lone surrogate
        {"\xC0\xAF", ""},                  // overlong '/'
        {"\xF4\x90\x80\x80", ""},          // beyond U+10FFFF
        {"cut\xE2\x82", "cut"},            // a character cut short
    };
    // Ties the two functions together: a text is safe exactly when cleaning it changes nothing.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(xmlSafeText(in), out);
        EXPECT_EQ(isXmlSafeText(in), in == out);
    }
    // The limit counts characters, not bytes. The first letter takes two bytes, so a prefix of 2
    // is three bytes long, and a character is not cut in half.
    EXPECT_EQ(utf8Prefix("\xC3\xA9"
                         "abc",
                         2),
              "\xC3\xA9"
              "a");
    EXPECT_EQ(utf8Prefix("ab", 64), "ab");
    // Plain ASCII has one byte per character, so here the size in bytes equals the limit.
    EXPECT_EQ(utf8Prefix(std::string(400000, 'n'), 64).size(), 64u);
}

// --- numbers ----------------------------------------------------------------------

TEST_F(HostileFiles, NumbersBeyondIntSaturateInsteadOfWrapping) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and a plus sign are accepted, reading stops at the first character that is no
    // digit, and a text without digits gives 0. INT_MAX and INT_MIN themselves must come through
    // exactly, next to values that only saturate to them.
    const Case cases[] = {
        {"12", 12},
        {"-7", -7},
        {"  +5x", 5},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999", INT_MAX},  // atoi wrapped it to 1215752191
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::create(c.text)->intValue(), c.value) << c.text;
    // 150,000 digits go past the 64-bit range as well, so an accumulator of a wider type alone
    // would not be enough to get this right.
    const std::string huge(150000, '9');
    EXPECT_EQ(String::create(huge)->intValue(), INT_MAX);
    EXPECT_EQ(String::create(huge)->longValue(), LLONG_MAX);
    EXPECT_EQ(String::create("-" + huge)->longValue(), LLONG_MIN);
}

TEST_F(HostileFiles, TruncSaturatesAndCoordinatesAreClamped) {
    struct Case {
        double x;
        int cut;
    };
    // Converting a double outside the range of int, or a NaN, is undefined in C++, so the range
    // has to be tested before the cast. 2147483647.5 cuts to INT_MAX, which still fits, and NaN is
    // given the value 0.
    const Case cases[] = {{3.7, 3},
                          {-3.7, -3},
                          {1e20, INT_MAX},
                          {-1e20, INT_MIN},
                          {2147483647.5, INT_MAX},
                          {-2147483648.0, INT_MIN},
                          {std::nan(""), 0},
                          {HUGE_VAL, INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(zelvor::trunc(c.x), c.cut) << c.x;
    // The bounds are symmetric, so a clamped coordinate can be negated without overflow, which
    // INT_MIN itself could not.
    EXPECT_EQ(zelvor::clampLibraryCoordinate(INT_MIN), -zelvor::kMaxLibraryCoordinate);
    EXPECT_EQ(zelvor::clampLibraryCoordinate(INT_MAX), zelvor::kMaxLibraryCoordinate);
    EXPECT_EQ(zelvor::clampLibraryCoordinate(960), 960);
}

// --- what is read -------------------------------------------------------------------

TEST_F(HostileFiles, OnlyRegularFilesWithinTheLimitAreRead) {
    writeFile(dir + "small", "hello");
    fs::create_symlink(dir + "small", dir + "link-to-small");
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
    fs::create_directories(dir + "folder");
    // One byte more than the limit of 1024 passed below, to test the boundary itself.
    writeFile(dir + "big", std::string(1025, 'x'));

    struct Case {
        std::string path;
        ReadResult result;
    };
    // A link is judged by what it leads to: one to a small regular file is read like the file
    // itself.
    const Case cases[] = {
        {dir + "small", ReadResult::Ok},          {dir + "link-to-small", ReadResult::Ok},
        {dir + "fifo", ReadResult::NotRegular},  // opening it once blocked forever
        {"/dev/zero", ReadResult::NotRegular},   // reading it once ate 10 GB
        {dir + "folder", ReadResult::NotRegular}, {dir + "big", ReadResult::TooLarge},
        {dir + "missing", ReadResult::Missing},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a failed read clears the buffer, so a caller cannot take
        // old content for the file's.
        std::string out = "stale";
        EXPECT_EQ(readRegularFile(c.path, out, 1024), c.result) << c.path;
        EXPECT_EQ(out, c.result == ReadResult::Ok ? "hello" : "") << c.path;
    }
    EXPECT_EQ(describe(ReadResult::TooLarge, kMaxLibraryBytes), "larger than 16 MiB");

    // The same refusal seen through the property list reader: an empty dictionary and a false
    // flag.
    bool ok = true;
    EXPECT_EQ(readPlistFile("/dev/zero", &ok)->count(), 0u);
    EXPECT_FALSE(ok);
}

TEST_F(HostileFiles, ASpecialOrOversizedStoreIsKeptAsideAndDefaultsUsed) {
    const std::string store = dir + UserDefault::kFileName;
    // Four things that can stand where the settings file belongs: a link to a device, a pipe, a
    // regular file one byte over the limit, and a link that leads nowhere.
    const std::vector<std::function<void()>> plant = {
        [&] { fs::create_symlink("/dev/zero", store); },
        [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); },
        [&] { writeFile(store, std::string(kMaxStoreBytes + 1, ' ')); },
        [&] { fs::create_symlink(dir + "nowhere", store); },
    };
    for (size_t i = 0; i < plant.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Each case starts from an empty folder. Otherwise making the link or the pipe would fail
        // because the name is taken, and the copy kept aside might not be number 1.
        fs::remove_all(dir);
        fs::create_directories(dir);
        plant[i]();
        LogCapture log;
        UserDefault settings(dir);
        // No stored value could be read, so the default passed in, 3, comes back.
        EXPECT_EQ(settings.getIntegerForKey("highScore", 3), 3);
        // symlink_status looks at the link itself. With plain exists() the link that leads nowhere
        // would seem to be missing even though it was kept.
        EXPECT_TRUE(fs::exists(fs::symlink_status(store + ".damaged-1")));
        EXPECT_EQ(log.lines.size(), 1u);
        settings.setIntegerForKey("highScore", 9);
        ASSERT_TRUE(settings.flushAndWait());
        // A second object reads the value back from the disk, so this does not merely see what the
        // first one holds in memory.
        EXPECT_EQ(UserDefault(dir).getIntegerForKey("highScore", 0), 9);
    }
}

// --- what is written -----------------------------------------------------------------

TEST_F(HostileFiles, PlantedLinksNeverRedirectAWrite) {
    const std::string outside = testing_support::makeTempFolder("outside") + "victim";
    writeFile(outside, "precious");
    const std::string store = dir + UserDefault::kFileName;
    // The old fixed temporary name, and the store itself, pointing outside.
    fs::create_symlink(outside, store + ".tmp");
    fs::create_symlink(outside, store);

    UserDefault settings(dir);
    settings.setIntegerForKey("highScore", 1);
    ASSERT_TRUE(settings.flushAndWait());
    EXPECT_EQ(readFile(outside), "precious");
    // Without following links, only a real file in the store's place passes; a link to a regular
    // file would satisfy the plain is_regular_file(path).
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store))) << "the link itself was replaced";
    EXPECT_EQ(UserDefault(dir).getIntegerForKey("highScore", 0), 1);
    fs::remove_all(fs::path(outside).parent_path());
}

TEST_F(HostileFiles, ADeviceOrFolderInTheTargetsPlaceIsNotReplaced) {
    fs::create_directories(dir + "folder.plist");
    WriteFailure why = WriteFailure::None;
    // Renaming over a pipe would succeed and remove it, so the target's type has to be looked at
    // before anything is replaced.
    EXPECT_FALSE(writeFileAtomically(dir + "folder.plist", "x", &why));
    EXPECT_TRUE(fs::is_directory(dir + "folder.plist"));
    ASSERT_EQ(::mkfifo((dir + "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(writeFileAtomically(dir + "fifo.plist", "x", &why));
    EXPECT_TRUE(fs::is_fifo(dir + "fifo.plist"));
    // A refused write must clean up after itself too, or each failed save would add another file
    // to the folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(isAtomicTempName(entry.path().filename().string())) << "no temporary left";
}

TEST_F(HostileFiles, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    const std::string path = dir + "list.plist";
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    const std::pair<int, WriteFailure> cases[] = {{ENOSPC, WriteFailure::DiskFull},
                                                  {EROFS, WriteFailure::NotWritable},
                                                  {EIO, WriteFailure::Other}};
    for (const auto& [err, failure] : cases) {
        // A hook that returns false makes the write fail, and the errno it leaves decides the
        // reason reported. The copy "err = err" is needed because C++17 lambdas cannot capture a
        // structured binding by name.
        setAtomicWriteHook([err = err](const std::string&) {
            errno = err;
            return false;
        });
        WriteFailure why = WriteFailure::None;
        EXPECT_FALSE(writeFileAtomically(path, "new", &why));
        // An empty hook restores normal writing. It comes before the checks so that later writes
        // are not affected.
        setAtomicWriteHook({});
        EXPECT_EQ(why, failure);
        EXPECT_EQ(readFile(path), "old");
    }
}

TEST_F(HostileFiles, TwoWritersAtOnceNeverMixTheirFiles) {
    // One fixed temporary name let one save's tail land after another's end.
    const std::string path = dir + "zelvor_levelDict.plist";
    // The two texts differ in both letter and length, so any mixture, cut or leftover tail equals
    // neither of them.
    const std::string a(300000, 'a'), b(200000, 'b');
    ASSERT_TRUE(writeFileAtomically(path, a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        // Reads without pause while both writers replace the file. A reader that has the file open
        // keeps its old content after a rename, so it sees one whole text; a missing or empty file
        // would count as torn.
        while (!stop) {
            const std::string seen = readFile(path);
            torn += seen != a && seen != b;
        }
    });
    std::thread w1([&] {
        for (int i = 0; i < 60; ++i)
            writeFileAtomically(path, a);
    });
    std::thread w2([&] {
        for (int i = 0; i < 60; ++i)
            writeFileAtomically(path, b);
    });
    w1.join();
    w2.join();
    // Set only after both writers have finished, so the reader covers their whole run and then
    // ends.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // The target is the only entry left, so 120 competing writes have left no temporary behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path(), fs::path(path));
}

TEST_F(HostileFiles, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    const std::string path = dir + "UserDefault.xml";
    // Each version a different length, so a torn file cannot pass for one.
    auto version = [](int n) {
        // The length tells which version a file claims to be: version 2 has 4096 + 262 = 4358
        // bytes, all 'c'. The check after each kill works back from the size to the number.
        return std::string(4096 + 131 * n, static_cast<char>('a' + n % 26));
    };
    ASSERT_TRUE(writeFileAtomically(path, version(0)));
    // ZELVOR_KILLS=500 for a long run.
    const char* wanted = std::getenv("ZELVOR_KILLS");
    // At least one round is run, also when the variable holds no number and atoi gives 0.
    const int rounds = wanted ? std::max(1, std::atoi(wanted)) : 120;
    // A third of the kills sweep one save from its first instant to past its
    // last, a third fall anywhere in a run of saves, and a third land between
    // the temporary's open and its rename (the moment a torn file would come
    // from), which timing alone may miss on a fast disk.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writeFileAtomically(path, version(0)));
    // Mean time of one save in microseconds, taken from five; it sets the scale for the sweep
    // below.
    const auto oneSave =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count() /
        5;
    // A fixed seed gives the same sequence of random delays in each run.
    std::mt19937 random(19);
    int kills = 0, leftTemporaries = 0, beforeRename = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The remainder picks the kind in the order listed: round 3 is held at the rename, round 4
        // is a sweep, round 5 falls anywhere.
        enum { AtTheRename, Sweep, Anywhere } kind = static_cast<decltype(kind)>(round % 3);
        // The child reports through this pipe: "s" before each save and "r" once it is held in the
        // hook.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (kind == AtTheRename)
                setAtomicWriteHook([&started](const std::string&) {
                    (void)!::write(started[1], "r", 1);
                    ::pause();  // until the kill
                    return true;
                });
            // The loop has no end, so the child stops only by the kill. Adding 1000 modulo 997
            // moves the version on by 3: round 7 writes 7, 10, 13 and so on, so successive saves
            // differ in length.
            for (int n = round;; n += 1000) {
                (void)!::write(started[1], "s", 1);
                writeFileAtomically(path, version(n % 997));
            }
        }
        ::close(started[1]);
        // The parent has closed its own writing end by now. If the child died early, read would
        // then return 0 and end the wait, while an open end would block it for good.
        char c = 0;
        if (kind == AtTheRename) {
            while (::read(started[0], &c, 1) == 1 && c != 'r') {
            }
        } else if (kind == Sweep) {
            // The delay grows with the round from zero to a little over one mean save. With 120
            // rounds the factor round / 3 runs from 0 to 39 over 41, times 6/5, so the last kill
            // comes at about 1.14 saves.
            ASSERT_EQ(::read(started[0], &c, 1), 1);  // the first save begins
            ::usleep(static_cast<useconds_t>(oneSave * 6 / 5 * (round / 3) / (rounds / 3 + 1)));
        } else {
            ::usleep(static_cast<useconds_t>(random() % 3000));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(started[0]);
        // Counts children that died by a signal. One that ended by itself would be missing from
        // the total compared at the end.
        kills += WIFSIGNALED(status);
        const std::string seen = readFile(path);
        // Must hold before the subtraction below, which is unsigned and would wrap for a shorter
        // file.
        ASSERT_GE(seen.size(), 4096u);
        // The division rounds down, so a size that belongs to no version gives a text of another
        // length and fails the comparison, just as a wrong letter does.
        ASSERT_EQ(seen, version(static_cast<int>((seen.size() - 4096) / 131)))
            << "torn file after kill " << round;
        int temporaries = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            temporaries += isAtomicTempName(entry.path().filename().string());
        // Nothing clears the folder between rounds, so leftovers add up and only a rise against
        // the last count belongs to this kill.
        const bool left = temporaries > leftTemporaries;
        leftTemporaries = temporaries;
        if (kind == AtTheRename) {
            EXPECT_TRUE(left) << "kill " << round << " came between open and rename";
            beforeRename += left;
        }
    }
    EXPECT_EQ(kills, rounds);
    // Every round divisible by three was held at the rename, and each must have left its
    // temporary; 120 rounds make 40.
    EXPECT_EQ(beforeRename, rounds / 3);
    // What the killed writers left behind goes at the next start.
    FileUtils files;
    // Taking over the folder is the step that sweeps it, as it would be when the game starts.
    files.setWritablePath(dir);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(isAtomicTempName(entry.path().filename().string())) << entry.path();
}

// --- the writable folder ------------------------------------------------------------

TEST_F(HostileFiles, StaleTemporariesGoAtStartOthersStay) {
    fs::create_directories(dir + "sub");
    // The first three names are the ones to go: a known file's name with ".tmp", or with ".tmp-"
    // and six characters. A foreign name, a shorter ending, the real file and anything in a
    // subfolder must stay.
    for (const char* name : {"UserDefault.xml.tmp-a1B2c3", "zelvor_skins.plist.tmp",
                             "zelvor_levelDict.plist.tmp-XXXXXX", "notes.tmp", "x.tmp-abc",
                             "zelvor_skins.plist", "sub/y.plist.tmp-a1B2c3"})
        writeFile(dir + name, "x");
    const std::string outside = testing_support::makeTempFolder("outside") + "victim";
    writeFile(outside, "precious");
    // A link with a temporary's name is removed as a link; the file it points to must not be
    // touched.
    fs::create_symlink(outside, dir + "UserDefault.xml.tmp-zzzzzz");

    FileUtils files;
    files.setWritablePath(dir);
    std::set<std::string> left;
    // Goes into subfolders too, because the temporary in "sub" has to be seen to have stayed.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        left.insert(fs::relative(entry.path(), dir).string());
    // The lock file is in the list although the test did not write it: it appears when the folder
    // is taken over.
    EXPECT_EQ(left, (std::set<std::string>{"notes.tmp", "x.tmp-abc", "zelvor_skins.plist", "sub",
                                           "sub/y.plist.tmp-a1B2c3", FileUtils::kLockFileName}));
    EXPECT_EQ(readFile(outside), "precious");
    fs::remove_all(fs::path(outside).parent_path());
}

TEST_F(HostileFiles, ASecondGameOnTheFolderRunsReadOnly) {
    UserDefault(dir).flushAndWait();
    writeFile(dir + "UserDefault.xml.tmp-a1B2c3", "a save in progress");
    LogCapture log;
    // Held by pointer so the first game can be ended in the middle of the test while the others go
    // on.
    auto first = std::make_unique<FileUtils>();
    first->setWritablePath(dir);
    EXPECT_FALSE(first->isWritableReadOnly());

    // Written after the first object took the folder, so only the second could clear it. Doing so
    // would pull a running save from under the game that owns it.
    writeFile(dir + "UserDefault.xml.tmp-d4E5f6", "the first game's save in progress");
    FileUtils second;
    second.setWritablePath(dir);
    EXPECT_TRUE(second.isWritableReadOnly());
    EXPECT_EQ(log.lines.size(), 1u) << "said once";
    EXPECT_TRUE(fs::exists(dir + "UserDefault.xml.tmp-d4E5f6")) << "not the second game's to clear";

    const std::string before = readFile(dir + UserDefault::kFileName);
    // The store does not look at the lock itself; it is told by this flag, and then reports each
    // refused save to the handler.
    UserDefault store(dir, second.isWritableReadOnly());
    WriteFailure heard = WriteFailure::None;
    store.setWriteFailureHandler([&](WriteFailure why) { heard = why; });
    store.setIntegerForKey("highScore", 5);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(heard, WriteFailure::FolderInUse);
    EXPECT_EQ(readFile(dir + UserDefault::kFileName), before);

    // The first game ends: the next one has the folder to itself.
    first.reset();
    // The second object is still alive here, which shows that a read-only one does not hold the
    // lock.
    FileUtils third;
    third.setWritablePath(dir);
    EXPECT_FALSE(third.isWritableReadOnly());
}

TEST_F(HostileFiles, ALockFileLinkedOutsideIsReplacedNotFollowed) {
    const std::string outside = testing_support::makeTempFolder("outside") + "victim";
    writeFile(outside, "precious");
    fs::create_symlink(outside, dir + FileUtils::kLockFileName);
    FileUtils files;
    files.setWritablePath(dir);
    // The lock must also be obtained after the link is replaced; falling back to read-only would
    // let a stray link stop all saving.
    EXPECT_FALSE(files.isWritableReadOnly());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + FileUtils::kLockFileName)));
    EXPECT_EQ(readFile(outside), "precious");
    fs::remove_all(fs::path(outside).parent_path());
}

TEST_F(HostileFiles, ALockThatCannotBeTakenLeavesTheFolderReadOnlyAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<std::string()> plant;  // the writable folder to use
        std::string told;                    // the start of the one line
    };
    // Two ways the lock file cannot be opened: a folder already has its name, or its parent folder
    // cannot be made because a regular file is in the way. The expected text stops at the bracket,
    // after which the cause follows.
    const Case cases[] = {
        {"a folder in the lock file's place",
         [&] {
             fs::create_directories(dir + "held/" + FileUtils::kLockFileName);
             return dir + "held/";
         },
         "files: " + dir + "held/zelvor.lock: cannot take the lock ("},
        {"a data folder under a file",
         [&] {
             writeFile(dir + "file", "not a folder");
             return dir + "file/zelvor/";
         },
         "files: " + dir + "file/zelvor/zelvor.lock: cannot take the lock ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.plant();
        LogCapture log;
        FileUtils files;
        files.setWritablePath(folder);
        EXPECT_TRUE(files.isWritableReadOnly());
        // This reason would tell the player that another game is open, which is not the case here.
        EXPECT_NE(files.getReadOnlyReason(), WriteFailure::FolderInUse) << "no game holds it";
        ASSERT_EQ(log.lines.size(), 1u);
        // rfind with position 0 tests only the start of the line, so it is a prefix check.
        EXPECT_EQ(log.lines[0].rfind(c.told, 0), 0u) << log.lines[0];
        EXPECT_NE(log.lines[0].find("running read-only"), std::string::npos) << log.lines[0];
        WriteFailure why = WriteFailure::None;
        // The refusal must give the reason found when the folder was taken over, and must not
        // create the file.
        EXPECT_FALSE(files.writeWritableFile("UserDefault.xml", "x", &why));
        EXPECT_EQ(why, files.getReadOnlyReason());
        EXPECT_FALSE(fs::exists(folder + "UserDefault.xml"));
    }
}

TEST_F(HostileFiles, AFailedFirstSaveClaimsNoOldFile) {
    writeFile(dir + "file", "not a folder");
    AutoreleasePool pool;
    Dictionary* values = Dictionary::create();
    values->setString("1", "a");
    // The first round has a parent that is a file, so nothing can have been saved there before;
    // the second has a real old file and a write made to fail.
    for (const bool old : {false, true}) {
        const std::string path = old ? dir + "old/store.plist" : dir + "file/store.plist";
        if (old) {
            fs::create_directories(dir + "old");
            // Has to come before the hook is set, since the hook would make this write fail as
            // well.
            ASSERT_TRUE(writePlistFile(values, path));
            setAtomicWriteHook([](const std::string&) {
                errno = EIO;
                return false;
            });
        }
        LogCapture log;
        EXPECT_FALSE(writePlistFile(values, path));
        // Cleared before the assertions, which can leave the test early and would then leave the
        // hook behind for later tests.
        setAtomicWriteHook({});
        ASSERT_EQ(log.lines.size(), 1u);
        // The line may promise a kept file only in the round where one exists.
        EXPECT_EQ(log.lines[0].find("the old file is kept") != std::string::npos, old)
            << log.lines[0];
    }
}

TEST_F(HostileFiles, WithoutAHomeTheDataFolderIsNamedInOneLine) {
    // The current folder is where the saves go then: a folder of the test's.
    struct Environment {
        // Optional, because an unset variable and an empty one are different and each must be
        // restored as it was.
        std::optional<std::string> home, xdg;
        const fs::path cwd = fs::current_path();
        Environment() {
            if (const char* h = std::getenv("HOME"))
                home = h;
            if (const char* x = std::getenv("XDG_DATA_HOME"))
                xdg = x;
        }
        // Runs however the test ends, and goes back to the old current folder before TearDown
        // deletes the one being used.
        ~Environment() {
            home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
            xdg ? ::setenv("XDG_DATA_HOME", xdg->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
            fs::current_path(cwd);
        }
    } restored;
    fs::current_path(dir);
    ::unsetenv("HOME");
    ::setenv("XDG_DATA_HOME", "", 1);
    // An empty XDG_DATA_HOME counts as not set, so the fallback is used, and it is made absolute
    // so that a later change of folder cannot move the saves.
    const std::string folder = FileUtils::defaultWritablePath();
    EXPECT_EQ(fs::path(folder), fs::path(dir) / "zelvor-data/") << "a full path";
    // Capturing starts only after the path was worked out, so the single line expected below comes
    // from setWritablePath.
    LogCapture log;
    FileUtils files;
    files.setWritablePath(folder);
    EXPECT_FALSE(files.isWritableReadOnly());
    EXPECT_EQ(log.lines, std::vector<std::string>{"files: neither XDG_DATA_HOME nor HOME is set: "
                                                  "the game saves in " +
                                                  folder});
}

// --- the game when saves fail ------------------------------------------------------

class SaveFailures : public testing_support::EngineFixture {
  protected:
    // Not done in SetUp, so that a test can first prepare the writable folder, for example by
    // taking its lock before the game boots.
    void start() {
        boot();
        director()->getFileUtils()->addSearchPath("ipad");
        gm = zelvor::GameManager::shared();
        runScene(zelvor::PlayInterfaceLayer::createScene(true));
    }
    // Texts of the notices found in the scene at this moment; one that has gone is no longer
    // listed.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (engine::Notice* notice : findAllOf<engine::Notice>())
            out.push_back(notice->getText());
        return out;
    }
    zelvor::GameManager* gm = nullptr;
};

TEST_F(SaveFailures, AFullDiskIsToldOnceAndTheOldFilesStayWhole) {
    start();
    gm->setEnabledSounds(true);
    UserDefault* settings = director()->getUserDefault();
    // Waits for the background writer, so the snapshot taken next cannot be overtaken by a save
    // still on its way.
    settings->drain();
    const std::string store = settings->getFilePath();
    const std::string before = readFile(store);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(notices().empty());

    setAtomicWriteHook([](const std::string&) {
        errno = ENOSPC;
        return false;
    });
    gm->setEnabledSounds(false);
    // The settings are written off the frame: the failure is told on the
    // first frame after the writer met it.
    for (int i = 0; i < 500 && notices().empty(); ++i) {
        // Gives the writer up to 500 waits of 2 ms, about a second, and stops as soon as the
        // notice shows. The step is needed because the notice is only put up by a frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        step();
    }
    EXPECT_EQ(notices(), std::vector<std::string>{"Can't save: disk full"});
    // Two more failures, one of settings and one of skins, while the first notice is still up;
    // neither may add a second.
    gm->setEnabledSounds(true);
    EXPECT_FALSE(gm->saveSkinsDict());
    step();
    EXPECT_EQ(notices().size(), 1u) << "told once";
    // The editor hears it from saveBlock; the block stays in the library in memory.
    EXPECT_FALSE(gm->saveBlock("new block"));
    EXPECT_EQ(gm->getLastSaveFailure(), WriteFailure::DiskFull);
    EXPECT_NE(
        zelvor::GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", "new block"),
        nullptr);
    // Must come before the hook is cleared. A settings save still waiting would otherwise succeed
    // afterwards and change the file compared below.
    settings->drain();
    setAtomicWriteHook({});

    EXPECT_EQ(readFile(store), before);
    step(5 * 60);
    EXPECT_TRUE(notices().empty()) << "the notice goes after a few seconds";
    // The same block can be saved once writing works again, so the earlier failure leaves no
    // lasting block on saves.
    EXPECT_TRUE(gm->saveBlock("new block"));
}

TEST_F(SaveFailures, ASecondGameOnTheFolderWritesNothing) {
    // The first game holds the folder.
    const int lock =
        ::open((writable() + FileUtils::kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    // A flock belongs to the open file, not to the process, so the game booted below is refused
    // just as if another process held the lock. The descriptor has to stay open until the end of
    // the test.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    start();
    EXPECT_TRUE(director()->getFileUtils()->isWritableReadOnly());
    ASSERT_NE(gm->getSkinsDict()->arrayForKey("skins"), nullptr) << "the shop still works";
    // In a read-only folder one frame is enough for the notice; there is no wait for a writer as
    // in the test above.
    gm->setEnabledSounds(false);
    step();
    EXPECT_EQ(notices(), std::vector<std::string>{"Can't save: game already open"});
    EXPECT_FALSE(gm->saveBlock("mine"));
    std::set<std::string> files;
    // The only file is the lock, which the test itself created, so booting, changing a setting and
    // saving a block added nothing.
    for (const auto& entry : fs::directory_iterator(writable()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, std::set<std::string>{FileUtils::kLockFileName}) << "nothing written";
    ::close(lock);
}

TEST_F(HostileFiles, ALibraryWithTooManyBlocksOrElementsIsRefused) {
    auto library = [](size_t blocks, size_t elements) {
        Array* list = Array::create();
        for (size_t b = 0; b < blocks; ++b) {
            Dictionary* block = Dictionary::create();
            block->setString("b" + std::to_string(b), "name");
            Array* items = Array::create();
            // Only the first block gets the full number of elements and the rest get one. The
            // largest case thus reaches both limits at once without building millions of objects.
            for (size_t e = 0; e < (b == 0 ? elements : 1); ++e)
                items->addObject(Dictionary::create());
            block->setObject(items, "elements");
            list->addObject(block);
        }
        Dictionary* root = Dictionary::create();
        root->setObject(list, "blocks");
        return root;
    };
    using zelvor::GameManager;
    struct Case {
        size_t blocks, elements;
        const char* why;  // "" when within the limits
    };
    // The first case sits exactly on both limits and must pass; the other two go one past a single
    // limit each, so the message shows which one was hit.
    const Case cases[] = {
        {GameManager::kMaxLibraryBlocks, GameManager::kMaxBlockElements, ""},
        {GameManager::kMaxLibraryBlocks + 1, 1, "10001 blocks, more than 10000"},
        {3, GameManager::kMaxBlockElements + 1, "block \"b0\" has 2001 elements, more than 2000"},
    };
    for (const Case& c : cases) {
        std::string why;
        // An empty text stands for acceptance, and the reason must then stay empty too.
        EXPECT_EQ(GameManager::isLibraryWithinLimits(library(c.blocks, c.elements), why),
                  *c.why == '\0');
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(HostileFiles, AnImageClaimingTooManyPixelsIsRefusedFromItsHeader) {
    // A PNG's signature and header chunk, claiming a size, and no pixels.
    auto claiming = [](uint32_t width, uint32_t height) {
        // The length is given because the literal contains zero bytes, at which a plain C string
        // would end. 16 is 8 bytes of signature, 4 of chunk length (13) and 4 of chunk name.
        std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        // PNG stores sizes with the highest byte first: 30000 is 0x7530 and becomes 00 00 75 30.
        for (const uint32_t v : {width, height})
            for (int shift = 24; shift >= 0; shift -= 8)
                png += static_cast<char>(v >> shift & 0xff);
        // These five bytes complete the 13 of the header chunk: 8 bits per channel, colour type 6
        // (RGBA), and zero for compression, filter and interlace.
        png += std::string("\x08\x06\0\0\0", 5);
        return png + std::string(4, '\0');  // a CRC, not checked this far
    };
    struct Case {
        uint32_t width, height;
        bool refused;
    };
    // Area and side are limited separately. 8192 x 8192 is 67,108,864 pixels and passes, and one
    // more row is refused; 16385 x 1 is tiny in area but too wide.
    const Case cases[] = {{30000, 30000, true}, {16385, 1, true},    {1, 4000000000u, true},
                          {8192, 8193, true},   {8192, 8192, false}, {1928, 3772, false}};
    SdlAssetDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        writeFile(dir + "big.png", claiming(c.width, c.height));
        Image image;
        std::string error;
        // Decoding fails in every case, so the result says nothing about the limit. Only the error
        // text tells a refused size from missing pixels.
        EXPECT_FALSE(decoder.decodeImage(dir + "big.png", image, error)) << "it has no pixels";
        EXPECT_EQ(error.find("more than the game decodes") != std::string::npos, c.refused)
            << error;
    }
}

// --- the sprite atlas ----------------------------------------------------------------

class DamagedAtlas : public testing_support::EngineFixture {};

TEST_F(DamagedAtlas, FramesOutsideTheTextureAreLeftOutWithOneLine) {
    const std::string folder = testing_support::makeTempFolder("atlas");
    {
        // The scope ends before the engine boots, so the objects used to write the atlas are
        // released by then.
        AutoreleasePool pool;
        SdlAssetDecoder decoder;
        Image image;
        image.width = 64;
        image.height = 32;
        // Four bytes per pixel, 64 * 32 * 4 = 8192 in all; the colour does not matter, only the
        // size does.
        image.rgba.assign(64 * 32 * 4, 200);
        ASSERT_TRUE(decoder.encodePng(image, folder + "atlas.png"));
        Dictionary* frames = Dictionary::create();
        auto frame = [frames](const char* name, int x, int y, int w, int h) {
            Dictionary* f = Dictionary::create();
            f->setString(std::to_string(x), "x");
            f->setString(std::to_string(y), "y");
            f->setString(std::to_string(w), "w");
            f->setString(std::to_string(h), "h");
            frames->setObject(f, name);
        };
        frame("whole.png", 0, 0, 64, 32);
        // Ends exactly on both edges, 48 + 16 = 64 and 16 + 16 = 32, so the test for the far edge
        // must allow equality.
        frame("corner.png", 48, 16, 16, 16);
        frame("left.png", -1, 0, 8, 8);  // once drawn from before the texture's first texel
        frame("below.png", 0, -8, 8, 8);
        frame("far.png", INT_MIN, 0, 8, 8);
        // Starts inside but ends outside: 60 + 8 = 68 passes the width of 64, as 30 + 8 = 38
        // passes the height of 32 in the next one.
        frame("wide.png", 60, 0, 8, 8);
        frame("tall.png", 0, 30, 8, 8);
        frame("flat.png", 0, 0, 8, 0);
        Dictionary* atlas = Dictionary::create();
        atlas->setString("atlas.png", "texture");
        atlas->setObject(frames, "frames");
        ASSERT_TRUE(writePlistFile(atlas, folder + "atlas.plist"));
    }
    boot(960, 640, folder);
    SpriteFrameCache* cache = director()->getSpriteFrameCache();
    // Clears any frames loaded during boot, so the lookups below can only find what this atlas
    // adds.
    cache->removeAll();
    LogCapture log;
    // Loading counts as a success although six of the eight frames are dropped, so one bad frame
    // does not take the good ones with it.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("atlas.plist", ""));
    for (const char* name : {"whole.png", "corner.png"})
        EXPECT_NE(cache->getSpriteFrameByName(name), nullptr) << name;
    for (const char* name :
         {"left.png", "below.png", "far.png", "wide.png", "tall.png", "flat.png"})
        EXPECT_EQ(cache->getSpriteFrameByName(name), nullptr) << name;
    // Only lines with the atlas tag are compared, so messages from other parts of the engine do
    // not upset the check.
    std::vector<std::string> told;
    for (const std::string& line : log.lines)
        if (line.rfind("atlas: ", 0) == 0)
            told.push_back(line);
    // All six are told in one line with a single example. It is "below.png", the first by name,
    // although "left.png" was added before it.
    EXPECT_EQ(told, std::vector<std::string>{
                        "atlas: atlas.plist: 6 frames outside atlas.png left out (\"below.png\" "
                        "and others)"});
    std::error_code ec;
    fs::remove_all(folder, ec);
}
