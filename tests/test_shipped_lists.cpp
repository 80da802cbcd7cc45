// The two property lists the game ships: the block library is the block
// table saved through the editor's own save (nobody edits one without the
// other), and it holds what a run needs: enough blocks, every kind, every
// pairing of border types often enough that the level turns both ways,
// heights from half a screen to two. The skin list starts the player with
// hero1, sells the others dearer and dearer and fills the shop's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/data/Plist.h"
#include "game/GameManager.h"
#include "tools/blocks/BlockTable.h"
#include "tools/validate/HeadlessGame.h"

namespace {

const std::string kLibrary =
    std::string(ZELVOR_SOURCE_DIR) + "/resources/plists/zelvor_levelDict.plist";
const std::string kSkins = std::string(ZELVOR_SOURCE_DIR) + "/resources/plists/zelvor_skins.plist";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string text(const engine::Dictionary* d, const std::string& key) {
    const engine::String* s = d ? d->stringForKey(key) : nullptr;
    return s ? s->getString() : std::string();
}

class ShippedLists : public ::testing::Test {
  protected:
    void SetUp() override {
        game_ = std::make_unique<zelvor::HeadlessGame>(ZELVOR_TEST_RESOURCES, 960, 640);
        ASSERT_TRUE(game_->ok()) << game_->error();
    }
    void TearDown() override { game_.reset(); }

    engine::Dictionary* read(const std::string& path) {
        bool ok = false;
        engine::Dictionary* d = engine::readPlistFile(path, &ok);
        EXPECT_TRUE(ok) << path;
        return d;
    }

    std::unique_ptr<zelvor::HeadlessGame> game_;
};

TEST_F(ShippedLists, TheLibraryIsTheBlockTableAsTheEditorSavesIt) {
    std::vector<zelvor::TableBlock> table;
    std::string error;
    ASSERT_TRUE(zelvor::readBlockTable(ZELVOR_BLOCK_TABLE, table, error)) << error;
    zelvor::GameManager::shared();
    engine::Dictionary* saved = zelvor::libraryFromTable(table);
    EXPECT_EQ(engine::writePlistString(saved), readText(kLibrary))
        << "resources/plists/zelvor_levelDict.plist is stale: "
           "cmake --build build --target zelvor_block_library";
}

TEST_F(ShippedLists, TheLibraryHasWhatARunNeeds) {
    engine::Array* blocks = read(kLibrary)->arrayForKey("blocks");
    ASSERT_NE(blocks, nullptr);
    EXPECT_GE(blocks->count(), 40u);

    std::set<std::string> names, kinds;
    std::map<std::string, int> ends;
    for (const auto& item : *blocks) {
        auto* block = dynamic_cast<engine::Dictionary*>(item.get());
        ASSERT_NE(block, nullptr);
        const std::string name = text(block, "name");
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << "a second block of that name";
        const std::string down = text(block, "downType");
        const std::string up = text(block, "upType");
        // Only wall-leaning ends hand the hero over from one block to the next.
        EXPECT_TRUE(down == "left" || down == "right") << down;
        EXPECT_TRUE(up == "left" || up == "right") << up;
        ++ends[down + "/" + up];

        int height = 0;
        engine::Array* elements = block->arrayForKey("elements");
        ASSERT_NE(elements, nullptr);
        for (const auto& e : *elements) {
            auto* element = dynamic_cast<engine::Dictionary*>(e.get());
            ASSERT_NE(element, nullptr);
            kinds.insert(text(element, "name"));
            for (const char* key : {"x1", "x2"}) {
                const int x = element->stringForKey(key)->intValue();
                EXPECT_TRUE(x >= 0 && x <= 960) << key << " " << x;
            }
            if (text(element, "name") == "rect") {
                height = std::max({height, element->stringForKey("y1")->intValue(),
                                   element->stringForKey("y2")->intValue()});
            }
        }
        EXPECT_GE(height, 300);
        EXPECT_LE(height, 1200);
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"line", "rect", "triangle", "jump", "teleport", "rect2",
                                            "lineWall", "diamond"}));
    for (const char* pair : {"left/left", "left/right", "right/left", "right/right"}) {
        EXPECT_GE(ends[pair], 8) << pair << ": too few blocks hand over this way";
    }
    EXPECT_EQ(ends.size(), 4u);
}

TEST_F(ShippedLists, TheSkinListSellsDearerAndDearer) {
    engine::Array* skins = read(kSkins)->arrayForKey("skins");
    ASSERT_NE(skins, nullptr);
    EXPECT_GE(skins->count(), 15u);
    // The shop lays out rows of five and centres the grid on its last row.
    EXPECT_EQ(skins->count() % 5, 0u) << "a short last row pulls the shop's grid off centre";
    std::set<std::string> names;
    int circles = 0;
    int lastPrice = -1;
    for (size_t i = 0; i < skins->count(); ++i) {
        auto* skin = dynamic_cast<engine::Dictionary*>(skins->getObjectAtIndex(i));
        ASSERT_NE(skin, nullptr);
        const std::string name = text(skin, "name");
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_FALSE(text(skin, "filename").empty());
        const int price = skin->stringForKey("price")->intValue();
        if (i == 0) {
            EXPECT_EQ(name, "hero1");
            EXPECT_EQ(price, 0);
            EXPECT_EQ(text(skin, "isOpen"), "true");
        } else {
            EXPECT_GT(price, lastPrice) << "in shop order, each dearer than the one before";
            EXPECT_NE(text(skin, "isOpen"), "true");
        }
        lastPrice = price;
        circles += text(skin, "type") == "circle" ? 1 : 0;
    }
    EXPECT_GE(circles, 2);
}

}  // namespace
