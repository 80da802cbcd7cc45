#pragma once
// The editor's undo and redo: the block as its saved record (the name and the
// element records saving writes) after every change, the steps before and
// after the current one, and which of them was last saved.

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/RefPtr.h"
#include "engine/data/Value.h"

namespace zelvor {

struct BlockSnapshot {
    // One element as saving writes it: kind name, then x1, y1, x2, y2.
    using Element = std::array<std::string, 5>;
    std::string name;
    std::vector<Element> elements;
    // Whether a hero stood on the canvas; restored, but not part of the block.
    bool hasHero = false;

    bool sameBlock(const BlockSnapshot& other) const {
        return name == other.name && elements == other.elements;
    }
    bool empty() const { return name.empty() && elements.empty(); }
    // The element records (an array of dictionaries with "name", "x1" ...).
    engine::Array* toRecords() const;
    // From element records; entries that are not dictionaries are skipped,
    // missing keys read as empty text.
    static BlockSnapshot fromRecords(const std::string& name, const engine::Array* records);
};

class EditHistory {
  public:
    static constexpr size_t kMaxSteps = 500;

    // Starts afresh at `start`, which counts as saved.
    void reset(const BlockSnapshot& start);
    // The block after something that may have changed it. True when it did:
    // the step before is kept for undo and the redo steps are dropped. With
    // `merge`, a change that follows another merged one joins it (typing).
    bool record(const BlockSnapshot& now, bool merge = false);
    // Ends a run of merged changes (the name box lost its focus).
    void endMerge() { merging_ = false; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The block to show after the step; null when there is none.
    const BlockSnapshot* undo();
    const BlockSnapshot* redo();

    const BlockSnapshot& current() const { return current_; }
    // The current block is what the library now holds.
    void markSaved() { saved_ = current_; }
    const BlockSnapshot& saved() const { return saved_; }
    bool isDirty() const { return !current_.sameBlock(saved_); }
    size_t undoSteps() const { return undo_.size(); }
    size_t redoSteps() const { return redo_.size(); }

  private:
    std::deque<BlockSnapshot> undo_;
    std::deque<BlockSnapshot> redo_;
    BlockSnapshot current_;
    BlockSnapshot saved_;
    bool merging_ = false;
};

// A change the picker made to the library, kept so that it can be undone.
struct LibraryChange {
    enum class Kind { Rename, Delete, Import } kind = Kind::Rename;
    std::string from, to;                      // a rename
    size_t index = 0;                          // a deletion: where the block stood
    engine::RefPtr<engine::Dictionary> block;  // and what it was
};

// What outlives the editor's scene while a run started from it plays: the
// history (with the current block) and that the run came from the editor.
class EditorSession : public engine::Ref {
  public:
    static EditorSession* create();
    bool init() { return true; }
    EditHistory history;
    // Copied elements (their records), pasted into this block or another.
    engine::RefPtr<engine::Array> clipboard;
    // The grid step chosen (at k = 1) and whether the grid is drawn.
    int gridUnits = 20;
    bool gridShown = true;
    // The picker's renames and deletions, latest last.
    std::vector<LibraryChange> libraryChanges;
    // Set while the editor is built again for a new window shape (a phone
    // turned): what the next editor puts back around the block.
    struct Relaid {
        bool kept = false;
        int mode = 0;
        float zoom = 1;
        engine::Vec2 middle;           // the canvas point in the middle of the view
        std::vector<size_t> selected;  // in the element list's order
    };
    Relaid relaid;
};

}  // namespace zelvor
