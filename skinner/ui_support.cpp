/*
 * Sends UI log text to one observer, which is kept in a heap object that is never freed so it
 * stays usable until exit. ui_fatal logs first, then either calls liba::fatal_error, when
 * base/fatal.h exists at build time, or prints to stderr and ends the process with status 70.
 */
#include "skinner/ui_support.h"

#include <cstdio>
#include <unistd.h>

#include "base/text.h"

#if __has_include("base/fatal.h")
#include "base/fatal.h"
#define WR_UI_HAS_FATAL 1
#endif

namespace skinner {

namespace {
LogObserver& observer() {
    static LogObserver* o = new LogObserver();  // deliberately leaked: used until exit
    return *o;
}
}  // namespace

void set_ui_log_observer(LogObserver o) { observer() = std::move(o); }

void ui_log(const std::wstring& text) {
    if (observer()) observer()(text);
}

void ui_fatal(const std::wstring& where, const std::wstring& what) {
    ui_log(L"Gluck: " + what + L" @ " + where + L"\n");
#ifdef WR_UI_HAS_FATAL
    liba::fatal_error(where, what);
#else
    std::fprintf(stderr, "Gluck: %s @ %s\n", liba::to_narrow(what).c_str(), liba::to_narrow(where).c_str());
    // _exit does not flush stdio buffers, so stderr is flushed first.
    std::fflush(stderr);
    _exit(70);
#endif
}

}  // namespace skinner
