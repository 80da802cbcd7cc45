// The runner's command line, its input scripts and the exact form of its trace
// and summary lines: what is accepted, what is refused and with which words.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/InputScript.h"
#include "host/Options.h"
#include "host/Trace.h"

namespace {

using zelvor::host::Options;
using zelvor::host::OptionsResult;
using zelvor::host::parseInputScript;
using zelvor::host::parseOptions;
using zelvor::host::ScriptEvent;
using zelvor::host::StartScene;

// An empty argument list is a valid command line, so each field checked here holds the value the
// parser starts from. Frames at 0 can only mean that no length was given, because an explicit
// "--frames 0" is refused further down.
TEST(RunnerOptions, DefaultsAreAWindowOnTheSplash) {
    const OptionsResult r = parseOptions({});
    ASSERT_TRUE(r.ok()) << r.error;
    const Options& o = r.options;
    EXPECT_EQ(o.windowWidth, 960);
    EXPECT_EQ(o.windowHeight, 640);
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.scene, StartScene::Splash);
    // The scene value alone cannot tell a default splash from one asked for by flag; this field
    // keeps the two cases apart.
    EXPECT_FALSE(o.sceneGiven);
    // The seed is an optional and not a plain number because 0 is a valid seed and could not also
    // stand for "none given".
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_TRUE(o.libraryFile.empty() && o.resourcesDir.empty() && o.writableDir.empty());
    EXPECT_TRUE(o.inputFile.empty() && o.traceFile.empty() && o.screenshotFile.empty());
    EXPECT_FALSE(o.summary);
    EXPECT_FALSE(o.drawEveryFrame);
    EXPECT_FALSE(o.help);
}

TEST(RunnerOptions, EveryFlagReadsItsValue) {
    // Flags with a value take the next argument, whatever it is, while --headless, --summary and
    // --draw-every-frame take none. --headless passes here because --frames is present too;
    // without it the parser refuses the line.
    const OptionsResult r = parseOptions({"--headless",
                                          "--frames",
                                          "120",
                                          "--window",
                                          "2048x1536",
                                          "--scene",
                                          "editor",
                                          "--seed",
                                          "4294967295",
                                          "--library",
                                          "lib.plist",
                                          "--resources",
                                          "res",
                                          "--writable",
                                          "wr",
                                          "--input",
                                          "in.txt",
                                          "--trace",
                                          "out.jsonl",
                                          "--screenshot",
                                          "shot.png",
                                          "--summary",
                                          "--draw-every-frame"});
    ASSERT_TRUE(r.ok()) << r.error;
    const Options& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.windowWidth, 2048);
    EXPECT_EQ(o.windowHeight, 1536);
    EXPECT_EQ(o.scene, StartScene::Editor);
    EXPECT_TRUE(o.sceneGiven);
    ASSERT_TRUE(o.seed.has_value());
    // 4294967295 is 2^32 - 1, the largest seed a 32-bit unsigned number holds. The table of bad
    // command lines has 4294967296, one more, as refused.
    EXPECT_EQ(*o.seed, 4294967295u);
    EXPECT_EQ(o.libraryFile, "lib.plist");
    EXPECT_EQ(o.resourcesDir, "res");
    EXPECT_EQ(o.writableDir, "wr");
    EXPECT_EQ(o.inputFile, "in.txt");
    EXPECT_EQ(o.traceFile, "out.jsonl");
    EXPECT_EQ(o.screenshotFile, "shot.png");
    EXPECT_TRUE(o.summary);
    EXPECT_TRUE(o.drawEveryFrame);
}

TEST(RunnerOptions, ValuesAfterEqualsAndRepeatedFlags) {
    // Both spellings, "--flag=value" and "--flag value", are mixed in one line, and --scene is
    // given once in each, so the later one has to win even when the spelling differs.
    const OptionsResult r = parseOptions({"--frames=5", "--headless", "--scene=shop", "--scene",
                                          "play", "--seed=0", "--window=1x1"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.options.frames, 5);
    EXPECT_EQ(r.options.scene, StartScene::Play);  // the last one counts
    // A seed of 0 must still count as given. The check is an ASSERT because the next line reads
    // through the optional, which is undefined when it is empty.
    ASSERT_TRUE(r.options.seed.has_value());
    EXPECT_EQ(*r.options.seed, 0u);
    // 1x1 is accepted, while a side of 0 is refused in the next table, so 1 is the smallest side.
    EXPECT_EQ(r.options.windowWidth, 1);
    EXPECT_EQ(r.options.windowHeight, 1);
}

TEST(RunnerOptions, SceneNamesRoundTrip) {
    // Each name comes from startSceneName and goes back through the parser, so the two must agree
    // on spelling. The list is written by hand: a new StartScene value has to be added here to be
    // covered.
    for (StartScene s :
         {StartScene::Splash, StartScene::Play, StartScene::Shop, StartScene::Editor}) {
        const OptionsResult r = parseOptions({"--scene", zelvor::host::startSceneName(s)});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.scene, s);
    }
}

