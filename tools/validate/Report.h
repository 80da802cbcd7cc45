#pragma once
// The validator's words: one line per block (more for a failing one) and a
// closing tally.

#include <string>
#include <vector>

#include "tools/validate/LibraryValidator.h"

namespace zelvor {

// "ok" or "FAIL", the name, the border types, the height and the fewest taps
// for each way in; under a failing block one indented line per fault, with
// the highest point the hero reached.
std::string formatBlock(const BlockReport& report, bool details = false);

// Every block, then "N of M blocks climbable" and what failed.
std::string formatReport(const std::vector<BlockReport>& reports);

}  // namespace zelvor
