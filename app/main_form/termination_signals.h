#pragma once
// A termination signal (SIGTERM, SIGINT, SIGHUP) ends the program the way a
// "close" from a second start does, so the recording reaches the disk: the
// handler only writes a byte into a pipe, and the UI thread, watching the
// pipe, asks the main form to close. The desktop window's close button does
// the same (the device's own close requests of its forms are not this).

class FormMain;

// Makes the pipe and installs the handlers; called once at the start, before
// the platform starts any thread. Without a pipe the signals keep their
// default action.
void install_termination_signals();

// Watches the pipe for form while it lives (nothing without a pipe), and
// takes the desktop's close request.
class TerminationWatch {
public:
    explicit TerminationWatch(FormMain& form);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    int watch_ = 0;
};