TEST(RunnerOptions, BadCommandLinesNameTheFlag) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // part of the message
    };
    // Each row is a whole command line. "--bogus=3" must be reported without its value, signs and
    // exponents are no part of a whole number, and 99999999999 is too big for 32 bits, so the
    // parser has to notice the overflow and not wrap around. The last two rows are about a missing
    // partner flag: every argument in them is good by itself.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown flag '--bogus'"},
        {{"--bogus=3"}, "unknown flag '--bogus'"},
        {{"-x"}, "unknown flag '-x'"},
        {{"play"}, "unexpected argument 'play'"},
        {{"--frames"}, "--frames needs a value"},
        {{"--headless", "--frames"}, "--frames needs a value"},
        {{"--window", "12"}, "--window wants WxH"},
        {{"--window", "960x"}, "--window wants WxH"},
        {{"--window", "x640"}, "--window wants WxH"},
        {{"--window", "0x640"}, "--window wants WxH"},
        {{"--window", "960x640x2"}, "--window wants WxH"},
        {{"--window", "-960x640"}, "--window wants WxH"},
        {{"--window", "960X640"}, "--window wants WxH"},
        {{"--window", " 960x640"}, "--window wants WxH"},
        {{"--window", "16385x640"}, "--window wants WxH"},
        {{"--window", "99999999999x640"}, "--window wants WxH"},
        {{"--frames", "0"}, "--frames wants a whole number"},
        {{"--frames", "-5"}, "--frames wants a whole number"},
        {{"--frames", "1e3"}, "--frames wants a whole number"},
        {{"--frames", "+5"}, "--frames wants a whole number"},
        {{"--frames", "1000000001"}, "--frames wants a whole number"},
        {{"--seed", "-1"}, "--seed wants a whole number"},
        {{"--seed", "4294967296"}, "--seed wants a whole number"},
        {{"--seed", "0x10"}, "--seed wants a whole number"},
        {{"--seed", ""}, "--seed wants a whole number"},
        {{"--scene", "Play"}, "--scene wants splash, play, shop or editor (got 'Play')"},
        {{"--scene", "menu"}, "--scene wants splash, play, shop or editor"},
        {{"--library", ""}, "--library needs a property list file"},
        {{"--input="}, "--input needs an input script file"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--headless"}, "--headless needs --frames N"},
        {{"--headless", "--scene", "play"}, "--headless needs --frames N"},
    };
    for (const Case& c : cases) {
        // The arguments are joined in brackets for the failure text, so that empty ones stay
        // visible: {"--seed", ""} prints as "[--seed] [] ".
        std::string line;
        for (const auto& a : c.args)
            line += "[" + a + "] ";
        const OptionsResult r = parseOptions(c.args);
        EXPECT_FALSE(r.ok()) << line;
        // A search for a part, not a full comparison, leaves the message free to add more, such as
        // the value it got.
        EXPECT_NE(r.error.find(c.expected), std::string::npos)
            << line << "gave: " << r.error << "\nwanted: " << c.expected;
        // The runner prints such an error as a single line on stderr, and the end-to-end tests
        // count the lines, so a line break in the message would show there too.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
    }
}

TEST(RunnerOptions, HelpWinsOverEverythingAndListsEveryFlag) {
    // Help has to win over an unknown flag and over --headless without --frames, both of which are
    // errors without it. The temporary outer vector lives as long as the loop, so the reference
    // args stays valid.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"--bogus", "--help"}, {"--headless", "--help"}}) {
        const OptionsResult r = parseOptions(args);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.options.help);
    }
    const std::string help = zelvor::host::helpText("zelvor");
    // The names are looked for anywhere in the text, so the wording and layout of the help may
    // change freely as long as each of these flags is still mentioned.
    for (const char* flag : {"--window", "--headless", "--frames", "--scene", "--library",
                             "--resources", "--writable", "--seed", "--input", "--trace",
                             "--screenshot", "--summary", "--draw-every-frame", "--help"}) {
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    }
}

