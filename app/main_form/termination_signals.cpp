/*
 * Turns termination signals and the desktop window's close button into a close request of the main
 * form, made on the UI thread. The signal handler only writes a byte into a non-blocking pipe;
 * TerminationWatch watches the read end, drains it, and asks the form to close unless a close was
 * already requested.
 */
#include "app/main_form/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/main_form/form_main.h"
#include "base/log.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"

namespace {

// Written by the signal handler: the one thing it may reach.
int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    // The write end is non-blocking, so a full pipe drops the byte and the handler never stalls.
    ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
    (void)n;
}

}  // namespace

void install_termination_signals() {
    // When the pipe cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

TerminationWatch::TerminationWatch(FormMain& form) {
    plat::set_desktop_close_handler([&form] {
        liba::log_stream() << L"WinMain window closed: closing\n";
        if (!form.close_requested()) form.request_close();
    });
    if (g_signal_pipe[0] < 0) return;
    watch_ = plat::add_fd_watch(g_signal_pipe[0], [&form](int fd) {
        char buffer[16];
        // Every waiting byte is read, so several signals in a row lead to a single close request.
        while (::read(fd, buffer, sizeof buffer) > 0) {}
        liba::log_stream() << L"WinMain termination signal: closing\n";
        if (!form.close_requested()) form.request_close();
    });
}

TerminationWatch::~TerminationWatch() {
    plat::set_desktop_close_handler(nullptr);
    if (watch_ != 0) plat::remove_fd_watch(watch_);
}
