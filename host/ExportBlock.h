#pragma once
// --export-block NAME FILE: the block of the editor's library (--library, the
// designer's saved copy, or the shipped one) written to FILE as a block
// library holding only it, the file the editor's Import reads.

#include <cstdio>

#include "host/Runner.h"

namespace zelvor::host {

// 0 when written; 2, with one line on `err` naming the flag, when the block
// is not in the library or the file cannot be written.
int exportBlock(const RunSetup& setup, std::FILE* out, std::FILE* err);

}  // namespace zelvor::host
