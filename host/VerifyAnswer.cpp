/*
 * Runs the block validator on one block and turns its report into property list text, then reads
 * such text back into a result. The checking half picks one way into the block to show and writes
 * its route and taps as "x y" strings in the block's own coordinates. The reading half uses the
 * same keys and the same point format, so a change to either must be made in both. Failures travel
 * as an "error" entry inside the answer.
 */
#include "host/VerifyAnswer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/AutoreleasePool.h"
#include "engine/data/Plist.h"
#include "engine/data/Value.h"
#include "game/GameManager.h"
#include "tools/validate/LibraryValidator.h"

namespace zelvor::host {

namespace {

// One decimal per coordinate, so (12.34, 56.78) becomes "12.3 56.8"; readPoint parses this form
// back.
std::string point(engine::Vec2 p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %.1f", static_cast<double>(p.x),
                  static_cast<double>(p.y));
    return buffer;
}

engine::Vec2 readPoint(const std::string& s) {
    float x = 0, y = 0;
    std::sscanf(s.c_str(), "%f %f", &x, &y);
    return engine::Vec2(x, y);
}

// A replay that was made and disagrees overrules the search; without a replay the search's word
// stands.
bool entryReached(const BlockEntry& e) {
    return e.result.reached && !(e.replayed && !e.replayAgrees);
}

}  // namespace

// Gives the shared game manager the library under check and does not put the former one back, so
// the engine it runs in should be one whose state may be lost.
std::string verifyBlockAnswer(engine::Director& director, std::string libraryText, bool libraryRead,
                              const std::string& name) {
    // Held: the validator's frames drain the release pool.
    engine::RefPtr<engine::Dictionary> answer(engine::Dictionary::create());
    // Set first, so that the early returns below already carry a verdict beside their error.
    answer->setString("false", "passable");
    bool ok = false;
    engine::RefPtr<engine::Dictionary> library(
        libraryRead ? engine::readPlistString(std::move(libraryText), &ok) : nullptr);
    if (!ok || !library || !library->arrayForKey("blocks")) {
        answer->setString("the block library to check could not be read", "error");
        return engine::writePlistString(answer.get());
    }
    GameManager::shared()->setDataDict(library.get());
    ValidatorOptions options;
    options.only = {name};
    options.recordPaths = true;
    std::vector<BlockReport> reports;
    {
        LibraryValidator validator(director);
        reports = validator.validate(library.get(), options);
    }
    if (reports.empty()) {
        answer->setString("no block called \"" + name + "\" to check", "error");
        return engine::writePlistString(answer.get());
    }
    const BlockReport& report = reports.front();
    const bool passed = report.passed();
    answer->setString(passed ? "true" : "false", "passable");
    if (!report.problem.empty())
        answer->setString(report.problem, "error");

    // The way in to show: the hardest when it passes, else the first that fails.
    const BlockEntry* shown = nullptr;
    // Starting below zero lets a way in that needs no taps be chosen. With taps of 3, 5 and 5 the
    // first 5 is shown and "fewestTaps" is 5: what the hardest way in needs, not the easiest.
    int most = -1;
    for (const BlockEntry& e : report.entries) {
        if (passed && e.result.taps > most) {
            most = e.result.taps;
            shown = &e;
        }
        if (!passed && !entryReached(e)) {
            shown = &e;
            break;
        }
    }
    if (passed)
        answer->setString(std::to_string(most), "fewestTaps");
    // Nothing is shown for a failed block when every way in was reached, so the fault lies
    // elsewhere and the border is named if it is the cause.
    if (!passed && !shown && !report.border.typesMatch)
        answer->setString("its border types are not what saving writes", "error");
    if (shown) {
        answer->setString(shown->label + (shown->mirrored ? ", mirrored" : ""), "way");
        const float base = shown->base;
        // Undoes the mirroring and the height the block was stacked at. With a base of 1000, the
        // mirrored point (200, 1150) becomes (760, 150).
        auto toCanvas = [&](engine::Vec2 p) {
            return engine::Vec2(shown->mirrored ? 960 - p.x : p.x, p.y - base);
        };
        char number[32];
        std::snprintf(number, sizeof number, "%.1f",
                      static_cast<double>(shown->result.highestFoot - base));
        answer->setString(number, "highest");
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(shown->goal - base));
        answer->setString(number, "goal");
        const std::vector<engine::Vec2>& path = shown->result.path;
        engine::RefPtr<engine::Array> route(engine::Array::create());
        for (const engine::Vec2& p : path)
            route->addObject(engine::String::create(point(toCanvas(p))));
        answer->setObject(route.get(), "route");
        engine::RefPtr<engine::Array> taps(engine::Array::create());
        for (long t : shown->result.tapFrames) {
            // An empty path would give the clamp below an upper bound of -1, under its lower one.
            if (path.empty())
                break;
            // Tap frames count from 1 and the path from 0: frame 1 takes point 0, and with 10
            // points frame 12 is held to point 9.
            const size_t i =
                static_cast<size_t>(std::clamp<long>(t - 1, 0, static_cast<long>(path.size()) - 1));
            taps->addObject(engine::String::create(point(toCanvas(path[i]))));
        }
        answer->setObject(taps.get(), "taps");
    }
    return engine::writePlistString(answer.get());
}

VerifyResult readVerifyAnswer(std::string answerText) {
    VerifyResult r;
    r.done = true;
    bool ok = false;
    engine::AutoreleasePool pool;
    engine::RefPtr<engine::Dictionary> d(engine::readPlistString(std::move(answerText), &ok));
    if (!ok || !d) {
        r.error = "the check ended without an answer";
        return r;
    }
    auto text = [&d](const char* key) {
        engine::String* s = d->stringForKey(key);
        return s ? s->getString() : std::string();
    };
    r.error = text("error");
    r.passable = text("passable") == "true";
    // A block that failed has no count to read, so -1 stands for none.
    r.fewestTaps = r.passable ? std::atoi(text("fewestTaps").c_str()) : -1;
    r.way = text("way");
    r.highest = static_cast<float>(std::atof(text("highest").c_str()));
    r.goal = static_cast<float>(std::atof(text("goal").c_str()));
    for (const char* key : {"route", "taps"}) {
        engine::Array* list = d->arrayForKey(key);
        // Answers that ended early carry no lists; the result's vectors then stay empty.
        if (!list)
            continue;
        for (const auto& item : *list)
            if (auto* s = dynamic_cast<engine::String*>(item.get()))
                (key[0] == 'r' ? r.route : r.taps).push_back(readPoint(s->getString()));
    }
    return r;
}

}  // namespace zelvor::host