TEST(RunnerOptions, QuotedKeepsMessagesOnOneShortLine) {
    // Control bytes are replaced one for one by a question mark, so a newline inside a user's
    // argument cannot split the message.
    EXPECT_EQ(zelvor::host::quoted("a\nb\tc"), "'a?b?c'");
    // The limit counts the text's bytes, and the dots and quotes come on top: 100 letters become
    // 60 letters, three dots and two quotes, 65 characters in all.
    const std::string cut = zelvor::host::quoted(std::string(100, 'x'));
    EXPECT_EQ(cut, "'" + std::string(60, 'x') + "...'");
    // 59 ASCII bytes and then a two-byte letter across the cut: the letter goes whole.
    const std::string text = std::string(59, 'a') + "\xc3\xa9" + "tail";
    // Cutting at exactly 60 bytes would keep \xc3 and lose \xa9, leaving half a letter and thus
    // invalid UTF-8. The cut therefore moves back to 59.
    EXPECT_EQ(zelvor::host::quoted(text), "'" + std::string(59, 'a') + "...'");
}

// --- input scripts ---------------------------------------------------------------

TEST(RunnerInputScript, ReadsEveryEventKindInFrameOrder) {
    // The script is out of order on purpose and mixes a comment line, a blank line, trailing
    // comments, a CRLF ending and a leading tab. None of these may change an event or throw off
    // the line count.
    const std::string script =
        "# a replay\n"
        "\n"
        "12 touch down 480 400   # start the run\r\n"
        "12 touch move -3.5 0.25\n"
        "\t13 touch up 480 400\n"
        "2 key down SPACE\n"
        "2 key up 7\n"
        "40 key down ALT\n"
        "41 text Block 1 \xc3\xa9t\xc3\xa9  # the name\n"
        "12 key down W\n";
    const auto r = parseInputScript(script);
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& e = r.script.events();
    // Ten lines less the comment line and the blank one leave eight events. This is an ASSERT
    // because the loop and the checks below index up to 7.
    ASSERT_EQ(e.size(), 8u);
    using K = ScriptEvent::Kind;
    struct Want {
        long frame;
        K kind;
        int line;
    };
    // Sorted by frame; within a frame the script's order stays.
    const std::vector<Want> want = {
        {2, K::KeyDown, 6},   {2, K::KeyUp, 7},    {12, K::TouchDown, 3}, {12, K::TouchMove, 4},
        {12, K::KeyDown, 10}, {13, K::TouchUp, 5}, {40, K::KeyDown, 8},   {41, K::Text, 9}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(e[i].frame, want[i].frame) << i;
        EXPECT_EQ(e[i].kind, want[i].kind) << i;
        EXPECT_EQ(e[i].line, want[i].line) << i;
    }
    // The indexes from here on are positions after sorting, so e[0] is the script's sixth line and
    // not its first event.
    EXPECT_EQ(e[0].key, engine::KeyCode::Space);
    EXPECT_EQ(e[1].key, engine::KeyCode::Digit7);
    EXPECT_EQ(e[2].point.x, 480.0f);
    EXPECT_EQ(e[2].point.y, 400.0f);
    // Coordinates may be negative and fractional. -3.5 and 0.25 are exact in binary, so comparing
    // with EXPECT_EQ is sound.
    EXPECT_EQ(e[3].point.x, -3.5f);
    EXPECT_EQ(e[3].point.y, 0.25f);
    EXPECT_EQ(e[4].key, engine::KeyCode::W);
    EXPECT_EQ(e[6].key, engine::KeyCode::LeftAlt);
    // The space inside "Block 1" is part of the text, while the two spaces before the # are
    // dropped with the comment.
    EXPECT_EQ(e[7].text, "Block 1 \xc3\xa9t\xc3\xa9");
}

