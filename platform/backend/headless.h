#pragma once
// The headless backend: no display. The screen is a bitmap composed from the
// visible windows, time is virtual (it jumps ahead when the UI thread is
// idle), and input comes from a script or from the C++ calls below.
//
// Script: one command per line, '#' starts a comment, words split on spaces,
// "double quotes" group words. Commands run in order when the UI thread is
// idle and their time has come; `wait` moves the time of the next ones on.
//   wait MS                 let MS milliseconds of (virtual) time pass
//   tap X Y                 press and release at screen point X,Y
//   down X Y | move X Y | up X Y
//   hold X Y [MS]           press, release MS later (default: hold time + 100)
//   dbltap X Y              two taps at once
//   key NAME [CHAR]         press and release a key (names: enter, back,
//                           tab, esc, space, left, right, up, down, home, end,
//                           pgup, pgdn, delete, insert, shift, ctrl, alt,
//                           f1..f12, a letter or digit, or a number)
//   keydown NAME | keyup NAME
//   text TEXT               committed text (the rest of the line)
//   softkey 1|2             soft key press
//   back                    the Back key
//   rotate                  swap the screen's width and height
//   close                   WM_CLOSE to the active window (a device's close request)
//   window-close            the desktop window's close button (platform.h
//                           desktop_close_request)
//   time "YYYY-MM-DD hh:mm:ss[.mmm]"   set the local time
//   shot FILE               write the screen as PNG
//   quit [CODE]             end the run
// When the last step of a loaded script has run (a trailing wait included),
// the run ends: WM_QUIT with exit code 0.
// Commands added with add_script_command() come first (they may replace a
// built-in one). An unknown command or bad arguments stop the script and end
// the run with exit code QUIT_SCRIPT_ERROR; the reason is in script_errors().
#include <functional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/pixels.h"

namespace plat::headless {

constexpr int QUIT_SCRIPT_ERROR = 2;

// Installs the backend and switches to the virtual clock. Stopping removes it
// (pending script steps are dropped).
void start();
void stop();
bool running();

// Script steps are appended after the ones still pending; times count from
// now (or from the last pending step). False with a reason on a syntax error
// (nothing is added then).
bool load_script(const std::string& text, std::string* error = nullptr);
bool load_script_file(const std::string& path, std::string* error = nullptr);
// Runs one command line at once (a wait lets the time pass while dispatching).
bool run_script_command(const std::string& line, std::string* error = nullptr);
// Splits a line the way the script does (blanks; "double quotes" group
// words; '#' starts a comment). False with a reason on an unclosed quote.
bool split_script_line(const std::string& line, std::vector<std::string>& words, std::string* error = nullptr);
using ScriptCommand = std::function<bool(const std::vector<std::string>& args)>;
void add_script_command(const std::string& name, ScriptCommand fn);
bool script_pending();
const std::vector<std::string>& script_errors();

// Input, injected now (screen coordinates).
void tap(Point p);
void double_tap(Point p);
void press(Point p);
void drag(Point p);
void release(Point p);
void key(int vk, char32_t ch = 0);
void text(const std::wstring& t);
void soft_key(int index);
void back();
void rotate();
void close_active();

// The screen as composed now (valid until the next call), and as a PNG file.
PixelBuffer screen();
bool shot(const std::string& path, std::string* error = nullptr);

// The message loop: get, translate, dispatch until WM_QUIT or until nothing is
// left to do. Returns the exit code (0 for a run that ran out of work).
int run();
// Dispatches for ms of virtual time (timers and script steps on the way).
// Returns false when WM_QUIT came first (it is posted again for the caller).
bool run_for(uint64_t ms);
// Dispatches what is ready now, without letting time pass.
void run_until_idle();

// For a program that serves real input for a while (a receiver, another
// process): ms milliseconds of real time passed. The virtual clock moves on
// by as much, so timers and intervals measured on the clock follow real time
// while the input does, and the pending script steps move on with it, so the
// script's own waits keep their length.
void real_time_passed(uint64_t ms);

}  // namespace plat::headless
