/*
 * Sorts SDL events into input for the sink and leaves the rest to the caller. Places are converted
 * to design points, then the left button and the fingers reach the pointer tracker as touches,
 * while the wheel, the other buttons, hover moves, keys, text and dropped files go straight to the
 * sink. pointerDesign_ carries the last mouse place between events, because the wheel is reported
 * at it. The view and window size must be current before an event is handled, as both shape the
 * conversion.
 */
#include "engine/backend/sdl/SdlInput.h"

#include <SDL.h>

#include <algorithm>

#include "engine/director/View.h"

namespace engine {

// Digits are matched first by position, then letters by what the layout types, then the named
// keys. Keys without a case, right Alt among them, give Unknown.
KeyCode keyCodeFromSdl(SDL_Keycode key, SDL_Scancode scancode) {
    // The editor's digits are positions on the main row (on some layouts the
    // row types symbols without Shift), so they go by scancode.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        // Needs Digit1 to Digit9 to be consecutive in KeyCode, as the scancodes are: the 3 key is
        // offset 2, hence Digit3.
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) +
                                    (scancode - SDL_SCANCODE_1));
    }
    // SDL numbers 0 after 9, so it cannot join the range above.
    if (scancode == SDL_SCANCODE_0) {
        return KeyCode::Digit0;
    }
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
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_F1:
            return KeyCode::F1;
        case SDLK_F11:
            return KeyCode::F11;
        // SDL reports the key without Shift, so = stands for plus where the two share a key; / and
        // ? are paired likewise below.
        case SDLK_PLUS:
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

// runDesktop passes the frame's size here: with its letterbox set, SDL already reports the mouse
// in frame points.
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
    if (ww <= 0 || wh <= 0 || frame.width <= 0 || frame.height <= 0)
        return view_->frameToDesign({x, y});
    // The frame is shown in the largest rectangle of its shape, bars around it.
    const float s = std::min(ww / frame.width, wh / frame.height);
    // A 960 by 640 frame in a 1920 by 1080 window gives s = min(2, 1.6875) = 1.6875, a shown width
    // of 1620 and a left bar of 150, so window x 960 becomes frame x 480. Points on the bars are
    // not clamped here: x 0 becomes about -89.
    const float left = (ww - frame.width * s) / 2, top = (wh - frame.height * s) / 2;
    return view_->frameToDesign({(x - left) / s, (y - top) / s});
}

void SdlInput::handleButton(const SDL_MouseButtonEvent& b) {
    // Touch screens also fake mouse events; the fingers are handled as such.
    if (b.which == SDL_TOUCH_MOUSEID)
        return;
    const bool pressed = b.type == SDL_MOUSEBUTTONDOWN;
    // Stored before the button is looked at, so even a button the game ignores updates the place
    // used by the next wheel event.
    pointerDesign_ = windowToDesign(static_cast<float>(b.x), static_cast<float>(b.y));
    if (b.button == SDL_BUTTON_MIDDLE || b.button == SDL_BUTTON_RIGHT) {
        sink_.mouseButton(
            b.button == SDL_BUTTON_MIDDLE ? MouseEvent::Button::Middle : MouseEvent::Button::Right,
            pressed, pointerDesign_);
    }
    if (b.button == SDL_BUTTON_LEFT)
        pointers_.mouse(pressed ? TouchPhase::Began : TouchPhase::Ended, pointerDesign_);
}

bool SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
            // SDL marks reversed (natural) scrolling as flipped; negating restores the usual
            // signs, so a y of -1 becomes 1.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            sink_.wheel(Vec2(dx, dy), pointerDesign_);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handleButton(e.button);
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) {
                return true;
            }
            pointerDesign_ =
                windowToDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            // The hover place is sent whether or not a button is held; the tracker then moves or
            // ends the touch.
            sink_.mouseMove(pointerDesign_);
            // Without the button the release happened where we could not see it.
            pointers_.mouse(
                e.motion.state & SDL_BUTTON_LMASK ? TouchPhase::Moved : TouchPhase::Ended,
                pointerDesign_);
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Size frame = view_->getFrameSize();
            // Finger coordinates run from 0 to 1 across the window, so 0.5 in a width of 960 is
            // 480. With no window size known they are scaled by the frame instead, with no bars to
            // take off.
            const Vec2 design =
                windowWidth_ > 0 && windowHeight_ > 0
                    ? windowToDesign(e.tfinger.x * static_cast<float>(windowWidth_),
                                     e.tfinger.y * static_cast<float>(windowHeight_))
                    : view_->frameToDesign({e.tfinger.x * frame.width, e.tfinger.y * frame.height});
            pointers_.finger(e.type == SDL_FINGERDOWN     ? TouchPhase::Began
                             : e.type == SDL_FINGERMOTION ? TouchPhase::Moved
                                                          : TouchPhase::Ended,
                             e.tfinger.fingerId, design);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // A held key is one press, not a stream of them.
            if (e.key.repeat) {
                // Typing is not affected: a held key still repeats through SDL_TEXTINPUT.
                return true;
            }
            const KeyCode key = keyCodeFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
            if (key != KeyCode::Unknown) {
                sink_.key(key, e.type == SDL_KEYDOWN);
            }
            return true;
        }
        case SDL_TEXTINPUT:
            sink_.text(e.text.text);
            return true;
        case SDL_TEXTEDITING:
            return true;  // an input method's unfinished composition
        case SDL_DROPFILE:
            if (e.drop.file) {
                sink_.fileDropped(e.drop.file);
                // SDL allocated the name and leaves freeing it to the receiver, so it is released
                // once the sink has returned.
                SDL_free(e.drop.file);
            }
            return true;
        default:
            // Lets runDesktop try the gamepads and then its own window events.
            return false;
    }
}

}  // namespace engine
