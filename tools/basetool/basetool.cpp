// basetool: the base library's services from the command line, for checks
// from outside (scripts, manual tests).
//
//   basetool expand PATH                      path-relative BASE TARGET
//   basetool reg-set-dword KEY NAME N         reg-get-dword KEY NAME
//   basetool reg-set-string KEY NAME TEXT     reg-get-string KEY NAME
//   basetool reg-list KEY                     log VALUE...
//   basetool fatal WHERE WHAT                 open-url URL
//   basetool zip-ls ARCHIVE                   zip-cat ARCHIVE ENTRY
//   basetool translate FILE KEY DEFAULT       find DIR FILEMASK DIRMASK 0|1
//   basetool xml-roundtrip IN OUT             xml-child-count FILE ELEMENT
//   basetool xml-load FILE                    timers SECONDS...
//   basetool instance NAME COMMAND-LINE...
#include "base/active.h"
#include "base/application.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/registry.h"
#include "base/text.h"
#include "base/translator.h"
#include "base/xml.h"
#include "base/zipfile.h"
#include "platform/core/clock.h"
#include "platform/core/queue.h"

#include <cstdio>
#include <map>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// W turns an argv string into the wide form the library calls take, and out turns a wide result
// back with to_narrow and prints it on its own line.
std::wstring W(const char* s) { return liba::to_wide(s); }
void out(const std::wstring& s) { std::printf("%s\n", liba::to_narrow(s).c_str()); }

// Exit code 2 marks a bad invocation, so scripts can tell it from a command that ran and failed,
// which returns 1.
int usage() {
    std::fprintf(stderr, "usage: basetool COMMAND ARGS... (see the source for the list)\n");
    return 2;
}

// One listener is shared by every timer: names maps each Timer pointer to the argv text it was
// started with, so the output says which one fired, and left counts firings still expected. When
// left reaches zero it posts quit, which ends the message loop in run_timers.
struct Printer : liba::Timer::Listener {
    void on_timer(liba::Timer* t) override {
        // Elapsed time is the tick count minus start, and start is taken before any timer is
        // created.
        std::printf("fired %s at %u ms\n", names[t].c_str(), static_cast<unsigned>(plat::tick_count() - start));
        std::fflush(stdout);
        if (--left == 0) plat::post_quit_message(0);
    }
    std::map<liba::Timer*, std::string> names;
    uint32_t start = 0;
    int left = 0;
};

// Each argument from argv[2] on is a delay in seconds read with atof, so "0.5" is half a second
// and non-numeric text becomes 0. Timers are destroyed by clear while the Printer and Application
// still exist.
int run_timers(int argc, char** argv) {
    os::Application app;
    Printer p;
    std::vector<std::unique_ptr<liba::Timer>> timers;
    p.start = plat::tick_count();
    for (int i = 2; i < argc; ++i) {
        timers.push_back(std::make_unique<liba::Timer>(p));
        // The map key is the Timer's own address, which stays fixed as the vector grows because
        // each timer sits behind a unique_ptr.
        p.names[timers.back().get()] = argv[i];
        ++p.left;
        timers.back()->start(std::atof(argv[i]));
    }
    // The loop checks left before waiting, and it also stops if get_message reports the queue
    // closed.
    plat::Message m;
    while (p.left > 0 && plat::get_message(m)) plat::dispatch_message(m);
    timers.clear();
    return 0;
}

// WM_COPYDATA payloads are decoded as UTF-16LE text, printed and flushed so a watching script sees
// them at once. The text "close" posts quit, and returning 1 reports the message handled. Every
// other message goes to the default procedure.
plat::LResult probe_proc(plat::Window w, uint32_t msg, plat::WParam wp, plat::LParam lp) {
    if (msg == plat::WM_COPYDATA) {
        const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
        std::wstring text = liba::decode_utf16le(cd->data, cd->size);
        std::printf("received: %s\n", liba::to_narrow(text).c_str());
        std::fflush(stdout);
        if (text == L"close") plat::post_quit_message(0);
        return 1;
    }
    return plat::def_window_proc(w, msg, wp, lp);
}

