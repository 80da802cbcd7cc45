#pragma once
// Verify's check and its answer, shared by the desktop's child process and
// the web page's worker: the block validator run on one block of a library
// in an engine of its own, and the answer as a property list's text (what
// crosses to the editor), read back into a VerifyResult there.

#include <string>

#include "editor/BlockVerifier.h"

namespace engine {
class Director;
}

namespace zelvor::host {

// Checks the block called `name` of `libraryText` (a block library property
// list; `libraryRead` false when it could not be read whole) with the
// validator on `director`, which must be live at k = 1 and seeded as the
// validator's own command seeds it. The answer's text.
std::string verifyBlockAnswer(engine::Director& director, std::string libraryText, bool libraryRead,
                              const std::string& name);

// The editor's side: done, with `error` set when `answerText` is no answer.
VerifyResult readVerifyAnswer(std::string answerText);

}  // namespace zelvor::host
