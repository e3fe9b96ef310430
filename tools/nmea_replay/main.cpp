// nmea_replay FILE [--hz N | --baud N] [--loop] [--only-baud N] [--no-wait] [--wait-limit S]
//
// Plays a receiver capture on a pseudo-terminal: prints the terminal's device
// path on the first line of stdout, waits until a program opens and sets up
// that port (its own open would otherwise flush what came before), then
// writes the capture to it, paced as a receiver would send it ("#" comment
// lines left out):
//   --hz N        N fix epochs per second (the default, 1);
//   --baud N      bytes at the speed of an N-baud line (10 bits a byte);
//   --loop        start again at the end, until killed;
//   --only-baud N talk only while the port is set to N baud, like a real
//                 receiver behind a port set to the wrong rate;
//   --no-wait     start writing at once;
//   --wait-limit S  give up (exit status 3) when no program has set the port
//                 up within S seconds (default 300).
// It ends by itself when the process that started it is gone, so a script
// or test cut short never leaves it behind, waiting or playing for nobody.
// The capture is read in pieces as it is played, so a capture of any size
// (or with lines of any length) plays in bounded memory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "gps/receiver/nmea_capture.h"
#include "platform/sys/serial.h"
#include "tools/arg_parser.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: nmea_replay FILE [--hz N | --baud N] [--loop] [--only-baud N] [--no-wait] [--wait-limit S]\n");
}

[[noreturn]] void parent_gone() {
    std::fprintf(stderr, "nmea_replay: the process that started it is gone; ending\n");
    std::_Exit(0);
}

// Ends the process once its parent is gone (it is then adopted by another
// process, init when there is no closer one): whatever the main thread is
// blocked in, a wait for the port or a write nobody reads. A parent that
// ended before this start looked (adopted by init already) is gone too.
void end_with_parent() {
    const pid_t parent = ::getppid();
    if (parent == 1) parent_gone();
    std::thread([parent] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (::getppid() != parent) parent_gone();
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    std::string file;
    double hz = 1.0, wait_limit = 300;
    int baud = 0, only_baud = 0;
    bool loop = false, wait = true;
    // A positive number.
    auto positive = [](const char* text, double& out) {
        char* end = nullptr;
        out = std::strtod(text, &end);
        return end != text && *end == '\0' && out > 0;
    };
    // An option's positive number handed to set.
    auto positive_to = [&](auto set) {
        return [&positive, set](const char* text) {
            double v = 0;
            if (!positive(text, v)) return false;
            set(v);
            return true;
        };
    };
    const bool read = wrtool::ArgParser()
                          .value("--hz", positive_to([&](double v) {
                                     hz = v;
                                     baud = 0;
                                 }))
                          .value("--baud", positive_to([&](double v) { baud = static_cast<int>(v); }))
                          .value("--only-baud", positive_to([&](double v) { only_baud = static_cast<int>(v); }))
                          .value("--wait-limit", positive_to([&](double v) { wait_limit = v; }))
                          .flag("--no-wait", [&] { wait = false; })
                          .flag("--loop", loop)
                          .words([&](const char* a) {
                              if (a[0] == '-') return false;
                              file = a;
                              return true;
                          })
                          .parse(argc, argv);
    if (!read) {
        usage();
        return 2;
    }
    if (file.empty() || !gps::CaptureReader(file).is_open()) {
        std::fprintf(stderr, "nmea_replay: cannot read %s\n", file.c_str());
        return 1;
    }
    end_with_parent();
    plat::PseudoTerminal pty;
    if (!pty.open() || !pty.hold_slave()) {
        std::fprintf(stderr, "nmea_replay: %s\n", pty.error_text().c_str());
        return 1;
    }
    std::printf("%s\n", pty.slave_path().c_str());
    std::fflush(stdout);

    if (wait) {
        // Nobody may ever come (the program did not start, or was given
        // another port): the wait has a limit, so the replay never waits
        // forever for a program that is not there.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_limit);
        while (!pty.wait_for_configure(200)) {
            if (std::chrono::steady_clock::now() >= give_up) {
                std::fprintf(stderr, "nmea_replay: no program set up %s within %g s; ending\n",
                             pty.slave_path().c_str(), wait_limit);
                return 3;
            }
        }
        // The reader flushes its input right after setting the line up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    using namespace std::chrono;
    auto send = [&](const char* p, std::size_t n) {
        if (only_baud != 0 && pty.current_baud() != only_baud) return true;  // noise at the wrong rate
        return pty.write_all(p, n);
    };
    // A line longer than this goes out in pieces, unpaced: no sentence is that long.
    constexpr std::size_t kMaxLine = 4096;
    do {
        gps::CaptureReader reader(file);
        std::string last_epoch, piece, line;
        auto play_line = [&]() {
            if (baud > 0) {
                if (!send(line.data(), line.size())) return false;
                std::this_thread::sleep_for(duration<double>(line.size() * 10.0 / baud));
            } else {
                std::string t = gps::capture_epoch_time(line);
                if (!t.empty() && t != last_epoch) {
                    if (!last_epoch.empty()) std::this_thread::sleep_for(duration<double>(1.0 / hz));
                    last_epoch = t;
                }
                if (!send(line.data(), line.size())) return false;
            }
            line.clear();
            return true;
        };
        while (reader.next(piece)) {
            std::size_t pos = 0;
            while (pos < piece.size()) {
                std::size_t nl = piece.find('\n', pos);
                std::size_t end = nl == std::string::npos ? piece.size() : nl + 1;
                std::size_t take = std::min(end - pos, kMaxLine - line.size());
                line.append(piece, pos, take);
                pos += take;
                if ((nl != std::string::npos && pos == end) || line.size() >= kMaxLine) {
                    if (!play_line()) return 1;
                }
            }
        }
        if (!line.empty() && !play_line()) return 1;
        if (reader.failed()) {
            std::fprintf(stderr, "nmea_replay: read error in %s\n", file.c_str());
            return 1;
        }
    } while (loop);
    std::this_thread::sleep_for(milliseconds(500));  // let the reader take the tail
    return 0;
}
