// Blocks shared by file and online: a block exported as a block library
// holding only it, such a file imported into the library (picked or dropped
// on the window), and blocks sent to the server and fetched from it by code.
// Part of InterfaceLayer.
#include <algorithm>
#include <string>
#include <utility>

#include "editor/InterfaceLayer.h"
#include "editor/LevelOpenLayer.h"
#include "engine/data/AtomicFile.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "engine/data/XmlText.h"
#include "engine/director/Director.h"
#include "game/GameManager.h"
#include "online/OnlineClient.h"
#include "online/SharedBlocks.h"
#include "ui/NameLayer.h"

namespace zelvor {

namespace {

const engine::Color3B kErrorText(255, 120, 110);

// The file's name for a message: its last part, as the name box would show it.
std::string shownPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return engine::utf8Prefix(last, InterfaceLayer::kNameMaxLength);
}

// Why a block file read from elsewhere is not one good block; "" when it is.
std::string blockFileProblem(const engine::Dictionary* file, bool parsed) {
    // Each test clears the way for the next: file is not touched unless it parsed, and the limits
    // come last. An empty answer is what lets importBlockText() cast the block and read its name
    // without further checks.
    if (!parsed)
        return "not a readable block file";
    const engine::Array* blocks = file->arrayForKey("blocks");
    if (!blocks)
        return "no \"blocks\" array in it";
    if (blocks->count() != 1)
        return "it holds " + std::to_string(blocks->count()) + " blocks, not one";
    auto* block = dynamic_cast<const engine::Dictionary*>(blocks->getObjectAtIndex(0));
    if (!block)
        return "its block is not a dictionary";
    if (!block->stringForKey("name"))
        return "its block has no name";
    if (!block->arrayForKey("elements"))
        return "its block has no elements";
    if (!block->stringForKey("downType") || !block->stringForKey("upType"))
        return "its block has no border types";
    std::string why;
    if (!GameManager::isLibraryWithinLimits(file, why))
        return why;
    return "";
}

}  // namespace

namespace {

// A block library holding only the library block `name`; null when there is none.
engine::Dictionary* blockFileOf(const std::string& name) {
    // The record goes in with all its keys, unlike in shareBlockRecord(), which picks four.
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(GameManager::shared()->getDataDict(), "blocks", name);
    if (!block)
        return nullptr;
    engine::Dictionary* file = engine::Dictionary::create();
    engine::Array* blocks = engine::Array::create();
    blocks->addObject(block);
    file->setObject(blocks, "blocks");
    return file;
}

}  // namespace

// Returns "" on success and otherwise a message for the user, as offerLibraryBlock() does.
std::string InterfaceLayer::exportLibraryBlock(const std::string& name, const std::string& path) {
    engine::Dictionary* file = blockFileOf(name);
    if (!file)
        return "no block called \"" + engine::utf8Prefix(name, kNameMaxLength) + "\"";
    engine::WriteFailure why = engine::WriteFailure::None;
    if (!engine::writePlistFile(file, path, &why, kBlockFileLimit))
        return shownPath(path) + ": could not write it";
    return "";
}

std::string InterfaceLayer::blockFileName(const std::string& name) {
    std::string file = engine::utf8Prefix(name, kNameMaxLength);
    // A slash in the name would read as a folder in a path: "a/b" becomes "a-b" plus the suffix.
    std::replace(file.begin(), file.end(), '/', '-');
    return file + kBlockFileSuffix;
}

std::string InterfaceLayer::offerLibraryBlock(const std::string& name) {
    engine::Dictionary* file = blockFileOf(name);
    if (!file)
        return "no block called \"" + engine::utf8Prefix(name, kNameMaxLength) + "\"";
    // The text is built in memory and measured first, so the host is not asked to take a file that
    // importing would refuse for its size.
    const std::string text = engine::writePlistString(file);
    if (text.size() > kBlockFileLimit)
        return "the block is too large for a block file";
    if (!engine::Director::getInstance()->getHostBridge()->offerFile(blockFileName(name), text))
        return "the browser took no download";
    return "";
}

bool InterfaceLayer::importBlockFile(const std::string& path) {
    std::string bytes;
    // The limit is given to the read itself, so an oversized file fails here, before any parsing.
    const engine::ReadResult read = engine::readRegularFile(path, bytes, kBlockFileLimit);
    if (read != engine::ReadResult::Ok) {
        showNotice(
            shownPath(path) + ": " +
                (read == engine::ReadResult::Missing ? std::string("no such file")
                                                     : engine::describe(read, kBlockFileLimit)),
            kErrorText);
        return false;
    }
    return importBlockText(std::move(bytes), shownPath(path), nullptr);
}

