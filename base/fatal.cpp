/*
 * Carries out the fatal report described in base/fatal.h. The presenter, the hook and the
 * presenter's thread are kept in atomics, so any thread may install or read them. The reporting
 * flag lets only the first report run the full sequence.
 */
#include "base/fatal.h"

#include "base/log.h"
#include "base/text.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace liba {

namespace {

std::atomic<FatalPresenter> presenter{nullptr};
std::atomic<FatalHook> pre_exit_hook{nullptr};
std::atomic<std::thread::id> presenter_thread;
std::atomic<bool> reporting{false};

// Loops because write may take only part of the text. An error or a zero-byte write ends it
// silently, since a fatal path has nowhere left to report.
void write_stderr(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void set_fatal_presenter(FatalPresenter p) {
    // Stored before the presenter: a report that loads the new presenter also sees the thread that
    // installed it.
    presenter_thread.store(std::this_thread::get_id());
    presenter.store(p);
}

void set_fatal_pre_exit_hook(FatalHook hook) { pre_exit_hook.store(hook); }

void fatal_error(std::wstring where, std::wstring what) {
    if (reporting.exchange(true)) {
        // A second report while the first runs: the first one finishes the job
        // unless it is this very thread.
        write_stderr("Gluck: " + to_narrow(what) + " @ " + to_narrow(where) + "\n");
        _exit(kFatalExitCode);
    }
    log_stream() << L"Gluck: " << what << L" @ " << where << L"\n";
    log_stream().flush();
    FatalPresenter p = presenter.load();
    if (p && std::this_thread::get_id() == presenter_thread.load())
        p(where, what);
    else
        write_stderr("Gluck: " + to_narrow(what) + " @ " + to_narrow(where) + "\n");
    if (FatalHook hook = pre_exit_hook.load()) hook();
    // _exit skips atexit handlers and static destructors, so no teardown code that might itself
    // fail or report runs.
    _exit(kFatalExitCode);
}

}  // namespace liba
