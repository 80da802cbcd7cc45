#pragma once
// The picker's Community list: a page of the blocks players shared, newest
// or best liked first, each row with its name, height, fewest taps and
// votes, and buttons to vote it up or down. A tap on a row opens that block
// (into the library, as one's own); Prev and Next turn pages. It asks the
// server when it is shown and reads the answers every frame.

#include <functional>
#include <string>

#include "engine/core/RefPtr.h"
#include "engine/scene/Label.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Node.h"
#include "online/SharedBlocks.h"

namespace zelvor {

class CommunityList : public engine::Node {
  public:
    // On a phone: rows and buttons at least `finger` high, text at least
    // `text` points. Zero leaves the list as on a desktop.
    struct Readable {
        float finger;
        float text;
    };
    // Null when it cannot be made.
    static CommunityList* create(const engine::Size& size, Readable readable = {0, 0});
    bool initWithSize(const engine::Size& size, Readable readable = {0, 0});
    void update(float dt) override;

    // Shows the page at `offset` of that list, asking the server for it.
    void show(SharedBlocks::Sort sort, int offset = 0);
    SharedBlocks::Sort getSort() const { return sort; }

    // What a tap on a row and its vote buttons do (the picker's toolbar).
    std::function<void(const std::string& code)> onOpen;
    std::function<void(const std::string& code, bool up)> onVote;

    // The rows as shown, by name: "row CODE" (the open button), "up CODE", "down CODE".
    engine::Menu* getRows() const { return rows.get(); }
    engine::Label* getStatus() const { return status.get(); }

    static constexpr float kRowHeight = 38;
    static constexpr float kBottomRows = 56;
    float getRowHeight() const { return rowHeight; }

  private:
    void rebuild();
    void turnPage(int by);

    engine::Size size;
    float rowHeight = kRowHeight;
    float bottomRows = kBottomRows;
    float buttonHeight = 22;
    float voteWidth = 34;
    float textSize = 13;
    float detailSize = 11;
    SharedBlocks::Sort sort = SharedBlocks::Sort::Newest;
    int wanted = 0;  // the offset asked for
    int shownSerial = -1;
    engine::WeakPtr<engine::Menu> rows;
    engine::WeakPtr<engine::Menu> pager;
    engine::WeakPtr<engine::Label> status;
};

}  // namespace zelvor
