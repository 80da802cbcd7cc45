#pragma once
// The editor's Verify on the desktop: the block validator run in a child
// process (this same program with --verify-block), which builds an engine of
// its own, so that the search shares nothing with the running editor. The
// window polls the child every frame; a headless run waits for it, so that
// the result is there before the next frame. The block goes to the child and
// its answer comes back in files of memory only, never in the data folder
// (which a read-only editor must not touch, and where a planted link or FIFO
// could be waiting).

#include <sys/types.h>

#include <string>
#include <vector>

#include "editor/BlockVerifier.h"

namespace zelvor::host {

class ProcessVerifier : public BlockVerifier {
  public:
    // `program`: this program's path; `resources`: the resource root the
    // child reads.
    ProcessVerifier(std::string program, std::string resources, bool wait);
    ~ProcessVerifier() override;
    ProcessVerifier(const ProcessVerifier&) = delete;
    ProcessVerifier& operator=(const ProcessVerifier&) = delete;

    void start(const std::string& library, const std::string& name) override;
    VerifyResult poll() override;
    void cancel() override;
    bool busy() const override { return child_ > 0; }

  private:
    VerifyResult finish(int status);
    void closeAnswer();

    std::string program_, resources_;
    bool wait_;
    pid_t child_ = -1;
    int answerFd_ = -1;     // the child writes its answer here
    VerifyResult pending_;  // a failure to start, handed out by the next poll
};

// This program's own path (for starting it again), or "" when unknown.
std::string ownProgramPath(const char* argv0);

// The child's side: `zelvor --verify-block NAME RESOURCES`, the library's
// text on its standard input. Writes the result as a property list to file
// descriptor 3; the exit status is 0 when it could check the block, 2
// otherwise.
int runVerifyChild(const std::vector<std::string>& args);

}  // namespace zelvor::host
