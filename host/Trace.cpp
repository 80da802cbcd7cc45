/*
 * Turns the running game into lines of JSON: one for an event, one for a frame, and a summary of
 * the run. The observers are callbacks set on the director and the game manager, and they write
 * through the trace writer, which stamps events with the current frame number. Frame lines take
 * another path: observeFrame reads the scene tree and the manager into a plain state, and
 * frameLine formats it. A failed write is remembered rather than reported at once, so finish has
 * to be called to learn whether the file is complete. The observers hold the writer by reference
 * and must be detached before the director goes.
 */
#include "host/Trace.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "app/IntroLayer.h"
#include "common/Helpers.h"
#include "editor/InterfaceLayer.h"
#include "editor/LevelLayer.h"
#include "engine/data/Json.h"
#include "engine/data/UserDefault.h"
#include "engine/director/Director.h"
#include "engine/director/Transition.h"
#include "engine/scene/Scene.h"
#include "game/PlayerSettings.h"
#include "host/Options.h"
#include "play/BlockNode.h"
#include "play/HeroNode.h"
#include "play/PlayInterfaceLayer.h"
#include "play/PlayLevelLayer.h"
#include "ui/Shop2HeroLayer.h"

namespace zelvor::host {

namespace {

std::string jsonBool(bool b) {
    return b ? "true" : "false";
}

template <typename T>
std::string jsonOptional(const std::optional<T>& v) {
    if (!v)
        return "null";
    // A float goes through jsonNumber for its short form and for null when it is not finite;
    // std::to_string would write 0.1 as 0.100000.
    if constexpr (std::is_same_v<T, float>) {
        return jsonNumber(*v);
    } else {
        return std::to_string(*v);
    }
}

// The first child of the scene that is a T: the root layer of a game scene.
template <typename T>
T* rootLayer(const engine::Scene* scene) {
    if (!scene)
        return nullptr;
    // Looks at direct children and no deeper, so a layer nested inside another node is not found.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* layer = dynamic_cast<T*>(child))
            return layer;
    }
    return nullptr;
}

// The scene whose content a frame line describes: the incoming one while a
// transition runs.
engine::Scene* contentScene(engine::Scene* running) {
    if (auto* t = dynamic_cast<engine::TransitionScene*>(running))
        return t->getInScene();
    return running;
}

// Climbs to the node without a parent and compares that with the scene. A hero in another scene's
// tree, or in a tree that hangs nowhere, ends at a different root. The scene itself must have no
// parent to match.
bool belongsTo(const engine::Node* node, const engine::Scene* scene) {
    if (!node || !scene)
        return false;
    while (node->getParent())
        node = node->getParent();
    return node == scene;
}

}  // namespace

// --- JSON text -------------------------------------------------------------------

std::string jsonNumber(float value) {
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value))
        return "null";
    if (value == 0.0f)
        return "0";  // also -0
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc())
        return "null";
    return std::string(text, end);
#else
    return shortestFloatText(value);
#endif
}

namespace {

// The fewest significant digits that read back as the same value, written
// plainly or in exponent form, whichever is shorter (plain on a tie), as
// to_chars does.
template <typename Real>
std::string shortestText(Real value) {
    // 9 digits for a float and 17 for a double are enough to read back any finite value, so the
    // loop below need not test that last precision.
    constexpr int kMaxDigits = std::numeric_limits<Real>::max_digits10;
    const auto readBack = [](const char* text) {
        if constexpr (std::is_same_v<Real, float>)
            return std::strtof(text, nullptr);
        else
            return std::strtod(text, nullptr);
    };
    char digits[40];
    int precision = 1;
    for (; precision < kMaxDigits; ++precision) {
        // The e format puts one digit before the point, so precision - 1 decimals make precision
        // significant digits. 0.1f is done at the first try, as 1e-01.
        std::snprintf(digits, sizeof digits, "%.*e", precision - 1, static_cast<double>(value));
        if (readBack(digits) == value)
            break;
    }
    // Printed again because a loop that ran out leaves the text of the last failed try, one digit
    // short.
    std::snprintf(digits, sizeof digits, "%.*e", precision - 1, static_cast<double>(value));
    // The digits without sign or point: 1.25e+02 gives 125 here and the exponent 2 below.
    std::string mantissa;
    const char* p = digits;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            mantissa += *p;
    }
    // atoi takes the sign and the leading zero, so e-05 gives -5.
    const int exponent = std::atoi(p + 1);
    const std::string sign = negative ? "-" : "";
    std::string scientific = sign + mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        scientific += "." + mantissa.substr(1);
    char exp[16];
    // At least two exponent digits, as to_chars writes them; the length counts in the choice at
    // the end.
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;
    std::string plain;
    const int n = static_cast<int>(mantissa.size());
    if (exponent < 0) {
        // 0.00125 has the digits 125 and the exponent -3, so two zeros go between the point and
        // the digits.
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else if (exponent + 1 >= n) {
        // A whole number is written exactly, every digit of its value.
        char whole[400];
        // Padding the short digits with zeros could change the number: the float 134217728 has the
        // shortest digits 13421773, which would become 134217730. The buffer holds the 309 digits
        // of the largest double.
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
        plain = whole;
    } else {
        // The point falls inside the digits: 125 with the exponent 1 is split after two digits,
        // giving 12.5.
        plain = mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                mantissa.substr(static_cast<size_t>(exponent + 1));
    }
    plain = sign + plain;
    // 0.001 ties with 1e-03 at five characters and stays plain, while 100000 loses to 1e+05.
    return plain.size() <= scientific.size() ? plain : scientific;
}

}  // namespace