TEST(RunnerInputScript, EditorKeysWheelAndHover) {
    using engine::KeyCode;
    // Script names and key codes are paired by hand here, since some differ from the enumerator's
    // name, for example DEL for Delete and LEFT for LeftArrow.
    const struct {
        const char* name;
        KeyCode key;
    } keys[] = {{"A", KeyCode::A},
                {"Z", KeyCode::Z},
                {"G", KeyCode::G},
                {"V", KeyCode::V},
                {"CTRL", KeyCode::Ctrl},
                {"SHIFT", KeyCode::Shift},
                {"ESC", KeyCode::Escape},
                {"ENTER", KeyCode::Enter},
                {"DEL", KeyCode::Delete},
                {"BACKSPACE", KeyCode::Backspace},
                {"HOME", KeyCode::Home},
                {"END", KeyCode::End},
                {"LEFT", KeyCode::LeftArrow},
                {"RIGHT", KeyCode::RightArrow},
                {"UP", KeyCode::UpArrow},
                {"DOWN", KeyCode::DownArrow},
                {"PAGEUP", KeyCode::PageUp},
                {"PAGEDOWN", KeyCode::PageDown},
                {"F1", KeyCode::F1},
                {"PLUS", KeyCode::Plus},
                {"MINUS", KeyCode::Minus},
                {"SLASH", KeyCode::Slash}};
    for (const auto& k : keys) {
        // Every name gets a script of its own, so a refused name is reported by itself and cannot
        // hide behind another line's error.
        const auto r = parseInputScript(std::string("5 key down ") + k.name + "\n");
        ASSERT_TRUE(r.ok()) << k.name << ": " << r.error;
        // The at() call throws if the script came back without events, where an index would be
        // undefined.
        EXPECT_EQ(r.script.events().at(0).key, k.key) << k.name;
    }
    // The letters the game had before keep their numbers.
    EXPECT_EQ(static_cast<int>(KeyCode::W), 146);
    // The literal numbers catch an enumerator inserted in front of these letters. They fit an
    // alphabet without gaps: F to R is 12 letters and 141 - 129 is 12, R to W is 5 and 146 - 141
    // is 5.
    EXPECT_EQ(static_cast<int>(KeyCode::F), 129);
    EXPECT_EQ(static_cast<int>(KeyCode::R), 141);

    // A wheel line gives the scroll amount first and the pointer position after it, four numbers
    // in all; a hover line has just the position. The check of both vectors below would catch the
    // two pairs being swapped.
    const auto r = parseInputScript("7 wheel 0 -2.5 300 200\n8 hover 10 20\n");
    ASSERT_TRUE(r.ok()) << r.error;
    const auto& e = r.script.events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, ScriptEvent::Kind::Wheel);
    EXPECT_EQ(e[0].scroll, engine::Vec2(0, -2.5f));
    EXPECT_EQ(e[0].point, engine::Vec2(300, 200));
    EXPECT_EQ(e[1].kind, ScriptEvent::Kind::Hover);
    EXPECT_EQ(e[1].point, engine::Vec2(10, 20));
}

TEST(RunnerInputScript, EmptyAndCommentOnlyScriptsHoldNothing) {
    // A script without events is a valid script and not an error. The lone "\r\n" shows that a
    // carriage return left on a line does not make it an event.
    for (const char* text : {"", "\n\n", "# nothing\n   # more\n", "\r\n"}) {
        const auto r = parseInputScript(text);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.script.empty());
    }
}