void InterfaceLayer::fileDropped(const std::string& path) {
    // The result can be ignored, as importBlockFile() has already told the user how it went.
    importBlockFile(path);
}

// Common end of file imports and fetched codes: parse, check, find room and a free name, then add.
// What can turn the block down is tested before the library gets it. False can also come from
// libraryChanged(): the block is then in the library in memory, but writing it failed. origin,
// when given, holds the share code and the player, who may be empty.
bool InterfaceLayer::importBlockText(std::string bytes, const std::string& shown,
                                     const std::pair<std::string, std::string>* origin) {
    bool parsed = false;
    // The block used below belongs to this tree, so the tree is held until the library has taken
    // the block.
    engine::RefPtr<engine::Dictionary> file(engine::readPlistString(std::move(bytes), &parsed));
    if (const std::string problem = blockFileProblem(file.get(), parsed); !problem.empty()) {
        showNotice(shown + ": " + problem, kErrorText);
        return false;
    }
    auto* block =
        static_cast<engine::Dictionary*>(file->arrayForKey("blocks")->getObjectAtIndex(0));
    GameManager* gm = GameManager::shared();
    // A first import may find no library at all, so the dictionary and its array are made as
    // needed.
    if (!gm->getDataDict())
        gm->setDataDict(engine::Dictionary::create());
    engine::Array* blocks = GameManager::getObjectForType(gm->getDataDict(), "blocks");
    if (!blocks) {
        blocks = engine::Array::create();
        gm->getDataDict()->setObject(blocks, "blocks");
    }
    if (blocks->count() >= GameManager::kMaxLibraryBlocks) {
        showNotice("The library already holds " + std::to_string(blocks->count()) + " blocks",
                   kErrorText);
        return false;
    }
    // Its own name where it is free, else the first free "name (N)".
    std::string base = engine::utf8Prefix(block->stringForKey("name")->getString(), kNameMaxLength);
    if (base.empty())
        base = "imported";
    std::string name = base;
    // With "Jump" and "Jump (2)" taken, n runs to 3 and the block becomes "Jump (3)". The base is
    // cut by the suffix's length, 4 for " (2)", so that the whole name stays within kNameMaxLength
    // and keeps its number.
    for (int n = 2; GameManager::getObjectForTypeAndName(gm->getDataDict(), "blocks", name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = engine::utf8Prefix(base, kNameMaxLength - suffix.size()) + suffix;
    }
    block->setString(name, "name");
    // Where it came from is the library's own mark, never what a file says.
    block->removeObjectForKey(kSharedCodeKey);
    block->removeObjectForKey(kSharedByKey);
    if (origin) {
        block->setString(origin->first, kSharedCodeKey);
        if (!origin->second.empty())
            block->setString(origin->second, kSharedByKey);
    }
    blocks->addObject(block);
    // Undo finds the block by its final name, so the entry is made after the name is settled.
    if (session)
        session->libraryChanges.push_back({LibraryChange::Kind::Import, "", name, 0, nullptr});
    return libraryChanged((origin ? "Opened " + origin->first + " as \"" : "Imported \"") + name +
                          "\" \xe2\x80\x94 " + std::to_string(blocks->count()) + " blocks");
}

// --- online ---------------------------------------------------------------------------

SharedBlocks* InterfaceLayer::sharing() {
    // Either step can give null; the callers then return at once, so without an online client the
    // sharing commands do nothing.
    GameManager* gm = GameManager::existing();
    OnlineClient* online = gm ? gm->getOnline() : nullptr;
    return online ? &online->sharedBlocks() : nullptr;
}

bool InterfaceLayer::shareBlockRecord(engine::Dictionary* block) {
    SharedBlocks* blocks = sharing();
    if (!blocks)
        return false;
    // One share at a time: shareSeen follows a single result, and a second share would blur whose
    // answer it is.
    if (blocks->isSharing()) {
        showNotice("Still sharing the last block\xe2\x80\xa6");
        return false;
    }
    // The block as saving writes it, and nothing else of its record.
    engine::Dictionary* sent = engine::Dictionary::create();
    // Marks left by an earlier share stay out of what is sent. A key the record lacks is skipped
    // rather than sent empty.
    for (const char* key : {"name", "elements", "downType", "upType"})
        if (engine::Ref* value = block->objectForKey(key))
            sent->setObject(value, key);
    engine::Array* one = engine::Array::create();
    one->addObject(sent);
    engine::Dictionary* file = engine::Dictionary::create();
    file->setObject(one, "blocks");
    std::string text = engine::writePlistString(file);
    if (text.size() > kBlockFileLimit) {
        showNotice("The block is too large to share", kErrorText);
        return false;
    }
    // Noted before share(), so that a result which comes at once still differs from shareSeen and
    // pollSharing() reports it.
    shareSeen = blocks->shareSerial();
    blocks->share(std::move(text));
    // The share is started first; the name is then asked for on top, if the client still needs
    // one.
    if (OnlineClient* online = GameManager::shared()->getOnline(); online && online->needsName())
        NameLayer::askOver(this);
    showNotice("Sharing\xe2\x80\xa6");
    return true;
}

bool InterfaceLayer::shareCanvasBlock() {
    if (!sharing())
        return false;
    const std::string name = getNameBlock();
    if (name.empty()) {
        showNotice("Type a name first", kErrorText);
        return false;
    }
    if (!session || session->history.current().elements.empty()) {
        showNotice("Draw the block first", kErrorText);
        return false;
    }
    // As saving would write it.
    return shareBlockRecord(GameManager::shared()->blockRecord(name));
}

bool InterfaceLayer::shareLibraryBlock(const std::string& name) {
    engine::Dictionary* block =
        GameManager::getObjectForTypeAndName(GameManager::shared()->getDataDict(), "blocks", name);
    if (!block || !sharing())
        return false;
    return shareBlockRecord(block);
}

// Only starts the fetch; pollSharing() picks up the answer and imports it. Text that normalCode()
// turns into "" sends no request.
void InterfaceLayer::openSharedBlock(const std::string& typedCode) {
    SharedBlocks* blocks = sharing();
    if (!blocks)
        return;
    const std::string code = SharedBlocks::normalCode(typedCode);
    if (code.empty()) {
        showNotice("Not a block code (like K3Q7-X9PA)", kErrorText);
        return;
    }
    awaitingFetch = true;
    blocks->fetch(code);
    // If the serial is 5 here, fetchSeen becomes 4. While isFetching() holds, pollSharing() waits;
    // afterwards the serial, whether still 5 or already 6, differs from 4 and the result is shown.
    fetchSeen = blocks->fetched().serial - 1;  // a fetch answered at once is still shown
    if (blocks->isFetching())
        showNotice("Opening " + code + "\xe2\x80\xa6");
}

void InterfaceLayer::voteSharedBlock(const std::string& code, bool up) {
    SharedBlocks* blocks = sharing();
    if (!blocks)
        return;
    // The reply shows up as a new voteSerial(), which pollSharing() turns into a notice.
    blocks->vote(code, up);
    if (OnlineClient* online = GameManager::shared()->getOnline(); online && online->needsName())
        NameLayer::askOver(this);
}

// Has to be called repeatedly, as results are found by comparing serials and not through
// callbacks. Each serial is stored before its result is used, so that one result is handled once.
void InterfaceLayer::pollSharing() {
    SharedBlocks* blocks = sharing();
    if (!blocks)
        return;
    if (blocks->shareSerial() != shareSeen) {
        shareSeen = blocks->shareSerial();
        if (blocks->shareFailed()) {
            showNotice(blocks->shareLine(), kErrorText);
        } else {
            // The code goes to the clipboard without being asked for, and "(copied)" is added only
            // when the host says it worked.
            const bool copied =
                engine::Director::getInstance()->getHostBridge()->copyText(blocks->sharedCode());
            showNotice(blocks->shareLine() + (copied ? " (copied)" : ""));
        }
    }
    if (blocks->voteSerial() != voteSeen) {
        voteSeen = blocks->voteSerial();
        showNotice(blocks->voteLine());
    }
    const FetchedBlock& fetched = blocks->fetched();
    // awaitingFetch keeps a result that openSharedBlock() did not ask for from being imported. It
    // is cleared before the error test, so a failed fetch is reported once too.
    if (awaitingFetch && !blocks->isFetching() && fetched.serial != fetchSeen) {
        fetchSeen = fetched.serial;
        awaitingFetch = false;
        if (!fetched.error.empty()) {
            showNotice(fetched.code.empty() ? fetched.error : fetched.code + ": " + fetched.error,
                       kErrorText);
            return;
        }
        const std::pair<std::string, std::string> origin(fetched.code, fetched.player);
        // The picker turns to the library only when the block was both added and written;
        // otherwise it stays where it is, under the error notice.
        if (importBlockText(fetched.file, fetched.code, &origin))
            if (LevelOpenLayer* picker = getPicker())
                picker->showView(LevelOpenLayer::View::Library);
    }
}

}  // namespace zelvor
