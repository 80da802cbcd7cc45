/*
 * Translates SDL events into calls on the sink. handle() picks a branch by event type, converts
 * mouse and finger positions to design points, and updates its own press state before it reports a
 * touch. The left button and each finger are followed from Began through Moved to Ended, and
 * cancelAll closes whatever is still down. Conversion depends on the view and on the size given to
 * setWindowSize, so both should be up to date before events are handled.
 */
#include "engine/backend/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <set>

#include "engine/director/View.h"

namespace engine {

KeyCode keyCodeFromSdl(SDL_Keycode key, SDL_Scancode scancode) {
    // The editor's digits are positions on the main row (on some layouts the
    // row types symbols without Shift), so they go by scancode.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        // SDL numbers the scancodes 1 to 9 in a row with 0 after 9, so 0 needs its own test. The 3
        // key gives Digit1 plus 2, which relies on KeyCode keeping Digit1 to Digit9 consecutive.
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) +
                                    (scancode - SDL_SCANCODE_1));
    }
    if (scancode == SDL_SCANCODE_0) {
        return KeyCode::Digit0;
    }
    // Letters go by key code, so they follow the keyboard layout, unlike the digits. SDL reports
    // the unshifted key, so the lower-case range is enough.
    if (key >= SDLK_a && key <= SDLK_z) {
        return letterKey(static_cast<char>('a' + (key - SDLK_a)));
    }
    switch (key) {
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LGUI:  // the Command key: Mac users undo with it
        case SDLK_RGUI:
            return KeyCode::Ctrl;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return KeyCode::Shift;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_F1:
            return KeyCode::F1;
        case SDLK_F11:
            return KeyCode::F11;
        case SDLK_PLUS:
        // On a US layout plus is typed as Shift with the equals key, and SDL reports that key as
        // equals.
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            return KeyCode::Plus;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return KeyCode::Minus;
        case SDLK_SLASH:
        case SDLK_QUESTION:
            return KeyCode::Slash;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Enter;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        default:
            return KeyCode::Unknown;
    }
}

void SdlInput::setWindowSize(int width, int height) {
    windowWidth_ = width;
    windowHeight_ = height;
}

Vec2 SdlInput::windowToDesign(float x, float y) const {
    const Size frame = view_->getFrameSize();
    // The window may be a zoomed frame, or not the size asked for (a tiling
    // window manager); scale by what it really is.
    float ww = static_cast<float>(windowWidth_);
    float wh = static_cast<float>(windowHeight_);
    if (ww <= 0 || wh <= 0) {
        ww = frame.width * view_->getFrameZoom();
        wh = frame.height * view_->getFrameZoom();
    }
    // With no usable size the scale below would divide by zero, so the point is taken as a frame
    // point unchanged.
    if (ww <= 0 || wh <= 0 || frame.width <= 0 || frame.height <= 0)
        return view_->frameToDesign({x, y});
    // The frame is shown in the largest rectangle of its shape, bars around it.
    const float s = std::min(ww / frame.width, wh / frame.height);
    const float left = (ww - frame.width * s) / 2, top = (wh - frame.height * s) / 2;
    return view_->frameToDesign({(x - left) / s, (y - top) / s});
}

// Collects the ids in use and counts up from 1 to the first gap: with 1 and 3 down, the next
// finger gets 2. Starting above kMouseTouchId keeps fingers from colliding with the mouse.
int SdlInput::freeFingerId() const {
    std::set<int> used;
    for (const auto& [finger, f] : fingers_) {
        used.insert(f.id);
    }
    int id = kMouseTouchId + 1;
    while (used.count(id)) {
        ++id;
    }
    return id;
}