std::string shortestFloatText(float value) {
    return shortestText(value);
}

std::string shortestDoubleText(double value) {
    return shortestText(value);
}

std::string jsonString(std::string_view text) {
    return engine::jsonQuoted(text);
}

// --- frame lines -------------------------------------------------------------------

std::string sceneName(const engine::Scene* scene) {
    if (!scene)
        return "none";
    // Asked first, so a transition is reported as itself and not by the scene it brings in.
    if (dynamic_cast<const engine::TransitionScene*>(scene))
        return "transition";
    if (rootLayer<IntroLayer>(scene))
        return "splash";
    if (rootLayer<PlayInterfaceLayer>(scene))
        return "play";
    if (rootLayer<Shop2HeroLayer>(scene))
        return "shop";
    if (rootLayer<InterfaceLayer>(scene))
        return "editor";
    return "other";
}

// The name is the running scene's, but the hero, score, camera and blocks come from its content.
// During a transition a line therefore says "transition" and still describes the incoming scene.
// What the scene does not have stays unset and becomes null in the line.
FrameState observeFrame(engine::Director& director, long frame) {
    FrameState state;
    state.frame = frame;
    engine::Scene* running = director.getRunningScene();
    state.scene = sceneName(running);
    const engine::Scene* scene = contentScene(running);

    GameManager* manager = GameManager::shared();
    // The manager's hero may be in a scene other than the one described, so its place in the tree
    // is checked before it is reported.
    if (HeroNode* hero = manager->getHeroNode(); hero && belongsTo(hero, scene)) {
        HeroState h;
        h.x = hero->getPosition().x;
        h.y = hero->getPosition().y;
        h.speedX = hero->getSpeedX();
        h.speedY = hero->getSpeedY();
        h.onGround = hero->getOnGround();
        h.rotation = hero->getSprite() ? hero->getSprite()->getRotation() : 0.0f;
        h.dead = hero->getIsDead();
        state.hero = h;
    }
    if (auto* hud = rootLayer<PlayInterfaceLayer>(scene)) {
        state.score = hud->getScore();
        if (PlayLevelLayer* level = hud->getPlayLevel()) {
            state.camera = level->getPositionY();
            // Counts the blocks that are direct children of the level now, not the number stacked
            // since the run began.
            for (engine::Node* child : level->getChildren()) {
                if (dynamic_cast<BlockNode*>(child))
                    ++state.blocks;
            }
        }
    } else if (auto* toolbar = rootLayer<InterfaceLayer>(scene)) {
        if (LevelLayer* canvas = toolbar->getCanvas())
            state.camera = canvas->getPositionY();
    }
    // Taken from the manager whatever the scene is, so unlike the hero this count is not tied to
    // the content being described.
    if (engine::Array* elements = manager->getElements())
        state.elements = elements->count();
    return state;
}

// Every key is written in the same order on each line, with null for a missing hero, score or
// camera, so that two traces can be compared line by line.
std::string frameLine(const FrameState& s) {
    std::string line = "{\"frame\":" + std::to_string(s.frame) +
                       ",\"scene\":" + jsonString(s.scene) + ",\"hero\":";
    if (s.hero) {
        const HeroState& h = *s.hero;
        line += "{\"x\":" + jsonNumber(h.x) + ",\"y\":" + jsonNumber(h.y) +
                ",\"speedX\":" + jsonNumber(h.speedX) + ",\"speedY\":" + jsonNumber(h.speedY) +
                ",\"onGround\":" + jsonBool(h.onGround) +
                ",\"rotation\":" + jsonNumber(h.rotation) + ",\"dead\":" + jsonBool(h.dead) + "}";
    } else {
        line += "null";
    }
    line += ",\"score\":" + jsonOptional(s.score) + ",\"camera\":" + jsonOptional(s.camera) +
            ",\"blocks\":" + std::to_string(s.blocks) +
            ",\"elements\":" + std::to_string(s.elements) + "}";
    return line;
}

