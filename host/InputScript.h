#pragma once
// Scripted input for the runner: one event per line, stamped with the frame
// before whose updates it is delivered.
//
//   <frame> touch down <x> <y>      <frame> key down <KEY>
//   <frame> touch move <x> <y>      <frame> key up <KEY>
//   <frame> touch up <x> <y>        <frame> text <utf-8 text>
//   <frame> touch cancel <x> <y>    <frame> background
//   <frame> wheel <dx> <dy> <x> <y> <frame> hover <x> <y>
//   <frame> drop <path>
//
// Frames count from 1. Points are design points of the window, origin bottom
// left, y up. A touch may end with its finger's id (0, the mouse, when left
// out; a recording keeps the ids apart). `background` is the window left and
// come back to before the frame (focus lost, minimised): a running run pauses. KEY is a letter A-Z,
// a digit 0-9 or one of SPACE ALT CTRL SHIFT ESC ENTER DEL BACKSPACE HOME END LEFT RIGHT UP DOWN
// PAGEUP PAGEDOWN F1 F11 PLUS MINUS SLASH. A wheel turns by dx, dy steps (dy > 0 away from the
// user) with the pointer at x, y; hover moves the pointer without a button; drop is a file dropped
// on the window. '#' starts a comment (also in a text line: a text runs up to the first '#' or the
// end of the line, without its trailing blanks); blank lines are ignored.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

namespace engine {
class Application;
class Director;
}  // namespace engine

namespace zelvor::host {

struct ScriptEvent {
    enum class Kind {
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        Text,
        Wheel,
        Hover,
        TouchCancel,
        Background,
        Drop,
    };
    long frame = 0;
    Kind kind = Kind::TouchDown;
    int id = 0;                                      // touches: the finger
    engine::Vec2 point;                              // touches, wheel, hover
    engine::Vec2 scroll;                             // wheel
    engine::KeyCode key = engine::KeyCode::Unknown;  // keys
    std::string text;                                // text; a drop's path
    int line = 0;                                    // where it stood in the script
};

class InputScript {
  public:
    // Events by frame; events of one frame keep their order in the script.
    const std::vector<ScriptEvent>& events() const { return events_; }
    bool empty() const { return events_.empty(); }

    // Hands the events of `frame` to the director's input queue (the path the
    // window's input takes), in script order. Frames must be asked for in
    // increasing order; events of frames that were skipped are dropped.
    // `background` goes to `app` at once (without one it is left out).
    void queueFrame(long frame, engine::Director& director, engine::Application* app = nullptr);
    void add(const ScriptEvent& event) { events_.push_back(event); }

  private:
    friend struct InputScriptParser;
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
};

struct InputScriptResult {
    InputScript script;
    // "line N: what is wrong: the line"; empty when the script is good.
    std::string error;
    bool ok() const { return error.empty(); }
};

// The line that parses back as `event` (without a newline); empty for an
// event no line can hold (a text with '#', a key without a name).
std::string scriptLine(const ScriptEvent& event);

// The largest touch id a line may give.
constexpr int kMaxTouchId = 9999;

// Parses a whole script. The first bad line stops it.
InputScriptResult parseInputScript(std::string_view text);

// Reads and parses the file; an error names the flag and the file
// ("--input moves.txt: line 3: ...").
InputScriptResult readInputScript(const std::string& path);

}  // namespace zelvor::host
