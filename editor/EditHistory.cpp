/*
 * Keeps undo and redo as whole block snapshots and converts a snapshot to and from dictionary
 * records. Undo and redo pass snapshots through current_, which sits between the two stacks.
 */
#include "editor/EditHistory.h"

namespace zelvor {

namespace {
// Both conversions index this by field position, so its order is the field order of an Element.
constexpr const char* kKeys[5] = {"name", "x1", "y1", "x2", "y2"};
}

engine::Array* BlockSnapshot::toRecords() const {
    engine::Array* records = engine::Array::create();
    for (const Element& e : elements) {
        engine::Dictionary* record = engine::Dictionary::create();
        for (size_t i = 0; i < e.size(); ++i)
            record->setString(e[i], kKeys[i]);
        records->addObject(record);
    }
    return records;
}

BlockSnapshot BlockSnapshot::fromRecords(const std::string& name, const engine::Array* records) {
    BlockSnapshot s;
    s.name = name;
    if (!records)
        return s;
    for (const auto& item : *records) {
        auto* dict = dynamic_cast<engine::Dictionary*>(item.get());
        if (!dict)
            continue;
        Element e;
        for (size_t i = 0; i < e.size(); ++i)
            if (engine::String* value = dict->stringForKey(kKeys[i]))
                e[i] = value->getString();
        s.elements.push_back(e);
    }
    return s;
}

void EditHistory::reset(const BlockSnapshot& start) {
    undo_.clear();
    redo_.clear();
    current_ = start;
    saved_ = start;
    merging_ = false;
}

bool EditHistory::record(const BlockSnapshot& now, bool merge) {
    // A hero-only change is stored without adding a step or clearing redo.
    if (now.sameBlock(current_)) {
        current_.hasHero = now.hasHero;
        return false;
    }
    // Consecutive merging records share one step: from S, merging A, B and C pushes only S, so one
    // undo returns to S.
    if (!(merge && merging_)) {
        undo_.push_back(current_);
        if (undo_.size() > kMaxSteps)
            undo_.pop_front();
    }
    merging_ = merge;
    redo_.clear();
    current_ = now;
    return true;
}

const BlockSnapshot* EditHistory::undo() {
    if (undo_.empty())
        return nullptr;
    // Ends the merge, so the next record pushes its own step.
    merging_ = false;
    redo_.push_back(current_);
    current_ = undo_.back();
    undo_.pop_back();
    // Points at current_ itself, so the next record, undo, redo or reset can change what the
    // caller sees.
    return &current_;
}

const BlockSnapshot* EditHistory::redo() {
    if (redo_.empty())
        return nullptr;
    merging_ = false;
    undo_.push_back(current_);
    current_ = redo_.back();
    redo_.pop_back();
    return &current_;
}

EditorSession* EditorSession::create() {
    return engine::createAutoreleased<EditorSession>();
}

}  // namespace zelvor