TEST(RunnerInputScript, MalformedLinesAreNamedWithTheirNumber) {
    struct Case {
        std::string line;
        std::string expected;
    };
    // Some rows are near misses of valid lines. In "3 touch down 1 2 3 4" the 3 after the
    // coordinates is the touch id, so the 4 is the surplus word. "nan", "inf" and "1e9" are forms
    // that number parsers commonly take, so they need a refusal of their own. Event and key names
    // are case-sensitive, and 10 is no key although 1 and 0 are.
    const std::vector<Case> cases = {
        {"0 touch down 1 2", "frame number from 1"},
        {"-3 touch down 1 2", "frame number from 1"},
        {"x touch down 1 2", "frame number from 1"},
        {"3.5 touch down 1 2", "frame number from 1"},
        {"99999999999 touch down 1 2", "frame number from 1"},
        {"touch down 1 2", "frame number from 1"},
        {"3", "unknown event ''"},
        {"3 swipe 1 2", "unknown event 'swipe'"},
        {"3 Touch down 1 2", "unknown event 'Touch'"},
        {"3 touch press 1 2", "touch wants down, move, up or cancel, not 'press'"},
        {"3 touch down", "touch needs two coordinates"},
        {"3 touch down 1", "touch needs two coordinates"},
        {"3 touch down 1 2 3 4", "unexpected '4' after the event"},
        {"3 touch down 1 2 x", "the touch id after <x> <y> is a whole number from 0 to 9999"},
        {"3 touch down 1 2 10000", "the touch id"},
        {"3 touch down 1 2 -1", "the touch id"},
        {"3 background now", "unexpected 'now' after the event"},
        {"3 touch down a 2", "bad x coordinate 'a'"},
        {"3 touch down 1 2px", "bad y coordinate '2px'"},
        {"3 touch down nan 2", "bad x coordinate 'nan'"},
        {"3 touch down 1 inf", "bad y coordinate 'inf'"},
        {"3 touch down 1e9 2", "bad x coordinate"},
        {"3 key down TAB", "unknown key name 'TAB' (keys: A-Z 0-9 SPACE ALT CTRL SHIFT ESC"},
        {"3 key down w", "unknown key name 'w'"},
        {"3 key down AB", "unknown key name 'AB'"},
        {"3 wheel 0 1 2", "wheel needs <dx> <dy> <x> <y>"},
        {"3 wheel 0 x 2 3", "bad number 'x'"},
        {"3 wheel 0 1 2 3 4", "unexpected '4' after the event"},
        {"3 hover 1", "hover needs <x> <y>"},
        {"3 key down 10", "unknown key name '10'"},
        {"3 key down", "key needs a key name"},
        {"3 key press W", "key wants down or up, not 'press'"},
        {"3 key down W W", "unexpected 'W' after the event"},
        {"3 text", "text needs something to type"},
        {"3 text    # only a comment", "text needs something to type"},
        {"3 text \xff\xfe", "not valid UTF-8"},
        {"3 text \xc3", "not valid UTF-8"},
        {"3 text \xed\xa0\x80", "not valid UTF-8"},  // a surrogate
        {"3 text a\x01z", "control characters"},
    };
    for (const Case& c : cases) {
        // Two good lines first: the number must be the bad line's own.
        const std::string script = "1 touch down 1 1\n# fine\n" + c.line + "\n4 touch up 1 1\n";
        const auto r = parseInputScript(script);
        // ASSERT ends the whole test at the first bad line that is accepted, as there would be no
        // error text for the checks below to look at.
        ASSERT_FALSE(r.ok()) << c.line;
        // Calling rfind with position 0 and comparing with 0 is a starts-with test that does not
        // search the rest of the string.
        EXPECT_EQ(r.error.rfind("line 3: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos)
            << "line " << c.line << " gave: " << r.error << "\nwanted: " << c.expected;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        EXPECT_TRUE(r.script.empty()) << "a bad script delivers nothing";
    }
}

TEST(RunnerInputScript, UnreadableFilesNameTheFlagAndTheFile) {
    const auto missing = zelvor::host::readInputScript("/nonexistent/zelvor/moves.txt");
    ASSERT_FALSE(missing.ok());
    // Just the start of the message is compared, which leaves room for a reason after "cannot read
    // it".
    EXPECT_EQ(missing.error.rfind("--input '/nonexistent/zelvor/moves.txt': cannot read it", 0), 0u)
        << missing.error;
    // A folder opens like a file on some systems and reads as nothing.
    const auto folder = zelvor::host::readInputScript("/");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error, "--input '/': a folder, not a file");
}

// --- trace and summary text ---------------------------------------------------------

TEST(RunnerTraceText, NumbersAreShortestRoundTripAndValidJson) {
    struct Case {
        float value;
        const char* text;
    };
    // Negative zero is written as plain 0. NaN and infinity become null because JSON has no way to
    // write them. The exponent in "1e-05" may have a leading zero under JSON's rules, though a
    // whole number may not.
    const std::vector<Case> cases = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {11.0f, "11"},
        {10.5f, "10.5"},
        {-3.0f, "-3"},
        {8.571428f, "8.571428"},
        {0.1f, "0.1"},
        {1e-5f, "1e-05"},
        {1.5e20f, "1.5e+20"},
        {std::nanf(""), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zelvor::host::jsonNumber(c.value), c.text) << c.value;
    // What is written reads back as the very same float.
    for (float v : {1.0f / 3.0f, 300.5f, 59.999992f, 1234567.8f}) {
        // Exact equality is intended here. Nine significant digits are enough to bring any float
        // back, so a writer that rounds to fewer, say six, would fail on 1234567.8.
        EXPECT_EQ(std::stof(zelvor::host::jsonNumber(v)), v);
    }
}

TEST(RunnerTraceText, StringsAreEscaped) {
    EXPECT_EQ(zelvor::host::jsonString("plain"), "\"plain\"");
    EXPECT_EQ(zelvor::host::jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Tab, newline and carriage return have short escapes, and other control bytes take the
    // four-digit form. JSON does not demand an escape for 0x7f, but the trace writes one.
    EXPECT_EQ(zelvor::host::jsonString("tab\tnl\ncr\r\x01\x7f"),
              "\"tab\\tnl\\ncr\\r\\u0001\\u007f\"");
    EXPECT_EQ(zelvor::host::jsonString("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\"");
}

TEST(RunnerTraceText, FrameLinesHaveTheAgreedShape) {
    // Hero, score and camera are left unset here. They must appear as null and not vanish, so that
    // a reader finds the same keys in every frame line.
    zelvor::host::FrameState s;
    s.frame = 7;
    s.scene = "splash";
    EXPECT_EQ(zelvor::host::frameLine(s),
              "{\"frame\":7,\"scene\":\"splash\",\"hero\":null,\"score\":null,\"camera\":null,"
              "\"blocks\":0,\"elements\":0}");
    s.frame = 42;
    s.scene = "play";
    // The values are given by position: x, y, speedX, speedY, onGround, rotation, dead, as the
    // expected text shows. Reordering the struct's fields could still compile and mix up the
    // numbers.
    s.hero = zelvor::host::HeroState{468, 30.5f, 3, 10.5f, false, 8.571428f, false};
    s.score = 4;
    s.camera = 289.5f;
    s.blocks = 2;
    s.elements = 9;
    EXPECT_EQ(zelvor::host::frameLine(s),
              "{\"frame\":42,\"scene\":\"play\",\"hero\":{\"x\":468,\"y\":30.5,\"speedX\":3,"
              "\"speedY\":10.5,\"onGround\":false,\"rotation\":8.571428,\"dead\":false},"
              "\"score\":4,\"camera\":289.5,\"blocks\":2,\"elements\":9}");
}

TEST(RunnerTraceText, SummaryLineHasTheAgreedShape) {
    // Fields that are not set here show their defaults in the expected text: gameSpeed 100,
    // assistHighScore 0 and the whole timing group.
    zelvor::host::Summary s;
    s.frames = 150;
    s.designWidth = 1136;
    s.designHeight = 640;
    s.k = 1;
    s.scene = "play";
    s.score = 4;
    s.settings.countDiamonds = 3;
    s.settings.highScore = 12;
    s.settings.enabledSounds = false;
    s.settings.currentSkin = "hero2";
    // The time is written with three decimals, so 0.12349 comes out as 0.123.
    s.wallSeconds = 0.12349;
    EXPECT_EQ(zelvor::host::summaryLine(s),
              "{\"frames\":150,\"design\":{\"w\":1136,\"h\":640},\"k\":1,\"scene\":\"play\","
              "\"score\":4,\"settings\":{\"countDiamonds\":3,\"highScore\":12,"
              "\"enabledSounds\":false,\"currentSkin\":\"hero2\",\"gameSpeed\":100,"
              "\"assistHighScore\":0},\"wallSeconds\":0.123,"
              "\"timing\":{\"stepUsMean\":0.000,\"stepUsP99\":0.000,\"drawMsMedian\":null,"
              "\"drawMsP99\":null,\"drawCallsMax\":null,\"autopilotUsMean\":null}}");
    // The same summary is changed and written again. Figures that were null take the fixed three
    // decimals once set, while the number of draw calls stays a whole number.
    s.timing.stepUsMean = 41.26;
    s.timing.drawMsMedian = 1.5;
    s.timing.drawCallsMax = 7;
    EXPECT_NE(zelvor::host::summaryLine(s).find("\"stepUsMean\":41.260,"), std::string::npos);
    EXPECT_NE(zelvor::host::summaryLine(s).find("\"drawMsMedian\":1.500,"), std::string::npos);
    EXPECT_NE(zelvor::host::summaryLine(s).find("\"drawCallsMax\":7,"), std::string::npos);
    s.score.reset();
    EXPECT_NE(zelvor::host::summaryLine(s).find("\"score\":null,"), std::string::npos);
}

TEST(RunnerTiming, FiguresAreMeansAndNearestRankPercentiles) {
    // Durations go in as seconds and come out as microseconds for steps and milliseconds for
    // draws. The steps are added from slowest to fastest, so a percentile that forgot to sort
    // would give the wrong rank.
    zelvor::host::FrameTimer timer;
    // 1 .. 200 microseconds: mean 100.5, the 99th percentile is rank 198.
    for (int i = 200; i >= 1; --i)
        timer.addStep(i * 1e-6);
    // Draw times 1 .. 5 ms (timed), and a lone untimed frame with the most calls.
    for (int ms : {5, 1, 4, 2, 3})
        timer.addDraw(ms * 1e-3, 3, true);
    // At 500 ms this draw would become the 99th percentile if it were timed. Its nine calls still
    // count, which is why drawCallsMax is 9 and not 3.
    timer.addDraw(0.5, 9, false);
    const zelvor::host::TimingSummary t = timer.summary();
    EXPECT_NEAR(t.stepUsMean, 100.5, 1e-6);
    EXPECT_NEAR(t.stepUsP99, 198, 1e-6);
    ASSERT_TRUE(t.drawMsMedian && t.drawMsP99);
    // By nearest rank, half of five draws is 2.5, rounded up to rank 3, and 99 percent is 4.95,
    // rounded up to rank 5, giving 3 ms and 5 ms.
    EXPECT_NEAR(*t.drawMsMedian, 3, 1e-9);
    EXPECT_NEAR(*t.drawMsP99, 5, 1e-9);
    EXPECT_EQ(t.drawCallsMax, 9);
    EXPECT_FALSE(t.autopilotUsMean);

    // A run that knows its length keeps only its slowest steps, for the same figures.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> seconds(1e-6, 1e-4);
    // The lengths sit around 100 because the number of slow steps to keep changes there. Counted
    // from the slowest, the 99th percentile is the first of 99 steps, but the second of 100 or
    // 101.
    for (long frames : {1L, 99L, 100L, 101L, 1000L, 20000L}) {
        // A run may stop before the length it announced, so the bounded timer is also tried with a
        // little over half of the steps and with one too few.
        for (long ran : {frames, frames / 2 + 1, frames - 1}) {
            // This skips the case of one announced frame with none run, where there is nothing to
            // measure.
            if (ran < 1)
                continue;
            zelvor::host::FrameTimer all, bounded(frames);
            for (long i = 0; i < ran; ++i) {
                // One step in seven is exactly 5e-5, so equal values can meet at the edge of what
                // the bounded timer keeps.
                const double s = i % 7 == 3 ? 5e-5 : seconds(rng);  // with ties
                all.addStep(s);
                bounded.addStep(s);
                all.addAutopilot(s * 2);
                bounded.addAutopilot(s * 2);
            }
            const zelvor::host::TimingSummary a = all.summary(), b = bounded.summary();
            // The figures are compared exactly, with no tolerance: both timers get the same
            // numbers in the same order, so even the last bit of the mean has to agree.
            EXPECT_EQ(a.stepUsMean, b.stepUsMean) << frames << " " << ran;
            EXPECT_EQ(a.stepUsP99, b.stepUsP99) << frames << " " << ran;
            EXPECT_EQ(a.autopilotUsMean, b.autopilotUsMean) << frames << " " << ran;
        }
    }

    // This is what a run with just a final screenshot looks like: its one draw is untimed, so the
    // median must be empty and not 200 ms, while its draw calls are still reported.
    zelvor::host::FrameTimer screenshotOnly;
    screenshotOnly.addStep(1e-5);
    screenshotOnly.addDraw(0.2, 4, false);
    const zelvor::host::TimingSummary s = screenshotOnly.summary();
    EXPECT_FALSE(s.drawMsMedian) << "one frame that also uploads textures is no draw time";
    EXPECT_EQ(s.drawCallsMax, 4);
}

}  // namespace
