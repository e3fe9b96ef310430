#pragma once
// The fatal report: the program's last resort for a state it cannot continue
// from (a broken invariant). It
//   1. writes "Gluck: " + what + " @ " + where + "\n" to the log and flushes it;
//   2. shows the message: through the presenter when one is installed and
//      this is the thread that installed it (the UI thread), otherwise as the
//      same line on stderr;
//   3. runs the pre-exit hook, if any (for example to save the current track);
//   4. ends the process at once with exit status 70, without any teardown.
// A fatal report raised while one is already running (from the presenter or
// the hook, or from another thread) ends the process at once.
#include <string>

namespace liba {

[[noreturn]] void fatal_error(std::wstring where, std::wstring what);

// Shows the message to the user (a message box with text what and caption
// where) and returns when the user has seen it.
using FatalPresenter = void (*)(const std::wstring& where, const std::wstring& what);
// Installs the presenter for the calling thread (nullptr removes it).
void set_fatal_presenter(FatalPresenter presenter);

using FatalHook = void (*)();
void set_fatal_pre_exit_hook(FatalHook hook);

constexpr int kFatalExitCode = 70;

}  // namespace liba
