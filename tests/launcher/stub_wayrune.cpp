// A stand-in for the main program in the launcher's tests. It appends what it
// was started with to the file named by WR_STUB_RECORD ("start PID", then one
// "arg [TEXT]" line per argument), waits WR_STUB_WINDOW_DELAY_MS of real
// time, opens a window of the main program's class and title served over the
// single-instance channel as the main program's is ("window MS" with the
// monotonic clock's milliseconds), and runs until a second start hands it the
// command line "close" or a minute has passed ("end").
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/application.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "platform/core/window.h"
#include "util/utf.h"

namespace {

std::string g_record;

void record(const std::string& line) {
    if (g_record.empty()) return;
    if (FILE* f = std::fopen(g_record.c_str(), "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

long long monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

plat::LResult main_window_proc(plat::Window w, uint32_t message, plat::WParam wp, plat::LParam lp) {
    if (message == plat::WM_COPYDATA) {
        const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
        const std::wstring line = util::wide_from_utf16le(cd->data, cd->size);
        if (line == L"close") plat::post_quit_message(0);
        return 1;
    }
    return plat::def_window_proc(w, message, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* r = std::getenv("WR_STUB_RECORD")) g_record = r;
    record("start " + std::to_string(getpid()));
    for (int i = 1; i < argc; ++i) record(std::string("arg [") + argv[i] + "]");

    plat::Options options;
    options.backend = plat::BackendKind::headless;
    std::string error;
    if (!plat::init(options, &error)) {
        record("error " + error);
        return 1;
    }
    os::Application app;
    if (app.show_running_instance_open_bracket(L"", L"Wayrune")) return 0;
    const char* delay = std::getenv("WR_STUB_WINDOW_DELAY_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 0));

    plat::register_class(plat::WindowClass{app.window_class_name(), main_window_proc, 0});
    plat::WindowDesc d;
    d.class_name = app.window_class_name();
    d.title = L"Wayrune";
    d.style = plat::WS_VISIBLE;
    if (!plat::create_window(d)) return 1;
    app.show_running_instance_close_bracket();
    record("window " + std::to_string(monotonic_ms()));

    plat::KeepAlive keep_alive;
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        plat::post_quit_message(0);
    }).detach();
    plat::Message msg;
    while (plat::get_message(msg)) plat::dispatch_message(msg);
    record("end");
    plat::shutdown();
    return 0;
}
