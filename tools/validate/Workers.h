#pragma once
// Jobs spread over copies of this process. The game's engine is one per
// process (one director, one game manager, one random source), so the tools
// check blocks side by side in forked copies, each with its own engine in the
// state it had at the fork, and hand back what each job wrote.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelvor {

// Runs job(i) for every i in [0, count) in up to `workers` forked copies of
// this process, each taking the next job as it finishes one. Results come
// back in job order; a job whose copy died or could not start has none (the
// caller can run it itself). With one worker, or where copies cannot be
// made, every result is empty and nothing is run.
// `start(w)` runs first in copy w (0, 1, ...), for what each must have of its own.
std::vector<std::optional<std::string>> runInWorkers(size_t count, int workers,
                                                     const std::function<std::string(size_t)>& job,
                                                     const std::function<void(int)>& start = {});

// The cores this machine offers (at least 1).
int availableCores();

}  // namespace zelvor
