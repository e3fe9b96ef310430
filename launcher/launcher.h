#pragma once
// The launcher: shows the splash picture that fits the screen in a centred
// window without caption, starts the main program with the launcher's own
// arguments, and closes its window at the first 5-second tick after the main
// program's window exists, or after 20 seconds at the latest. It never waits
// for the main program; it collects it on each tick should it end early.
//
// One launcher at a time: a second start while a splash is up brings that
// splash to the front and starts nothing. The rule holds across processes
// through the platform's named lock "Launcher_Wayrune"; the running launcher
// serves the single-instance channel of that name, so a later start can ask
// it to raise its window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/messages.h"
#include "platform/core/window.h"

namespace plat {
class Bitmap;
class NamedMutex;
}  // namespace plat

namespace launcher {

inline constexpr wchar_t kProgramName[] = L"Wayrune";             // titles, and the started file's name
inline constexpr wchar_t kLauncherClass[] = L"Launcher_Wayrune";  // the splash window's class
inline constexpr wchar_t kMainWindowClass[] = L"SkinnerClass_Wayrune";

inline constexpr uintptr_t kLimitTimer = 1;  // closes the splash whatever happens
inline constexpr uint32_t kLimitMs = 20000;
inline constexpr uintptr_t kLookTimer = 2;  // looks for the main program's window
inline constexpr uint32_t kLookMs = 5000;

// What the launcher asks of the world outside its window; tests replace it.
struct Services {
    // Whether the main program's window (class kMainWindowClass, title
    // kProgramName) exists, in this or another process.
    std::function<bool()> main_window_exists;
    // Asks a launcher running in another process to bring its splash forward.
    std::function<void()> raise_other_launcher;
    // Starts the program file with the arguments: a process id, or -1 with a
    // reason in *error.
    std::function<int(const std::string& path, const std::vector<std::string>& arguments, std::string* error)>
        start_program;
};

// The real ones: window look-ups over the single-instance channels, and the
// platform's program start.
Services system_services();

class Launcher {
public:
    explicit Launcher(Services services);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Brings up the splash and starts the main program with `arguments`
    // unchanged. False when another launcher runs (its splash is brought
    // forward) or the window cannot be made: nothing is started then.
    bool start(const std::vector<std::string>& arguments, int show_command = plat::SW_SHOWNORMAL);
    // Runs the message loop until the splash closes; the quit code.
    int run();

    plat::Window window() const { return window_; }
    int splash_width() const { return width_; }
    int splash_height() const { return height_; }
    // The started program's process id; -1 when none was started or it has
    // been collected.
    int child() const { return child_; }
    // The reason the main program could not be started; empty when it was.
    const std::string& start_error() const { return start_error_; }

private:
    static plat::LResult window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp);
    void paint();
    void on_timer(uintptr_t id);
    void collect_child();
    void close_window();

    Services services_;
    std::unique_ptr<plat::NamedMutex> lock_;
    bool listening_ = false;
    plat::Window window_;
    plat::Bitmap* splash_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int child_ = -1;
    std::string start_error_;
};

}  // namespace launcher