bool SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
            // SDL marks the values as flipped when the system reverses scrolling; negating them
            // gives the sink the same sign convention in both modes.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            // The scroll is reported at the last position seen in a button or motion event, not at
            // one read from the wheel event.
            sink_.wheel(Vec2(dx, dy), pointerDesign_);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Touch screens also fake mouse events; the fingers are handled as such.
            if (e.button.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            pointerDesign_ =
                windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.button.button == SDL_BUTTON_MIDDLE || e.button.button == SDL_BUTTON_RIGHT) {
                sink_.mouseButton(e.button.button == SDL_BUTTON_MIDDLE ? MouseEvent::Button::Middle
                                                                       : MouseEvent::Button::Right,
                                  true, pointerDesign_);
            }
            // A second left press without a release between them does not begin another touch.
            if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                mouseDesign_ =
                    windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                sink_.touch(TouchPhase::Began, kMouseTouchId, mouseDesign_);
            }
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            pointerDesign_ =
                windowToDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            sink_.mouseMove(pointerDesign_);
            // The pointer move has been reported by now; without a left press there is no touch to
            // move.
            if (!mouseDown_) {
                return true;
            }
            mouseDesign_ =
                windowToDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            if (!(e.motion.state & SDL_BUTTON_LMASK)) {
                // The release happened where we could not see it.
                mouseDown_ = false;
                sink_.touch(TouchPhase::Ended, kMouseTouchId, mouseDesign_);
                return true;
            }
            sink_.touch(TouchPhase::Moved, kMouseTouchId, mouseDesign_);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            pointerDesign_ =
                windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.button.button == SDL_BUTTON_MIDDLE || e.button.button == SDL_BUTTON_RIGHT) {
                sink_.mouseButton(e.button.button == SDL_BUTTON_MIDDLE ? MouseEvent::Button::Middle
                                                                       : MouseEvent::Button::Right,
                                  false, pointerDesign_);
            }
            // A release with no press on record, as after cancelAll, ends nothing, so the sink
            // gets no second end for the same touch.
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                mouseDesign_ =
                    windowToDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                sink_.touch(TouchPhase::Ended, kMouseTouchId, mouseDesign_);
            }
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Size frame = view_->getFrameSize();
            // SDL gives finger positions as fractions of the window, so 0.5 in a 1600 wide window
            // is 800. Until a window size is set, the fractions are applied to the frame instead.
            const Vec2 design =
                windowWidth_ > 0 && windowHeight_ > 0
                    ? windowToDesign(e.tfinger.x * static_cast<float>(windowWidth_),
                                     e.tfinger.y * static_cast<float>(windowHeight_))
                    : view_->frameToDesign({e.tfinger.x * frame.width, e.tfinger.y * frame.height});
            const bool known = fingers_.count(e.tfinger.fingerId) != 0;
            if (e.type == SDL_FINGERDOWN) {
                if (known) {
                    return true;  // a second down for the same finger: keep the first
                }
                const int id = freeFingerId();
                fingers_.emplace(e.tfinger.fingerId, Finger{id, design});
                sink_.touch(TouchPhase::Began, id, design);
            } else if (known) {
                // Reached only for fingers on record; motion or release of a finger that cancelAll
                // dropped is ignored.
                Finger& f = fingers_.at(e.tfinger.fingerId);
                f.design = design;
                if (e.type == SDL_FINGERMOTION) {
                    sink_.touch(TouchPhase::Moved, f.id, design);
                } else {
                    // The id is copied because the erase leaves f dangling. Erasing first also
                    // means fingersDown() no longer counts this finger when the sink hears of the
                    // end.
                    const int id = f.id;
                    fingers_.erase(e.tfinger.fingerId);
                    sink_.touch(TouchPhase::Ended, id, design);
                }
            }
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key is one press, not a stream of them.
            if (e.key.repeat) {
                return true;
            }
            const KeyCode key = keyCodeFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
            if (key != KeyCode::Unknown) {
                sink_.key(key, e.type == SDL_KEYDOWN);
            }
            return true;
        }
        case SDL_TEXTINPUT:
            // Typed text is separate from key codes: pressing a letter can produce both a key call
            // and a text call.
            sink_.text(e.text.text);
            return true;
        case SDL_TEXTEDITING:
            return true;  // an input method's unfinished composition
        default:
            // Tells the caller that the event was not input, so it can deal with it elsewhere.
            return false;
    }
}

void SdlInput::cancelAll() {
    if (mouseDown_) {
        mouseDown_ = false;
        // Uses the last known drag position, since no event supplies one here.
        sink_.touch(TouchPhase::Cancelled, kMouseTouchId, mouseDesign_);
    }
    // The map is cleared only after the loop, so the sink must not feed finger events back into
    // handle() from this call: erasing the current entry would break the iteration.
    for (const auto& [finger, f] : fingers_) {
        sink_.touch(TouchPhase::Cancelled, f.id, f.design);
    }
    fingers_.clear();
}

}  // namespace engine