// --- the trace file ------------------------------------------------------------------

TraceWriter::~TraceWriter() {
    if (file_)
        std::fclose(file_);
}

bool TraceWriter::open(const std::string& path, std::string& error) {
    // Binary mode keeps the line end a single byte on every platform. The new file is opened
    // before the old one is closed, so a failure leaves the current trace in use.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "--trace " + quoted(path) + ": cannot write it (" + std::strerror(errno) + ")";
        return false;
    }
    if (file_)
        std::fclose(file_);
    file_ = f;
    path_ = path;
    failed_ = false;
    return true;
}

void TraceWriter::writeLine(const std::string& line) {
    // A sink takes the place of the file: it gets the line without a line end, and nothing is
    // written to disk even when a file is open.
    if (sink_) {
        sink_(line);
        return;
    }
    if (!file_ || failed_)
        return;
    // After a short write later lines are dropped, so the file stops at the break instead of going
    // on with a gap in it. finish reports the failure.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fputc('\n', file_) == EOF) {
        failed_ = true;
    }
}

// The fields are appended as they are: either empty, or starting with a comma and already encoded
// as JSON. The frame number is the one last given to setFrame.
void TraceWriter::writeEvent(std::string_view name, const std::string& fields) {
    writeLine("{\"frame\":" + std::to_string(frame_) + ",\"event\":" + jsonString(name) + fields +
              "}");
}

void TraceWriter::writeFrame(const FrameState& state) {
    writeLine(frameLine(state));
    // The flush also pushes out the events buffered since the last one, so a reader sees whole
    // frames while the run goes on.
    if (flushEveryFrame_ && file_ && !failed_ && std::fflush(file_) != 0)
        failed_ = true;
}

bool TraceWriter::finish(std::string& error) {
    // No file counts as success, which also covers a trace that was never opened and a second
    // call.
    if (!file_)
        return true;
    // Buffered text may fail to reach the disk only at the flush or the close, so both are
    // checked. They are separate statements so that the file is closed even when the flush failed.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !flushed || !closed) {
        error = "--trace " + quoted(path_) + ": could not write all of it";
        return false;
    }
    return true;
}

// --- observers ----------------------------------------------------------------------

TraceObservers::~TraceObservers() {
    detach();
}

void TraceObservers::attach(engine::Director& director) {
    director_ = &director;
    // The callbacks hold this object's address, so it must stay in place until detach. The mute
    // flag is read when a scene is announced, so it can be switched without attaching again.
    director.setSceneObserver([this](engine::Scene* scene) {
        if (!scenesMuted_)
            writer_.writeEvent("scene", ",\"name\":" + jsonString(sceneName(scene)));
    });
    director.getHostBridge()->setCallObserver([this](const std::string& method) {
        writer_.writeEvent("host", ",\"method\":" + jsonString(method));
    });
    director.getAudioEngine()->setEffectObserver([this](const std::string& file) {
        writer_.writeEvent("sound", ",\"file\":" + jsonString(file));
    });
    director.setNoticeObserver([this](const std::string& text) {
        writer_.writeEvent("notice", ",\"text\":" + jsonString(text));
    });
}

void TraceObservers::attachGame(GameManager& manager) {
    manager_ = &manager;
    manager.setObserver(this);
}

void TraceObservers::detach() {
    // Another observer may have been set on the manager since; it is left alone. The director's
    // callbacks below are cleared without such a check.
    if (manager_ && manager_->getObserver() == this)
        manager_->setObserver(nullptr);
    manager_ = nullptr;
    if (director_) {
        director_->setSceneObserver(nullptr);
        director_->getHostBridge()->setCallObserver(nullptr);
        director_->getAudioEngine()->setEffectObserver(nullptr);
        director_->setNoticeObserver(nullptr);
        // Forgetting the director makes a second detach, such as the destructor's, do nothing.
        director_ = nullptr;
    }
}

void TraceObservers::onBlockStacked(const std::string& name, bool mirrored, float y) {
    writer_.writeEvent("block", ",\"name\":" + jsonString(name) + ",\"mirrored\":" +
                                    jsonBool(mirrored) + ",\"y\":" + jsonNumber(y));
}

void TraceObservers::onJump(int speed) {
    writer_.writeEvent("jump", ",\"speed\":" + std::to_string(speed));
}

void TraceObservers::onDiamond() {
    writer_.writeEvent("diamond");
}

void TraceObservers::onDead() {
    writer_.writeEvent("dead");
}

