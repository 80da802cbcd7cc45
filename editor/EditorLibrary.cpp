// The library changes the picker asks for: renaming and deleting blocks, and
// undoing them. Each writes the library at once, as saving a block does.
// Part of InterfaceLayer.
#include <algorithm>
#include <string>

#include "editor/InterfaceLayer.h"
#include "editor/LevelOpenLayer.h"
#include "engine/data/Value.h"
#include "engine/data/XmlText.h"
#include "game/GameManager.h"

namespace zelvor {

namespace {

const engine::Color3B kErrorText(255, 120, 110);

// The size test works because utf8Prefix() only cuts: the ellipsis appears just when something was
// left out.
std::string quoted(const std::string& name) {
    std::string shown = engine::utf8Prefix(name, InterfaceLayer::kNameMaxLength);
    if (shown.size() < name.size())
        shown += "\xe2\x80\xa6";
    return "\"" + shown + "\"";
}

engine::Array* libraryBlocks() {
    return GameManager::getObjectForType(GameManager::shared()->getDataDict(), "blocks");
}

}  // namespace

// Looks through the children at each call instead of keeping a pointer, so a picker that is not
// open gives null.
LevelOpenLayer* InterfaceLayer::getPicker() const {
    for (engine::Node* child : getChildren())
        if (auto* picker = dynamic_cast<LevelOpenLayer*>(child))
            return picker;
    return nullptr;
}

// Last step of each library edit, once the data and the undo list are up to date. The picker is
// refreshed before the write, so it shows the edit even when writing fails; false then means the
// change is in memory but not on disk.
bool InterfaceLayer::libraryChanged(const std::string& notice) {
    if (LevelOpenLayer* picker = getPicker())
        picker->refresh();
    ++saves;  // what Verify said of the library may no longer hold
    if (!GameManager::shared()->saveDataDict()) {
        showNotice("Could not write the block library", kErrorText);
        return false;
    }
    showNotice(notice);
    return true;
}

// Blocks are found by name, so an empty name and one in use are turned down before anything
// changes. The test runs on the cut name: two long names that differ only past kNameMaxLength
// count as the same.
bool InterfaceLayer::renameLibraryBlock(const std::string& from, const std::string& to) {
    const std::string name = engine::utf8Prefix(to, kNameMaxLength);
    GameManager* gm = GameManager::shared();
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", from);
    if (!block)
        return false;
    if (name.empty()) {
        showNotice("A block needs a name", kErrorText);
        return false;
    }
    if (GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", name)) {
        showNotice("There is a block called " + quoted(name) + " already", kErrorText);
        return false;
    }
    block->setString(name, "name");
    // The block on the canvas keeps up with its new name.
    if (session && getNameBlock() == from) {
        // The dirty state has to be read before record() adds the new name as a step. A canvas
        // that was saved is then marked saved again, since a rename alone leaves nothing on it to
        // save.
        const bool wasSaved = !session->history.isDirty();
        setNameBlock(name);
        session->history.record(snapshot());
        if (wasSaved)
            session->history.markSaved();
        afterChange();
    }
    if (session)
        session->libraryChanges.push_back({LibraryChange::Kind::Rename, from, name, 0, nullptr});
    return libraryChanged("Renamed " + quoted(from) + " to " + quoted(name));
}

void InterfaceLayer::askDeleteLibraryBlock(const std::string& name) {
    // The answer may come after this layer is gone, so the callback holds it weakly and has its
    // own copy of the name.
    engine::WeakPtr<InterfaceLayer> self(this);
    ask("Delete " + quoted(name) + " from the library? Y/N", [self, name](bool yes) {
        if (InterfaceLayer* layer = self.get(); layer && yes)
            layer->deleteLibraryBlock(name);
    });
}

bool InterfaceLayer::deleteLibraryBlock(const std::string& name) {
    engine::Array* blocks = libraryBlocks();
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(GameManager::shared()->getDataDict(), "blocks", name);
    if (!blocks || !block)
        return false;
    // Taken before the array lets go of the block, so that the block lives on in the undo entry.
    // The index is read before the removal too, as it is the place to put the block back.
    engine::RefPtr<engine::Dictionary> kept(block);
    const long index = blocks->indexOfObject(block);
    blocks->removeObjectAtIndex(static_cast<size_t>(index));
    if (session)
        session->libraryChanges.push_back(
            {LibraryChange::Kind::Delete, name, "", static_cast<size_t>(index), kept});
    return libraryChanged("Deleted " + quoted(name) + " (Undo in the picker brings it back)");
}

bool InterfaceLayer::undoLibraryChange() {
    if (!session || session->libraryChanges.empty()) {
        showNotice("No change of the library to undo");
        return false;
    }
    // Copied, because pop_back() destroys the entry. The pop comes before the checks, so a change
    // that no longer fits the library is dropped and the next call goes on to the one before it.
    const LibraryChange change = session->libraryChanges.back();
    session->libraryChanges.pop_back();
    GameManager* gm = GameManager::shared();
    if (change.kind == LibraryChange::Kind::Rename) {
        engine::Dictionary* block =
            GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", change.to);
        if (!block ||
            GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", change.from))
            return false;
        block->setString(change.from, "name");
        if (getNameBlock() == change.to) {
            const bool wasSaved = !session->history.isDirty();
            setNameBlock(change.from);
            session->history.record(snapshot());
            if (wasSaved)
                session->history.markSaved();
            afterChange();
        }
        return libraryChanged("Named " + quoted(change.from) + " again");
    }
    if (change.kind == LibraryChange::Kind::Import) {
        engine::Array* blocks = libraryBlocks();
        engine::Dictionary* block =
            GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", change.to);
        if (!blocks || !block)
            return false;
        blocks->removeObject(block);
        return libraryChanged("Took \"" + change.to + "\" out again");
    }
    engine::Array* blocks = libraryBlocks();
    if (!blocks || !change.block ||
        GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", change.from))
        return false;
    // The library may have become shorter since the delete: with a stored index of 7 and 5 blocks
    // now, the block goes in at 5, the end.
    blocks->insertObject(change.block.get(), std::min(change.index, blocks->count()));
    return libraryChanged("Put " + quoted(change.from) + " back");
}

}  // namespace zelvor
