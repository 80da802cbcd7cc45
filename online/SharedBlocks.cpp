/*
 * Turns each share, vote, list or fetch into an HTTP request and folds its answer, from a
 * callback, into members that can be polled. Shares and votes need a player: without one they are
 * parked, ensurePlayer() is called, and tick() later sends them or drops them with the
 * registration error. Lists and fetches go out at once. Codes pass through normalCode both when
 * asked for and when read from an answer, so plain string comparison finds a block's rows. The
 * callbacks capture this, so the object must outlive any answer still to be delivered.
 */
#include "online/SharedBlocks.h"

#include <algorithm>

#include "engine/data/Json.h"
#include "online/OnlineClient.h"

namespace zelvor {

namespace {

// A field that names something (a code, a player id), or nothing.
std::string plainField(const engine::JsonValue& v, const std::string& key) {
    const std::string text = v.stringOr(key, "");
    // Text that plainId refuses reads the same as a missing field, so callers only test for empty.
    return plainId(text) ? text : std::string();
}

long long count(const engine::JsonValue& v, const std::string& key) {
    const auto n = v.integer(key);
    // A missing count reads as 0, a negative one is raised to 0 and a huge one is cut to 10^12.
    return n ? std::clamp<long long>(*n, 0, 1'000'000'000'000LL) : 0;
}

bool readBlock(const engine::JsonValue& v, SharedBlock& b) {
    if (!v.isObject())
        return false;
    // The code is the one field a block cannot do without, since fetching and voting go by it.
    // Everything else has a fallback.
    b.code = SharedBlocks::normalCode(plainField(v, "code"));
    if (b.code.empty())
        return false;
    b.name = shortLine(v.stringOr("name", "?"));
    b.player = plainField(v, "player");
    // Left empty when missing, unlike the name's "?", because fetch() then falls back to the
    // player id.
    b.playerName = shortLine(v.stringOr("playerName", ""));
    b.height = count(v, "height");
    b.fewestTaps = count(v, "fewestTaps");
    b.up = count(v, "up");
    b.down = count(v, "down");
    b.at = shortLine(v.stringOr("at", ""));
    return true;
}

}  // namespace

std::string SharedBlocks::normalCode(const std::string& typed) {
    // Crockford's base 32: no I, L, O or U; the look-alikes read as digits.
    std::string digits;
    for (unsigned char c : typed) {
        if (c == ' ' || c == '-')
            continue;
        // Upper case by plain ASCII arithmetic, so the locale has no say in which codes are valid.
        c = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (c == 'O')
            c = '0';
        else if (c == 'I' || c == 'L')
            c = '1';
        // Tested after the look-alikes are replaced, so U is the only letter left to refuse. "oil2
        // 3456" becomes "0112-3456".
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z' && c != 'U');
        if (!ok || digits.size() >= 8)
            return {};
        digits += static_cast<char>(c);
    }
    if (digits.size() != 8)
        return {};
    // Normalizing a finished code gives the same code again. It holds only digits, capitals and
    // one dash, so it can go into a URL path unescaped.
    return digits.substr(0, 4) + "-" + digits.substr(4);
}

void SharedBlocks::share(std::string file) {
    // While a share is out another one is dropped silently: no new line, no new serial.
    if (sharing_)
        return;
    if (!client_.hasPlayer()) {
        // A non-empty pendingShare_ is itself the sign that a share waits; there is no separate
        // flag.
        pendingShare_ = std::move(file);
        client_.ensurePlayer();
        return;
    }
    sendShare(std::move(file));
}

void SharedBlocks::tick() {
    if (!client_.hasPlayer()) {
        // Registering failed: what waited for it fails too, in one line.
        if (client_.isRegistering() || client_.needsName() || client_.registerError().empty())
            return;
        const std::string why = client_.registerError();
        if (!pendingShare_.empty()) {
            // Cleared before reporting, so the failure is told once and not again on every frame.
            pendingShare_.clear();
            finishShare("Not shared: " + why, true);
        }
        if (!pendingVotes_.empty()) {
            pendingVotes_.clear();
            voteLine_ = "Vote not counted: " + why;
            // All waiting votes fail together, with one line and one step of the serial.
            ++voteSerial_;
        }
        return;
    }
    if (!pendingShare_.empty() && !sharing_) {
        std::string file;
        // The swap empties pendingShare_ before sending, so the next tick cannot send the same
        // file again.
        file.swap(pendingShare_);
        sendShare(std::move(file));
    }
    std::vector<std::pair<std::string, bool>> votes;
    // Taken out as a whole and sent in the order cast, so of two votes on one block the later is
    // sent last.
    votes.swap(pendingVotes_);
    for (const auto& [code, up] : votes)
        sendVote(code, up);
}

void SharedBlocks::finishShare(const std::string& line, bool failed) {
    shareLine_ = line;
    shareFailed_ = failed;
    // Moves even when the line is the same as before, so a repeated failure still shows as news.
    ++shareSerial_;
}

void SharedBlocks::sendShare(std::string file) {
    // Set before the request goes out, so clearing it in the callback is the later step.
    sharing_ = true;
    engine::HttpRequest r = client_.requestTo("POST", "/v1/blocks");
    r.body = std::move(file);
    r.contentType = "application/x-plist";
    client_.sendRequest(std::move(r), true, [this](const engine::HttpResponse& resp) {
        // Cleared on success and failure alike, so the next share can go out.
        sharing_ = false;
        if (resp.status == 200 || resp.status == 201) {
            const auto body = engine::JsonValue::parse(resp.body);
            SharedBlock b;
            if (body && readBlock(*body, b)) {
                // Changes only on success: after a failed share it still holds the code of the
                // last one that worked.
                sharedCode_ = b.code;
                client_.noteEvent("share", resp.status, b.code);
                finishShare("Shared as " + b.code, false);
                return;
            }
            client_.noteEvent("share", resp.status, "not a shared block");
            finishShare("Not shared: the server's answer was not a shared block", true);
            return;
        }
        const std::string why = OnlineClient::failureLine(resp);
        client_.noteEvent("share", resp.status, why);
        // The validator's verdict reads as it stands ("not climbable: ...").
        finishShare("Not shared: " + why, true);
    });
}

// The pointer leads into page.blocks and holds only until that page's rows are replaced by a new
// answer.
SharedBlock* SharedBlocks::rowOf(const std::string& code, SharedBlockPage& page) {
    for (SharedBlock& b : page.blocks)
        if (b.code == code)
            return &b;
    return nullptr;
}

void SharedBlocks::requestList(Sort sort, int offset) {
    SharedBlockPage& page = sort == Sort::Newest ? newest_ : top_;
    // One request at a time per list; another offset asked for meanwhile is dropped. The two lists
    // do not block each other.
    if (page.loading)
        return;
    offset = std::clamp(offset, 0, 1'000'000);
    page.loading = true;
    page.error.clear();
    const std::string path =
        std::string("/v1/blocks?sort=") + (sort == Sort::Newest ? "new" : "top") +
        "&limit=" + std::to_string(kPageRows) + "&offset=" + std::to_string(offset);
    client_.sendRequest(
        client_.requestTo("GET", path), false, [this, sort, offset](const engine::HttpResponse& r) {
            SharedBlockPage& p = sort == Sort::Newest ? newest_ : top_;
            p.loading = false;
            ++p.serial;
            std::optional<engine::JsonValue> body;
            if (r.status == 200)
                body = engine::JsonValue::parse(r.body);
            const engine::JsonValue* blocks = body ? body->find("blocks") : nullptr;
            const auto total = body ? body->integer("total") : std::nullopt;
            // On failure only the error changes: the rows, offset and total of the last good
            // answer stay readable.
            if (!blocks || !blocks->isArray() || !total) {
                p.error = r.status == 200 ? "the server's answer was not a list of blocks"
                                          : OnlineClient::failureLine(r);
                client_.noteEvent("blocks", r.status, p.error);
                return;
            }
            p.loaded = true;
            // Set only together with the rows, so it tells where the shown rows start, not what
            // was last asked for.
            p.offset = offset;
            p.total = std::max(0LL, *total);
            p.blocks = readRows<SharedBlock>(*blocks, kPageRows, readBlock);
            client_.noteEvent("blocks", r.status, std::to_string(p.blocks.size()) + " rows");
        });
}

void SharedBlocks::fetch(const std::string& code) {
    fetched_ = FetchedBlock();
    fetched_.code = normalCode(code);
    if (fetched_.code.empty()) {
        fetched_.error = "not a block code (like K3Q7-X9PA)";
        ++fetched_.serial;
        return;
    }
    // The sharer is looked up in the loaded rows, as the answer is kept only as a file. When both
    // lists hold the block, the row in top_ wins.
    for (SharedBlockPage* page : {&newest_, &top_})
        if (const SharedBlock* row = rowOf(fetched_.code, *page))
            fetched_.player = row->playerName.empty() ? row->player : row->playerName;
    fetching_ = true;
    engine::HttpRequest r = client_.requestTo("GET", "/v1/blocks/" + fetched_.code);
    r.contentType.clear();
    r.maxResponseBytes = kFileLimit;
    // A copy, because fetched_ may have been replaced by the time the answer comes.
    const std::string wanted = fetched_.code;
    client_.sendRequest(std::move(r), false, [this, wanted](const engine::HttpResponse& resp) {
        if (wanted != fetched_.code)
            return;  // another code was asked for since
        fetching_ = false;
        // An empty body counts as a failure even with status 200. The file is stored unparsed.
        if (resp.status == 200 && !resp.body.empty()) {
            fetched_.file = resp.body;
            client_.noteEvent("block", resp.status, wanted);
        } else {
            fetched_.error =
                resp.status == 200 ? "the server sent nothing" : OnlineClient::failureLine(resp);
            client_.noteEvent("block", resp.status, fetched_.error);
        }
        ++fetched_.serial;
    });
}

void SharedBlocks::vote(const std::string& code, bool up) {
    const std::string c = normalCode(code);
    // A malformed code is ignored without a line or a serial step.
    if (c.empty())
        return;
    if (!client_.hasPlayer()) {
        pendingVotes_.emplace_back(c, up);
        client_.ensurePlayer();
        return;
    }
    sendVote(c, up);
}

void SharedBlocks::sendVote(const std::string& code, bool up) {
    engine::HttpRequest r = client_.requestTo("POST", "/v1/blocks/" + code + "/vote");
    r.body = up ? "{\"up\":true}" : "{\"up\":false}";
    client_.sendRequest(std::move(r), true, [this, code, up](const engine::HttpResponse& resp) {
        ++voteSerial_;
        const auto body = resp.status == 200 ? engine::JsonValue::parse(resp.body) : std::nullopt;
        // Both counts must be there before any row is touched, because count() would turn a
        // missing one into a believable 0.
        if (!body || !body->isObject() || !body->integer("up") || !body->integer("down")) {
            voteLine_ = "Vote not counted: " + (resp.status == 200
                                                    ? std::string("the server's answer was odd")
                                                    : OnlineClient::failureLine(resp));
            client_.noteEvent("vote", resp.status, voteLine_);
            return;
        }
        // The block may be in both lists, in one or in neither. The server's totals replace the
        // old counts rather than adding 1, so changing a vote does not count it twice.
        for (SharedBlockPage* page : {&newest_, &top_}) {
            if (SharedBlock* row = rowOf(code, *page)) {
                row->up = count(*body, "up");
                row->down = count(*body, "down");
            }
        }
        voteLine_ = std::string(up ? "Voted up " : "Voted down ") + code;
        client_.noteEvent("vote", resp.status, up ? "up" : "down");
    });
}

}  // namespace zelvor
