// The SDL2 backend, built as its own shared module (libwrplat_sdl.so) so that
// only programs that open a window load SDL; libwrplat calls it through the
// table of platform/backend/sdl_module.h.
#include <SDL.h>

#include <algorithm>

#include "platform/backend/sdl_module.h"

#include "platform/core/backend.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/input.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "util/utf.h"
#include "platform/core/window.h"

namespace plat::sdl {
namespace {

// The virtual key of an SDL key, and the character the key makes by itself
// (typed characters come as text input).
int virtual_key(SDL_Keycode k, char32_t& ch) {
    // Only Return, Backspace, Tab and Escape give a character of their own; every other key
    // reports 0 here, and typed characters arrive separately as SDL_TEXTINPUT.
    ch = 0;
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: ch = U'\r'; return VK_RETURN;
        case SDLK_BACKSPACE: ch = 8; return VK_BACK;
        case SDLK_TAB: ch = 9; return VK_TAB;
        case SDLK_ESCAPE: ch = 27; return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_APPLICATION: return VK_APPS;
        case SDLK_F1: return VK_F1;
        case SDLK_F2: return VK_F2;
        case SDLK_F3: return VK_F3;
        // F12 falls through to the same virtual key as F4, so both act as one key.
        case SDLK_F4:
        case SDLK_F12: return VK_F4;
        default: break;
    }
    // SDL letter keycodes are the contiguous lowercase ASCII codes, so they map to uppercase
    // virtual keys: SDLK_c gives 'A' + 2 = 'C'. Digits map the same way to '0'..'9'. Any other key
    // returns 0, which handle() treats as not input.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    return 0;
}

// Where the device screen (width x height) lies in a window of the given
// size: at the largest whole zoom that fits, centred; in a window smaller
// than the screen, shrunk to fit. Either way the whole screen shows.
SDL_Rect fit_screen(int width, int height, int window_width, int window_height) {
    // With any size zero or negative there is nothing to fit, so the screen keeps its own size at
    // the window's origin.
    if (width <= 0 || height <= 0 || window_width <= 0 || window_height <= 0) return SDL_Rect{0, 0, width, height};
    // Example: a 240x320 screen in an 800x700 window gives min(3, 2) = 2, so 480x640 centred at
    // (160, 30).
    const int whole = std::min(window_width / width, window_height / height);
    int w = width * whole, h = height * whole;
    if (whole < 1) {
        // Shrunk, keeping the screen's proportions.
        if (static_cast<long long>(window_width) * height <= static_cast<long long>(window_height) * width) {
            w = window_width;
            // At least one pixel is kept so a very narrow window never yields an empty rectangle.
            h = std::max(1, static_cast<int>(static_cast<long long>(height) * window_width / width));
        } else {
            h = window_height;
            w = std::max(1, static_cast<int>(static_cast<long long>(width) * window_height / height));
        }
    }
    return SDL_Rect{(window_width - w) / 2, (window_height - h) / 2, w, h};
}

// Installed as the current backend by window_start; it owns the SDL window and a pixel buffer that
// compose_screen fills.
class SdlBackend : public Backend {
public:
    SDL_Window* window = nullptr;
    int zoom = 1;
    int width = 0, height = 0;
    std::vector<uint32_t> screen;
    // Set by a left or right press inside the view, so a release only injects pointer-up when its
    // press was injected.
    bool left_down = false;
    SDL_Rect view{0, 0, 0, 0};  // where the screen lies in the window

    // Drains every queued SDL event, returns whether any became input or a close request, and
    // repaints when take_screen_dirty reports a change.
    bool pump() override {
        bool any = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) any = handle(e) || any;
        if (take_screen_dirty()) show();
        return any;
    }
    int wait_slice_ms() override { return 10; }

    // A window pixel as a screen point (outside the screen: on its edge).
    Point to_screen(int x, int y) const {
        // Before a view is known, window pixels pass through unchanged.
        if (view.w <= 0 || view.h <= 0) return Point{x, y};
        const auto map = [](int v, int origin, int view_size, int size) {
            // Example: view x = 160, w = 480 on a 240-wide screen; window x 400 gives 240*240/480
            // = 120. Points outside the view are clamped onto the edge, so a drag leaving the
            // screen keeps reporting.
            const long long p = static_cast<long long>(v - origin) * size / view_size;
            return static_cast<int>(std::clamp<long long>(p, 0, size - 1));
        };
        return Point{map(x, view.x, view.w, width), map(y, view.y, view.h, height)};
    }
    bool in_view(int x, int y) const {
        return x >= view.x && y >= view.y && x < view.x + view.w && y < view.y + view.h;
    }