// A true result from the open bracket means another instance was found: it prints "refused" and
// exits 1 when the start was refused, otherwise "found" and 0. If not, this process registers a
// window under app.window_class_name() with probe_proc, creates it titled NAME between the two
// bracket calls, prints "running" and pumps messages until quit.
int run_instance(const char* name, const std::string& cmd) {
    os::Application app;
    if (app.show_running_instance_open_bracket(W(cmd.c_str()), W(name))) {
        std::printf(app.start_refused() ? "refused\n" : "found\n");
        return app.start_refused() ? 1 : 0;
    }
    plat::WindowClass cls;
    cls.name = app.window_class_name();
    cls.proc = probe_proc;
    plat::register_class(cls);
    plat::WindowDesc d;
    d.class_name = cls.name;
    d.title = W(name);
    plat::Window w = plat::create_window(d);
    app.show_running_instance_close_bracket();
    std::printf("running\n");
    std::fflush(stdout);
    plat::KeepAlive keep;
    plat::Message m;
    while (plat::get_message(m)) plat::dispatch_message(m);
    plat::destroy_window(w);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string c = argv[1];
    // need(n) asks for n arguments after the command, for example "path-relative A B" gives argc 4
    // and need(2) holds. A failed check falls through to usage.
    auto need = [&](int n) { return argc >= 2 + n; };
    if (c == "expand" && need(1)) {
        out(liba::expand_path_macros(W(argv[2])));
    } else if (c == "path-relative" && need(2)) {
        out(liba::path_relative(W(argv[2]), W(argv[3])));
    } else if (c == "reg-set-dword" && need(3)) {
        // strtoul with base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal.
        return liba::reg_write_dword(W(argv[2]), W(argv[3]), static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0)))
                   ? 0
                   : 1;
    } else if (c == "reg-get-dword" && need(2)) {
        uint32_t v = 0;
        bool ok = liba::reg_read_dword(W(argv[2]), W(argv[3]), v);
        // The value is printed even when the read fails, as 0, so only the exit code tells a
        // missing value from a stored zero.
        std::printf("%u\n", v);
        return ok ? 0 : 1;
    } else if (c == "reg-set-string" && need(3)) {
        return liba::reg_write_string(W(argv[2]), W(argv[3]), W(argv[4])) ? 0 : 1;
    } else if (c == "reg-get-string" && need(2)) {
        std::wstring s;
        if (!liba::reg_read_string(W(argv[2]), W(argv[3]), s)) return 1;
        out(s);
    } else if (c == "reg-list" && need(1)) {
        for (const auto& k : liba::reg_list_subkeys(W(argv[2]))) out(k);
    } else if (c == "log") {
        // Each argument is logged with the most specific type its whole text parses as:
        // "true"/"false" as bool, "42" as int, "4.5" as double, and "4x" or an empty string as
        // text.
        auto& log = liba::log_stream();
        for (int i = 2; i < argc; ++i) {
            std::string a = argv[i];
            char* end = nullptr;
            long n = std::strtol(a.c_str(), &end, 10);
            if (a == "true" || a == "false")
                log << (a == "true");
            else if (!a.empty() && end && *end == 0)
                log << static_cast<int>(n);
            else if (!a.empty() && (std::strtod(a.c_str(), &end), end && *end == 0))
                log << std::strtod(a.c_str(), nullptr);
            else
                log << a;
        }
        log << L"\n";
    } else if (c == "fatal" && need(2)) {
        liba::fatal_error(W(argv[2]), W(argv[3]));
    } else if (c == "open-url" && need(1)) {
        return liba::open_url(W(argv[2])) ? 0 : 1;
    } else if (c == "zip-ls" && need(1)) {
        liba::ZipFile z(W(argv[2]));
        // An empty name from next_entry ends the listing, and z.size() is printed for the entry
        // just reached.
        for (std::wstring n = z.next_entry(); !n.empty(); n = z.next_entry())
            std::printf("%s %d\n", liba::to_narrow(n).c_str(), z.size());
    } else if (c == "zip-cat" && need(2)) {
        liba::ZipFile z(W(argv[2]));
        if (!z.open_entry(W(argv[3]))) return 1;
        char buf[4096];
        // Reading stops when read returns zero or a negative count.
        for (int n; (n = z.read(buf, sizeof buf)) > 0;) std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
    } else if (c == "translate" && need(3)) {
        liba::StringTranslator t(W(argv[2]));
        out(t.translate(W(argv[3]), W(argv[4])));
    } else if (c == "find" && need(4)) {
        os::FinderCollector f;
        // The last argument is true only when it is exactly "1".
        os::Finder::find(f, W(argv[2]), W(argv[3]), W(argv[4]), std::string(argv[5]) == "1");
        for (const auto& p : f.files) out(p);
    } else if (c == "xml-roundtrip" && need(2)) {
        liba::XmlNode d = liba::xml_load_file(W(argv[2]));
        // Saving runs only when loading produced a node, because of the && short-circuit.
        return d && liba::xml_save_file(d, W(argv[3])) ? 0 : 1;
    } else if (c == "xml-child-count" && need(2)) {
        liba::XmlNode d = liba::xml_load_file(W(argv[2]));
        if (!d) return 1;
        // Prints the child count of the first child of the loaded node with the given element
        // name.
        std::printf("%d\n", liba::xml_child_count(liba::xml_find_child(d, W(argv[3]))));
    } else if (c == "xml-load" && need(1)) {
        liba::XmlNode d = liba::xml_load_file(W(argv[2]));
        std::printf("%s\n", d ? "loaded" : "null");
        return d ? 0 : 1;
    } else if (c == "timers" && need(1)) {
        return run_timers(argc, argv);
    } else if (c == "instance" && need(2)) {
        // The words of the command line joined by spaces, as the program does.
        std::string cmd = argv[3];
        // For example "instance N a b c" gives the command line "a b c".
        for (int i = 4; i < argc; ++i) cmd += std::string(" ") + argv[i];
        return run_instance(argv[2], cmd);
    } else {
        return usage();
    }
    return 0;
}
