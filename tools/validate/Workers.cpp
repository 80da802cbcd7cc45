/*
 * Spreads numbered jobs over forked copies of the process and gathers their results through one
 * pipe per copy. The copies draw job numbers from a counter in shared memory, so a quick copy
 * simply takes more jobs. Each result travels as a header with job number and length, followed by
 * its bytes, and the parent cuts the stream back into results as they complete. The parent reads
 * every pipe to its end before it waits for the copies, and a job without a complete result keeps
 * an empty slot.
 */
#include "tools/validate/Workers.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace zelvor {

namespace {

// A write to a pipe may take only part of the data or be interrupted by a signal, so this goes on
// until everything is out or a real error occurs.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A copy's life: take jobs until none are left, send each result framed by
// its job number and length. Never returns.
[[noreturn]] void work(int out, std::atomic<size_t>* next, size_t count,
                       const std::function<std::string(size_t)>& job) {
    for (;;) {
        // The atomic step gives each number to one copy only. Every copy overshoots once before it
        // stops: 10 jobs and 4 copies leave the counter at 14.
        const size_t i = next->fetch_add(1);
        if (i >= count)
            break;
        const std::string result = job(i);
        // Sent in the machine's own byte order, which works because both ends are the same
        // program.
        const uint64_t header[2] = {i, result.size()};
        if (!writeAll(out, header, sizeof header) || !writeAll(out, result.data(), result.size()))
            ::_exit(1);
    }
    ::close(out);
    // No destructors: the engine and its temporary folder belong to the parent.
    ::_exit(0);
}

// What one copy has sent so far, cut into results as they complete.
struct Inbox {
    // Turns -1 once the pipe is closed, which takes this inbox out of the polling.
    int fd = -1;
    pid_t pid = -1;
    std::string bytes;

    void take(std::vector<std::optional<std::string>>& results) {
        // One read can complete several results, or none, so this loops until the rest is too
        // short.
        for (;;) {
            uint64_t header[2];
            if (bytes.size() < sizeof header)
                return;
            std::memcpy(header, bytes.data(), sizeof header);
            // With a length of 100 nothing is taken until 116 bytes are there. Subtracting can't
            // wrap, as the check above ensured a full header.
            if (bytes.size() - sizeof header < header[1])
                return;
            if (header[0] < results.size())
                results[header[0]] = bytes.substr(sizeof header, header[1]);
            bytes.erase(0, sizeof header + header[1]);
        }
    }
};

}  // namespace

int availableCores() {
    // The standard library may answer 0 when it can't tell.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<std::optional<std::string>> runInWorkers(size_t count, int workers,
                                                     const std::function<std::string(size_t)>& job,
                                                     const std::function<void(int)>& start) {
    std::vector<std::optional<std::string>> results(count);
    if (workers <= 1 || count == 0)
        return results;
    if (static_cast<size_t>(workers) > count)
        workers = static_cast<int>(count);

    // The next job to take, shared by all copies.
    void* shared = ::mmap(nullptr, sizeof(std::atomic<size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return results;
    // The mapping stays common to all copies after a fork. An ordinary variable would be
    // duplicated, and each copy would then run every job.
    auto* next = new (shared) std::atomic<size_t>(0);

    std::vector<Inbox> inboxes;
    for (int w = 0; w < workers; ++w) {
        int fds[2];
        // If a pipe or a fork fails, the copies already started share out all the jobs among
        // themselves.
        if (::pipe(fds) != 0)
            break;
        // Whatever the parent buffered must not be written twice.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            break;
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (const Inbox& other : inboxes)
                ::close(other.fd);
            if (start)
                start(w);
            // Never returns, so a copy can't run on into the parent's loop and fork more.
            work(fds[1], next, count, job);
        }
        ::close(fds[1]);
        // The parent has closed its write end before the next fork, so this copy alone holds it
        // and its exit shows up as end of file.
        inboxes.push_back({fds[0], pid, {}});
    }

    size_t open = inboxes.size();
    std::vector<pollfd> polls;
    // Has to come before waitpid: a copy blocked on a full pipe would never exit.
    while (open > 0) {
        polls.clear();
        for (const Inbox& in : inboxes) {
            if (in.fd >= 0)
                polls.push_back({in.fd, POLLIN, 0});
        }
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (Inbox& in : inboxes) {
            if (in.fd < 0)
                continue;
            // Matched by descriptor, because closed inboxes are left out of polls and the
            // positions don't line up.
            const auto it = std::find_if(polls.begin(), polls.end(),
                                         [&](const pollfd& p) { return p.fd == in.fd; });
            if (it == polls.end() || it->revents == 0)
                continue;
            char buffer[1 << 16];
            const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(in.fd);
                in.fd = -1;
                --open;
                continue;
            }
            in.bytes.append(buffer, static_cast<size_t>(n));
            in.take(results);
        }
    }
    for (Inbox& in : inboxes) {
        if (in.fd >= 0)
            ::close(in.fd);
        int status = 0;
        while (::waitpid(in.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A copy that died mid-result: what it sent whole still counts.
        in.take(results);
    }
    // Placement new has no matching delete, so the counter is destroyed by hand before its memory
    // is unmapped.
    next->~atomic();
    ::munmap(shared, sizeof(std::atomic<size_t>));
    return results;
}

}  // namespace zelvor