    bool handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                // A press on the border around the screen touches nothing.
                if (!in_view(e.button.x, e.button.y)) return false;
                if (e.button.button == SDL_BUTTON_LEFT) {
                    left_down = true;
                    inject_pointer_down(to_screen(e.button.x, e.button.y));
                    return true;
                }
                if (e.button.button == SDL_BUTTON_RIGHT) {
                    // The right button injects a press whose hold is already complete and shares
                    // left_down, so its release also ends it.
                    left_down = true;
                    inject_hold_press(to_screen(e.button.x, e.button.y));
                    return true;
                }
                return false;
            case SDL_MOUSEBUTTONUP:
                // Either button ends the press; which button started it is not checked.
                if ((e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) && left_down) {
                    left_down = false;
                    inject_pointer_up(to_screen(e.button.x, e.button.y));
                    return true;
                }
                return false;
            case SDL_MOUSEMOTION: inject_pointer_move(to_screen(e.motion.x, e.motion.y)); return true;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                char32_t ch = 0;
                int vk = virtual_key(e.key.keysym.sym, ch);
                if (!vk) return false;
                if (e.type == SDL_KEYDOWN)
                    inject_key_down(vk, ch);
                else
                    inject_key_up(vk);
                return true;
            }
            case SDL_TEXTINPUT: {
                // SDL delivers UTF-8; an empty conversion injects nothing.
                std::wstring t = util::wide_from_utf8(e.text.text);
                if (t.empty()) return false;
                inject_text(t);
                return true;
            }
            case SDL_QUIT:
                // The window's close button: the desktop asks the program to end.
                desktop_close_request();
                return true;
            case SDL_WINDOWEVENT:
                // Repainting is not input, so these events still count as unhandled.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) show();
                return false;
            default: return false;
        }
    }

    void show() {
        const DeviceProfile& p = device_profile();
        // When the profile's size changes, for example after a rotation, the window is asked for
        // the new size times the zoom.
        if (p.width != width || p.height != height) {
            width = p.width;
            height = p.height;
            SDL_SetWindowSize(window, width * zoom, height * zoom);
        }
        // The buffer is cleared to 0 before each compose.
        screen.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        PixelBuffer b{screen.data(), width, height, width};
        compose_screen(b);
        SDL_Surface* dst = SDL_GetWindowSurface(window);
        SDL_Surface* src =
            SDL_CreateRGBSurfaceWithFormatFrom(screen.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
        if (dst && src) {
            // The window system may have made the window larger or smaller
            // than asked: the screen is fitted into what it is now.
            view = fit_screen(width, height, dst->w, dst->h);
            // The black fill is needed only when the view leaves a border.
            if (view.w != dst->w || view.h != dst->h) SDL_FillRect(dst, nullptr, SDL_MapRGB(dst->format, 0, 0, 0));
            SDL_Rect to = view;
            // A plain blit at the exact size; any other size is scaled.
            if (view.w == width && view.h == height)
                SDL_BlitSurface(src, nullptr, dst, &to);
            else
                SDL_BlitScaled(src, nullptr, dst, &to);
            SDL_UpdateWindowSurface(window);
        }
        if (src) SDL_FreeSurface(src);
    }
};

// The single backend instance; window_start does nothing while it is set.
SdlBackend* g_sdl = nullptr;

bool window_start(const SdlOptions& options, std::string* error) {
    if (g_sdl) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("SDL: ") + SDL_GetError();
        return false;
    }
    const DeviceProfile& p = device_profile();
    auto* b = new SdlBackend;
    // A requested zoom is capped at 8; 0 or less picks 2 for screens up to 320 wide, so a 240x320
    // profile opens a 480x640 window.
    b->zoom = options.zoom > 0 ? std::min(options.zoom, 8) : (p.width <= 320 ? 2 : 1);
    b->width = p.width;
    b->height = p.height;
    b->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 p.width * b->zoom, p.height * b->zoom, SDL_WINDOW_RESIZABLE);
    b->view = SDL_Rect{0, 0, p.width * b->zoom, p.height * b->zoom};
    // On failure the backend is freed and the video subsystem quit, undoing the init above.
    if (!b->window) {
        if (error) *error = std::string("SDL window: ") + SDL_GetError();
        delete b;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_StartTextInput();
    // g_sdl is set before set_backend, and show() paints the first frame once the backend is
    // installed.
    g_sdl = b;
    use_virtual_clock(false);
    set_backend(b);
    b->show();
    return true;
}

void window_stop() {
    if (!g_sdl) return;
    // Another backend may have been installed since; it is left in place.
    if (current_backend() == g_sdl) set_backend(nullptr);
    SDL_StopTextInput();
    SDL_DestroyWindow(g_sdl->window);
    delete g_sdl;
    g_sdl = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool window_running() { return g_sdl != nullptr; }
int window_zoom() { return g_sdl ? g_sdl->zoom : 0; }

void window_present() {
    if (g_sdl) g_sdl->show();
}

bool window_read_window(std::vector<uint32_t>& pixels, int& width, int& height) {
    if (!g_sdl) return false;
    SDL_Surface* s = SDL_GetWindowSurface(g_sdl->window);
    if (!s) return false;
    // Converting to RGB888 gives 32-bit pixels; rows are read through pitch, which may exceed
    // width*4, and the top byte is masked off.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    if (!conv) return false;
    width = conv->w;
    height = conv->h;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    SDL_LockSurface(conv);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00FFFFFFu;
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

// SDL's clipboard calls need the video subsystem, so the clipboard is ready only while it is
// initialised.
bool clipboard_ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool clipboard_set(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

bool clipboard_get(std::string& utf8) {
    if (!SDL_HasClipboardText()) return false;
    // SDL returns an allocated copy that must be released with SDL_free after it is copied into
    // utf8.
    char* raw = SDL_GetClipboardText();
    if (!raw) return false;
    utf8 = raw;
    SDL_free(raw);
    return true;
}

void clipboard_clear() { SDL_SetClipboardText(""); }

// The initialiser is positional, so its order must follow ModuleApi's fields; the loader rejects a
// table whose version differs from its own.
const ModuleApi kApi = {kSdlModuleVersion, window_start,   window_stop,        window_running,
                        window_zoom,       window_present, window_read_window, clipboard_ready,
                        clipboard_set,     clipboard_get,  clipboard_clear};

}  // namespace
}  // namespace plat::sdl

// C linkage and default visibility let the loader find this entry by its plain name; the table it
// returns is static and lives as long as the module.
extern "C" __attribute__((visibility("default"))) const plat::sdl::ModuleApi* wrplat_sdl_module() {
    return &plat::sdl::kApi;
}