void TraceObservers::onGameOver(int score) {
    writer_.writeEvent("gameover", ",\"score\":" + std::to_string(score));
}

void TraceObservers::onVerify(bool passable, int fewestTaps) {
    // A negative count means there is no number of taps to give and is written as null, so a
    // reader cannot take it for a count.
    writer_.writeEvent("verify",
                       ",\"passable\":" + jsonBool(passable) + ",\"fewestTaps\":" +
                           (fewestTaps < 0 ? std::string("null") : std::to_string(fewestTaps)));
}

void TraceObservers::onPause() {
    writer_.writeEvent("pause");
}

void TraceObservers::onResume() {
    writer_.writeEvent("resume");
}

// --- summary ------------------------------------------------------------------------

StoredSettings readSettings(const engine::UserDefault& store) {
    StoredSettings s;
    // The second argument is what a key that was never saved reads as: a fresh store gives no
    // diamonds, a high score of 0, sounds on and the first skin. Nothing is written back.
    s.countDiamonds = store.getIntegerForKey("countDiamonds", 0);
    s.highScore = store.getIntegerForKey("highScore", 0);
    s.enabledSounds = store.getBoolForKey("enabledSounds", true);
    s.currentSkin = store.getStringForKey("currentSkin", "hero1");
    s.gameSpeed = PlayerSettings::gameSpeedIn(store);
    s.assistHighScore = store.getIntegerForKey(settings_keys::kAssistHighScore, 0);
    return s;
}

std::optional<int> playScore(const engine::Scene* scene) {
    // Looks through a transition, so a run that ends while the play scene is coming in still gives
    // its score. A null scene passes through both casts and gives no score.
    if (auto* t = dynamic_cast<const engine::TransitionScene*>(scene))
        scene = t->getInScene();
    if (auto* hud = rootLayer<PlayInterfaceLayer>(scene))
        return hud->getScore();
    return std::nullopt;
}

// Reads the live director, so it must be called before the director goes. The wall time, the
// timing and the autopilot's part are not filled in here and are left to the caller.
Summary captureSummary(engine::Director& director, long frames) {
    Summary s;
    s.frames = frames;
    const engine::Size design = director.getWinSize();
    s.designWidth = design.width;
    s.designHeight = design.height;
    s.k = k();
    s.scene = sceneName(director.getRunningScene());
    s.score = playScore(director.getRunningScene());
    s.settings = readSettings(*director.getUserDefault());
    return s;
}

namespace {
std::string autopilotPart(const std::optional<AutopilotSummary>& a) {
    // Without an autopilot the key is left out altogether, not written as null. Otherwise the text
    // brings its own leading comma, because it follows the timing directly.
    if (!a)
        return {};
    return ",\"autopilot\":{\"taps\":" + std::to_string(a->taps) +
           ",\"plans\":" + std::to_string(a->plans) + ",\"highest\":" + jsonNumber(a->highest) +
           ",\"heroDied\":" + jsonBool(a->heroDied) + "}";
}
}  // namespace

std::string fixedText(double value, int decimals) {
    char buf[48];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // to_chars ignores the locale, so the decimal separator is a point and the JSON stays valid.
    // With 3 decimals 1.23456 becomes 1.235. A value too long for the buffer gives 0 instead of
    // cut-off text.
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : "0";
#else
    // Without a float to_chars (the web's library) the C locale is the only one.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
#endif
}

std::string summaryLine(const Summary& s) {
    // Wall time gets three fixed decimals instead of the shortest form used for the other numbers.
    // The timing text is placed between commas without braces, so it has to be bare key and value
    // pairs.
    const std::string wallText = fixedText(s.wallSeconds, 3);
    return "{\"frames\":" + std::to_string(s.frames) +
           ",\"design\":{\"w\":" + jsonNumber(s.designWidth) +
           ",\"h\":" + jsonNumber(s.designHeight) + "},\"k\":" + jsonNumber(s.k) +
           ",\"scene\":" + jsonString(s.scene) + ",\"score\":" + jsonOptional(s.score) +
           ",\"settings\":{\"countDiamonds\":" + std::to_string(s.settings.countDiamonds) +
           ",\"highScore\":" + std::to_string(s.settings.highScore) +
           ",\"enabledSounds\":" + jsonBool(s.settings.enabledSounds) +
           ",\"currentSkin\":" + jsonString(s.settings.currentSkin) +
           ",\"gameSpeed\":" + std::to_string(s.settings.gameSpeed) +
           ",\"assistHighScore\":" + std::to_string(s.settings.assistHighScore) +
           "},\"wallSeconds\":" + wallText + "," + timingJson(s.timing) +
           autopilotPart(s.autopilot) + "}";
}

}  // namespace zelvor::host
