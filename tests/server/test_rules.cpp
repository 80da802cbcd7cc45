// The server's small rules: names, the daily seed, block codes, text checks.

#include <gtest/gtest.h>

#include "engine/core/AutoreleasePool.h"
#include "engine/data/Value.h"
#include "server/Rules.h"

namespace {

using namespace zelvor::server;

TEST(ServerRules, NamesAreTrimmedAndKeptToTheirCharacters) {
    EXPECT_EQ(cleanName("  Ann "), "Ann");
    EXPECT_EQ(cleanName("a-b_c 9"), "a-b_c 9");
    EXPECT_EQ(cleanName(std::string(20, 'x')), std::string(20, 'x'));
    // Spaces alone trim down to nothing, and an empty name is refused. Twenty characters passed
    // above; the longer row of x's does not.
    for (const char* bad : {"", "   ", "tab\there", "é", "a;b", "<b>", "xxxxxxxxxxxxxxxxxxxxx"})
        EXPECT_FALSE(cleanName(bad)) << bad;
}

TEST(ServerRules, TheDailySeedIsTheDocumentedFunctionOfTheDate) {
    // FNV-1a of "zelvor daily 2027-01-04", worked out by hand once.
    uint32_t h = 2166136261u;
    // The XOR comes before the multiplication, and the product wraps at 32 bits. The cast keeps a
    // negative char from being sign-extended.
    for (char c : std::string("zelvor daily 2027-01-04")) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    const auto day = parseDate("2027-01-04");
    ASSERT_TRUE(day);
    EXPECT_EQ(dailySeed(*day), h);
    EXPECT_EQ(dailySeed(2027, 1, 4), h);
    EXPECT_NE(dailySeed(*day + 1), h);
    EXPECT_EQ(dateText(*day + 1), "2027-01-05");
    // Days are plain consecutive numbers, so four days before 4 January lands in the previous
    // year.
    EXPECT_EQ(dateText(*day - 4), "2026-12-31");
    // 2000 is a leap year although it is a century, being divisible by 400.
    EXPECT_EQ(*parseDate("2000-03-01") - 1, *parseDate("2000-02-29"));
    for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-04", "20270104", "abcd-ef-gh"})
        EXPECT_FALSE(parseDate(bad)) << bad;
    EXPECT_TRUE(parseDate("2028-02-29"));
}

engine::Array* elements(const std::vector<std::vector<std::pair<std::string, std::string>>>& all) {
    engine::Array* array = engine::Array::create();
    for (const auto& fields : all) {
        engine::Dictionary* d = engine::Dictionary::create();
        // setString takes the value first and the key second.
        for (const auto& [k, v] : fields)
            d->setString(v, k);
        array->addObject(d);
    }
    return array;
}

TEST(ServerRules, ABlockCodeComesFromItsElementsAlone) {
    engine::AutoreleasePool pool;
    const auto line = [](const char* y) {
        return std::vector<std::pair<std::string, std::string>>{
            {"name", "line"}, {"x1", "0"}, {"x2", "960"}, {"y1", y}, {"y2", y}};
    };
    const std::string code = blockCode(*elements({line("200"), line("300")}));
    // Four characters, a dash and four more make nine.
    ASSERT_EQ(code.size(), 9u);
    EXPECT_EQ(code[4], '-');
    EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos);
    EXPECT_EQ(blockCode(*elements({line("200.0"), line("300")})), code);  // the same numbers
    EXPECT_NE(blockCode(*elements({line("300"), line("200")})), code);    // another order
    EXPECT_NE(blockCode(*elements({line("200"), line("301")})), code);
}

TEST(ServerRules, OnlyUtf8WithoutNulIsKeptAsText) {
    EXPECT_TRUE(isStorableText("plain # text\n"));
    EXPECT_TRUE(isStorableText("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    // In order: a NUL (the explicit length 3 keeps it in the string), a byte UTF-8 never uses, a
    // lead byte without its continuation, an overlong slash, a surrogate, and a code point above
    // U+10FFFF.
    for (const std::string& bad :
         {std::string("a\0b", 3), std::string("\xff"), std::string("\xc3"), std::string("\xc0\xaf"),
          std::string("\xed\xa0\x80"), std::string("\xf4\x90\x80\x80")})
        EXPECT_FALSE(isStorableText(bad));
}

TEST(ServerRules, TokensAreRandomAndOnlyTheirHashIsKept) {
    const std::string a = randomHex(32), b = randomHex(32);
    // Each of the 32 bytes becomes two hex digits.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    // The hash must be repeatable, or a token presented later could not be matched with the stored
    // one.
    EXPECT_EQ(tokenHash(a), tokenHash(a));
    EXPECT_NE(tokenHash(a), a);
    EXPECT_NE(tokenHash(a), tokenHash(b));
}

}  // namespace
