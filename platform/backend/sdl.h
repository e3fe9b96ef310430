#pragma once
// The SDL2 backend: one window of the profile's screen size times a zoom,
// showing the composed screen. Real time. Input:
//   left button         stylus (down, move, up); double click by the queue's rule
//   right button        a press whose tap-and-hold is complete at once
//   keys                virtual keys; F1/F2 soft keys, F3/F4 call and end keys,
//                       F12 also the end key, Escape the Back key (the shell's
//                       key filter decides what they mean); typed text arrives
//                       as WM_CHAR or a composition
//   window close        the desktop's close request (platform.h
//                       desktop_close_request: the program's handler, else
//                       WM_CLOSE to the active window)
// Cross-thread posts wake the queue, which also polls SDL every 10 ms while it
// waits. SDL_VIDEODRIVER=offscreen (or dummy) runs it without a display.
// The backend lives in its own shared module, libwrplat_sdl.so beside
// libwrplat, opened by start() on first use: programs that stay headless
// never load SDL.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::sdl {

struct SdlOptions {
    int zoom = 0;  // 0: 2 for screens up to 320 pixels wide, else 1
    std::string title = "Wayrune";
};

// Opens the window and installs the backend (and the real clock). False with
// a reason when the module cannot be loaded ("cannot load the window backend:
// ...") or SDL cannot start.
bool start(const SdlOptions& options, std::string* error = nullptr);
void stop();
bool running();
int zoom();

// Composes and shows the screen now.
void present();
// A copy of what the window shows (after zoom), as 0x00RRGGBB pixels.
bool read_window(std::vector<uint32_t>& pixels, int& width, int& height);

// Where the module is looked for; use_module_path("") goes back to the file
// beside libwrplat. Once loaded the module stays.
std::string module_path();
void use_module_path(const std::string& path);

}  // namespace plat::sdl
