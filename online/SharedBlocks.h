#pragma once
// Blocks shared with everyone through the server: sending one to be proven
// climbable (its code comes back), the lists of the newest and the best
// liked, fetching one by its code and voting on it. Like the rest of the
// online client it never waits and tells no screen anything: the editor
// reads its state every frame, and a serial number says when something new
// has come.

#include <string>
#include <vector>

#include "engine/net/HttpClient.h"

namespace zelvor {

class OnlineClient;

struct SharedBlock {
    std::string code;  // "K3Q7-X9PA"
    std::string name;
    std::string player;      // the sharer's id
    std::string playerName;  // and listed name
    long long height = 0;
    long long fewestTaps = 0;
    long long up = 0, down = 0;
    std::string at;
};

struct SharedBlockPage {
    bool loading = false;
    bool loaded = false;
    std::string error;  // one short line when the last request failed
    long long total = 0;
    int offset = 0;
    std::vector<SharedBlock> blocks;
    int serial = 0;  // one more after every answer
};

// A shared block fetched by its code: its block library file, as sent.
struct FetchedBlock {
    std::string code;
    std::string file;
    std::string player;  // the sharer's name (else id), when a list named it
    std::string error;   // why it could not be fetched ("" when it came)
    int serial = 0;
};

class SharedBlocks {
  public:
    enum class Sort { Newest, Top };
    // Rows on a page of a list.
    static constexpr int kPageRows = 10;
    // The most a block library of one block may be, both ways.
    static constexpr size_t kFileLimit = 256 * 1024;

    explicit SharedBlocks(OnlineClient& client) : client_(client) {}

    // "K3Q7-X9PA" from what a person typed ("k3q7 x9pa", "K3Q7X9PA"; O is
    // read as 0, I and L as 1, as the code's alphabet does); "" when it is
    // no code.
    static std::string normalCode(const std::string& typed);

    // Sends `file` (a block library holding one block) to be proven; goes
    // out once there is a player (asking for a name if need be; a later
    // share before then takes its place).
    void share(std::string file);
    // A share is out, its answer not come yet.
    bool isSharing() const { return sharing_; }
    // The line of the last share: "Shared as K3Q7-X9PA", or why not.
    const std::string& shareLine() const { return shareLine_; }
    const std::string& sharedCode() const { return sharedCode_; }
    bool shareFailed() const { return shareFailed_; }
    int shareSerial() const { return shareSerial_; }

    void requestList(Sort sort, int offset);
    const SharedBlockPage& list(Sort sort) const { return sort == Sort::Newest ? newest_ : top_; }

    // Fetches the block with `code` (normalCode'd already).
    void fetch(const std::string& code);
    bool isFetching() const { return fetching_; }
    const FetchedBlock& fetched() const { return fetched_; }

    // One vote per player on a block, the last one counts; the lists'
    // rows of that block show the new counts.
    void vote(const std::string& code, bool up);
    const std::string& voteLine() const { return voteLine_; }
    int voteSerial() const { return voteSerial_; }

    // After every frame: what waited for a player goes out once there is one.
    void tick();

  private:
    void sendShare(std::string file);
    void sendVote(const std::string& code, bool up);
    void finishShare(const std::string& line, bool failed);
    SharedBlock* rowOf(const std::string& code, SharedBlockPage& page);

    OnlineClient& client_;
    bool sharing_ = false;
    std::string pendingShare_;  // waits for a player
    std::string shareLine_, sharedCode_;
    bool shareFailed_ = false;
    int shareSerial_ = 0;
    SharedBlockPage newest_, top_;
    bool fetching_ = false;
    FetchedBlock fetched_;
    std::vector<std::pair<std::string, bool>> pendingVotes_;
    std::string voteLine_;
    int voteSerial_ = 0;
};

}  // namespace zelvor
