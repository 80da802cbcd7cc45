/*
 * Turns the validator's reports into plain text and changes nothing in them. One block's text
 * starts with a summary line, then adds border, rewrite, failure and detail lines as they apply.
 * Entries that share a label and mirroring are folded into one figure in the summary, while
 * failure and detail lines name the blocks below and above too. The full report joins the block
 * texts and ends with a single tally line, which the command line tool cuts off and prints by
 * itself.
 */
#include "tools/validate/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvor {

namespace {

// The missing marker carries no quotation marks, so it can't be mistaken for a type the library
// really stores.
std::string quote(const std::string& s) {
    return s.empty() ? std::string("(missing)") : "\"" + s + "\"";
}

std::string number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(v));
    return buffer;
}

// Also the key by which formatBlock groups entries, so two entries that give the same text here
// share one figure.
std::string wayIn(const BlockEntry& e) {
    return e.label + (e.mirrored ? ", mirrored" : "");
}

// With the block stacked on top named, for the lines that tell one apart.
std::string wayInFull(const BlockEntry& e) {
    return wayIn(e) + (e.before.empty() ? std::string() : ", on " + e.before) +
           (e.above.empty() ? std::string() : ", under " + e.above);
}

// Heights in a report are the block's own: 0 at its bottom.
std::string failure(const BlockReport& r, const BlockEntry& e) {
    const ClimbResult& c = e.result;
    std::string line = "      " + wayInFull(e) + ": ";
    // Tested first, because such an entry did reach the top in the search and would otherwise be
    // reported as having no way up.
    if (c.reached && e.replayed && !e.replayAgrees)
        return line + "the route found does not hold when the game plays it frame by frame";
    if (c.standings == 0)
        return line + "the hero cannot stand where this way in starts";
    // A spent budget means the search stopped before it had tried everything, so the line must not
    // claim that no way exists.
    line += c.budgetSpent ? "search gave up" : "no way up";
    // Subtracting the base turns level heights into block heights: base 300, highest foot 420 and
    // goal 500 print as "120 of 200". The highest point is kept as the hero's centre, hence the 20
    // added for the top: centre 450 prints as 170.
    line += "; highest platform reached " + number(c.highestFoot - e.base) + " of " +
            number(e.goal - e.base) + ", highest point " + number(c.highestCentre - e.base + 20) +
            " (hero top)";
    if (c.deaths > 0)
        line += ", " + std::to_string(c.deaths) + " ways end on thorns";
    return line;
}

}  // namespace

std::string formatBlock(const BlockReport& r, bool details) {
    char head[200];
    // The widths are minimums, so a longer name pushes the later columns right.
    std::snprintf(head, sizeof head, "%-4s  %-20s %-5s -> %-5s  height %4d  ",
                  r.passed() ? "ok" : "FAIL", r.name.empty() ? "(no name)" : r.name.c_str(),
                  r.border.storedDown.c_str(), r.border.storedUp.c_str(), r.height);
    std::string out = head;
    if (!r.problem.empty())
        return out + r.problem + "\n";

    // One figure per way in: the most taps any block on top asks for, "-" when
    // one of them leaves no way up.
    std::vector<std::pair<std::string, int>> ways;
    for (const BlockEntry& e : r.entries) {
        // A route that its replay contradicts counts as no way up. One that was not replayed is
        // taken as found.
        const int taps = e.result.reached && !(e.replayed && !e.replayAgrees) ? e.result.taps : -1;
        auto it = std::find_if(ways.begin(), ways.end(),
                               [&](const auto& w) { return w.first == wayIn(e); });
        // Once a way holds -1 it stays there: 3, 5, -1, 4 becomes 3, then 5, then -1, and the 4 is
        // ignored. Ways keep the order in which they first appear.
        if (it == ways.end())
            ways.emplace_back(wayIn(e), taps);
        else if (it->second >= 0)
            it->second = taps < 0 ? -1 : std::max(it->second, taps);
    }
    std::string taps;
    for (const auto& [way, count] : ways) {
        if (!taps.empty())
            taps += ", ";
        taps += way + " " + (count >= 0 ? std::to_string(count) : std::string("-"));
    }
    out += "fewest taps: " + taps + "\n";

    if (!r.border.typesMatch) {
        out += "      border types: the library has down " + quote(r.border.storedDown) + ", up " +
               quote(r.border.storedUp) + "; saving these elements gives down " +
               quote(r.border.savedDown) + ", up " + quote(r.border.savedUp) + "\n";
    }
    // Only a note: passed() doesn't look at rewrites, so a block marked ok can still have this
    // line.
    if (r.border.rewrites > 0) {
        out += "      note: " + std::to_string(r.border.rewrites) +
               " element(s) not as the editor saves them, e.g. " + r.border.firstRewrite + "\n";
    }
    for (const BlockEntry& e : r.entries) {
        // The same test as for the tap figures, so every "-" above is explained by at least one
        // line here.
        if (!e.result.reached || (e.replayed && !e.replayAgrees))
            out += failure(r, e) + "\n";
    }
    if (details) {
        for (const BlockEntry& e : r.entries) {
            char line[240];
            std::snprintf(
                line, sizeof line,
                "      %-66s taps %3d  arrives frame %5ld  stood %6d  frames %8ld  "
                "%.2f s%s\n",
                wayInFull(e).c_str(), e.result.taps, e.result.arrivalFrame, e.result.standings,
                e.result.framesSimulated, e.seconds,
                e.replayed ? (e.replayAgrees ? "  replay agrees" : "  REPLAY DIFFERS") : "");
            out += line;
            if (e.result.reached) {
                std::string frames;
                for (long t : e.result.tapFrames)
                    frames += (frames.empty() ? "" : " ") + std::to_string(t);
                out += "        taps on frames " +
                       (frames.empty() ? std::string("(none)") : frames) + "\n";
            }
        }
    }
    return out;
}

std::string formatReport(const std::vector<BlockReport>& reports) {
    std::string out;
    int passed = 0;
    for (const BlockReport& r : reports) {
        out += formatBlock(r);
        if (r.passed())
            ++passed;
    }
    // Must stay a single line, since main prints just the text after the last inner line break.
    out += std::to_string(passed) + " of " + std::to_string(reports.size()) +
           " blocks climbable with matching border types";
    if (passed != static_cast<int>(reports.size())) {
        out += "; failing:";
        for (const BlockReport& r : reports) {
            // The index counts from 0 and the report from 1, so a nameless block with index 4 is
            // listed as #5.
            if (!r.passed())
                out += " " + (r.name.empty() ? "#" + std::to_string(r.index + 1) : r.name);
        }
    }
    return out + "\n";
}

}  // namespace zelvor
