// maphost [--device PROFILE] PLUGIN.so [SCRIPT]
//
// A headless map host: loads a map plug-in through the host's own plug-in
// library (app/map), runs a script of plug-in calls (from SCRIPT, or standard
// input when it is missing or "-"), prints what each call answers, and
// writes what the plug-in drew as PNG. The script language is in README.md
// beside this file.
//
// Exit status: 0 when every command ran, 1 at the first command that could
// not run (its line is told on standard error), 2 when the plug-in is not
// valid, 64 for a bad command line.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/map/plugin_library.h"
#include "base/registry.h"
#include "platform/backend/headless.h"
#include "platform/codec/png.h"
#include "platform/core/platform.h"
#include "platform/core/queue.h"
#include "util/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/filedialog.h"
#include "platform/shell/shell.h"
#include "skinner/menus/menu_item.h"

namespace {

using Args = std::vector<std::string>;

// Runs a map plug-in without a screen. main sets up the headless platform and a window that owns
// the plug-in's dialogs, wraps the plug-in in a Host, and feeds it one script line at a time: each
// line is split into words by the headless splitter and passed to Host::run, and the first failure
// stops the loop. Host owns one bitmap together with a DC selected into it; "bitmap" creates them,
// and fill, draw, png, pixel and count require them. Most other commands call the plug-in's
// function table or the library's transformation and print "command -> result" lines, with NaN
// shown as "unset".
std::string number(double v) {
    // Outputs are preset to NaN, so a value the plug-in never wrote prints as "unset".
    if (std::isnan(v)) return "unset";
    char text[64];
    // %.17g prints a double so it reads back exactly; 0.1 prints as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string narrow(const std::wstring& w) { return util::utf8_from_wide(w); }

bool parse_double(const std::string& s, double& out) {
    std::istringstream in(s);
    // With the classic locale the decimal point is always '.', whatever the process locale is.
    in.imbue(std::locale::classic());
    in >> out;
    // The eof test rejects anything after the number: "1.5x" and "1.5 " both fail, and so does an
    // empty string.
    return !in.fail() && in.eof();
}

bool parse_int(const std::string& s, int& out) {
    double d;
    // Only whole values of magnitude up to 1e9 pass, so the int cast cannot overflow. "3.0" gives
    // 3, "1e3" gives 1000, and "2.5" is rejected.
    if (!parse_double(s, d) || d != std::trunc(d) || std::fabs(d) > 1e9) return false;
    out = static_cast<int>(d);
    return true;
}

bool parse_colour(const std::string& s, plat::Color& out) {
    // Exactly six hex digits; "ff0000" becomes 0xFF0000, which is compared with the low 24 bits of
    // a pixel.
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    out = static_cast<plat::Color>(std::stoul(s, nullptr, 16));
    return true;
}

// Keeps the plug-in library and the one drawing surface that the script commands share.
class Host {
public:
    Host(const std::wstring& path, plat::Window owner) : plugin_(path), owner_(owner) {}
    // The DC is released before the bitmap selected into it.
    ~Host() {
        if (dc_) plat::delete_dc(dc_);
        if (bitmap_) plat::delete_object(bitmap_);
    }

    map::PluginLibrary& plugin() { return plugin_; }
    // Runs one command; false with a reason when it cannot run.
    bool run(const Args& words, std::string& why);

private:
    bool surface(std::string& why) {
        if (!dc_) why = "no bitmap yet (bitmap W H first)";
        return dc_ != nullptr;
    }
    bool new_bitmap(int width, int height, plat::Color colour, std::string& why);
    bool draw_count(const Args& a, std::string& why);
    void print_dialogs(size_t from);

    map::PluginLibrary plugin_;
    plat::Window owner_;
    // Both this and dc_ stay null until the first successful "bitmap" command.
    plat::Bitmap* bitmap_ = nullptr;
    plat::Dc* dc_ = nullptr;
};

bool Host::new_bitmap(int width, int height, plat::Color colour, std::string& why) {
    // The new bitmap is made first and the old surface is freed only after that succeeds, so a
    // failing size leaves the previous surface in use.
    plat::Bitmap* b = plat::create_bitmap(width, height);
    if (!b) {
        why = "cannot make a bitmap of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    if (dc_) plat::delete_dc(dc_);
    if (bitmap_) plat::delete_object(bitmap_);
    bitmap_ = b;
    dc_ = plat::create_compatible_dc(nullptr);
    plat::select_bitmap(dc_, bitmap_);
    plat::fill_rect(dc_, plat::Rect{0, 0, width, height}, colour);
    return true;
}

// Counts pixels whose low 24 bits equal the colour, and also counts rows and columns made up
// entirely of that colour. For example, a 10x5 bitmap that is white except for one pixel at (2,1)
// gives 49 white pixels, 9 columns and 4 rows.
bool Host::draw_count(const Args& a, std::string& why) {
    plat::Color c;
    if (a.size() != 1 || !parse_colour(a[0], c)) {
        why = "count RRGGBB";
        return false;
    }
    if (!surface(why)) return false;
    const plat::PixelBuffer p = bitmap_->pixels();
    long total = 0;
    int columns = 0, rows = 0;
    std::vector<int> in_column(static_cast<size_t>(p.width), 0);
    for (int y = 0; y < p.height; ++y) {
        int in_row = 0;
        for (int x = 0; x < p.width; ++x)
            if ((p.row(y)[x] & 0xFFFFFFu) == c) {
                ++total;
                ++in_row;
                ++in_column[static_cast<size_t>(x)];
            }
        // The bool adds 1 only when every pixel in the row matched.
        rows += in_row == p.width;
    }
    for (int n : in_column) columns += n == p.height;
    std::printf("count %s -> %ld columns %d rows %d\n", a[0].c_str(), total, columns, rows);
    return true;
}

// Prints only the log entries from index from onwards, so an action reports just the dialogs it
// opened.
void Host::print_dialogs(size_t from) {
    const auto& log = plat::file_dialog_log();
    for (size_t i = from; i < log.size(); ++i) {
        std::string filters;
        for (const plat::FileFilter& f : log[i].filters) {
            filters += filters.empty() ? "" : " ";
            filters += "\"" + narrow(f.name) + "\"";
            for (const std::wstring& p : f.patterns) filters += " " + narrow(p);
        }
        std::printf("dialog %s \"%s\" [%s] -> \"%s\"\n", log[i].save ? "save" : "open", narrow(log[i].title).c_str(),
                    filters.c_str(), narrow(log[i].result).c_str());
    }
}

bool Host::run(const Args& words, std::string& why) {
    // main never passes an empty word list, so words[0] exists.
    const std::string& cmd = words[0];
    const Args a(words.begin() + 1, words.end());
    const map::PluginLibrary::Functions& f = *plugin_.functions();
    // Succeeds only with exactly n arguments that all parse; otherwise the command falls through
    // to the final error.
    auto doubles = [&](size_t n, double* out) {
        if (a.size() != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (!parse_double(a[i], out[i])) return false;
        return true;
    };
    double v[6];
    if (cmd == "bitmap") {
        int w, h;
        plat::Color c = 0;
        if ((a.size() != 2 && a.size() != 3) || !parse_int(a[0], w) || !parse_int(a[1], h) ||
            (a.size() == 3 && !parse_colour(a[2], c))) {
            why = "bitmap W H [RRGGBB]";
            return false;
        }
        return new_bitmap(w, h, c, why);
    }
    if (cmd == "fill") {
        plat::Color c;
        if (a.size() != 1 || !parse_colour(a[0], c)) {
            why = "fill RRGGBB";
            return false;
        }
        if (!surface(why)) return false;
        plat::fill_rect(dc_, plat::Rect{0, 0, bitmap_->width(), bitmap_->height()}, c);
        return true;
    }
    // Commands with wrong argument counts skip their branch and end at the "unknown command or
    // wrong arguments" message.
    if (cmd == "restore" && a.empty()) {
        std::printf("restore -> %d\n", f.restore_last_state());
        return true;
    }
    if (cmd == "free" && a.empty()) {
        std::printf("free -> %d\n", f.free_state());
        return true;
    }
    if (cmd == "menu" && a.empty()) {
        skinner::MenuItem root;
        plugin_.add_menu_items(root, L"");
        std::printf("menu -> %d\n", root.children.size());
        for (const skinner::MenuItem& item : root.children)
            std::printf("item %s \"%s\"%s\n", narrow(item.id).c_str(), narrow(item.text).c_str(),
                        item.checked ? " checked" : "");
        return true;
    }
    if (cmd == "action") {
        int index;
        if (a.empty() || a.size() > 2 || !parse_int(a[0], index)) {
            why = "action INDEX [PATH|cancel]";
            return false;
        }
        // The answer queue starts empty, so an answer left over from an earlier action cannot
        // reach this one.
        plat::clear_file_dialog_answers();
        // The word "cancel" queues a cancelling answer; any other word is queued as a path.
        if (a.size() == 2) plat::queue_file_dialog_answer(util::wide_from_utf8(a[1]), a[1] == "cancel");
        // The log length before the action marks where this action's dialogs start.
        const size_t dialogs = plat::file_dialog_log().size();
        const int result = plugin_.do_menu_action(index, owner_);
        print_dialogs(dialogs);
        // A screen script that ran out inside the plug-in's dialog asked the
        // run to end; the host goes on with its own script.
        plat::Message quit;
        // Drains every queued WM_QUIT so the host's loop is not ended by it.
        while (plat::peek_message(quit, plat::Window{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {}
        // An answer still queued means the plug-in opened no dialog to take it.
        if (plat::queued_file_dialog_answers() > 0) std::printf("dialog none\n");
        plat::clear_file_dialog_answers();
        std::printf("action %d -> %d\n", index, result);
        return true;
    }
    if (cmd == "input" && !a.empty()) {
        std::string text;
        // Each argument becomes one line of the screen script; load_script fills why when it
        // rejects the text.
        for (const std::string& line : a) text += line + "\n";
        if (!plat::headless::load_script(text, &why)) return false;
        return true;
    }
    if (cmd == "store-path" && a.size() == 1) {
        if (!liba::reg_write_string(WR_PLUGIN_REGISTRY_KEY, WR_PLUGIN_REGISTRY_VALUE, util::wide_from_utf8(a[0]))) {
            why = "cannot write the registry";
            return false;
        }
        return true;
    }
    if (cmd == "set" && doubles(6, v)) {
        std::printf("set -> %d\n", f.transformation_set(v[0], v[1], v[2], v[3], v[4], v[5]));
        return true;
    }
    if (cmd == "view" && doubles(6, v)) {
        map::Transformation& t = plugin_.transformation;
        // Sets the library's own transformation, not the plug-in's; the last two values go through
        // gps::to_pixel.
        t.set(v[0], v[1], v[2], v[3], gps::to_pixel(v[4]), gps::to_pixel(v[5]));
        std::printf("view -> %s %s %s %s\n", number(t.longitude()).c_str(), number(t.latitude()).c_str(),
                    number(t.scale()).c_str(), number(t.angle()).c_str());
        return true;
    }
    if (cmd == "fit" && a.empty()) {
        double box[4];
        plugin_.get_bounding_box(&box[0], &box[1], &box[2], &box[3]);
        map::Transformation& t = plugin_.transformation;
        // Fits the library's bounding box into the current view size and prints the view that
        // results.
        const bool fits =
            t.fit_with_box(box[0], box[1], box[2], box[3], static_cast<int>(t.width()), static_cast<int>(t.height()));
        std::printf("fit -> %s %s %s %s %s\n", fits ? "true" : "false", number(t.longitude()).c_str(),
                    number(t.latitude()).c_str(), number(t.scale()).c_str(), number(t.angle()).c_str());
        return true;
    }
    if ((cmd == "get" || cmd == "box") && a.empty()) {
        // NaN presets show which outputs the plug-in left unwritten.
        double r[4] = {NAN, NAN, NAN, NAN};
        if (cmd == "get")
            f.transformation_get(&r[0], &r[1], &r[2], &r[3]);
        else
            f.get_bounding_box(&r[0], &r[1], &r[2], &r[3]);
        std::printf("%s -> %s %s %s %s\n", cmd.c_str(), number(r[0]).c_str(), number(r[1]).c_str(),
                    number(r[2]).c_str(), number(r[3]).c_str());
        return true;
    }
    if ((cmd == "to-screen" || cmd == "from-screen") && doubles(2, v)) {
        double r[2] = {NAN, NAN};
        const int result = cmd == "to-screen" ? f.convert_to_screen(v[0], v[1], &r[0], &r[1])
                                              : f.convert_from_screen(v[0], v[1], &r[0], &r[1]);
        std::printf("%s -> %d %s %s\n", cmd.c_str(), result, number(r[0]).c_str(), number(r[1]).c_str());
        return true;
    }
    if (cmd == "scale" && a.size() == 2) {
        int direction;
        // S is any number, while DIRECTION must be a whole number.
        if (!parse_double(a[0], v[0]) || !parse_int(a[1], direction)) {
            why = "scale S DIRECTION";
            return false;
        }
        std::printf("scale -> %s\n", number(f.get_scale(v[0], direction)).c_str());
        return true;
    }
    if (cmd == "draw" && a.empty()) {
        if (!surface(why)) return false;
        // The plug-in draws straight into the host's DC, so the bitmap shows the result.
        f.map_draw(dc_);
        return true;
    }
    if (cmd == "png" && a.size() == 1) {
        if (!surface(why)) return false;
        if (!plat::write_png(a[0], bitmap_->pixels())) {
            why = "cannot write " + a[0];
            return false;
        }
        return true;
    }
    if (cmd == "pixel" && a.size() == 2) {
        int x, y;
        if (!surface(why)) return false;
        // The pixel must lie inside the current bitmap, with 0 <= X < width and 0 <= Y < height.
        if (!parse_int(a[0], x) || !parse_int(a[1], y) || x < 0 || y < 0 || x >= bitmap_->width() ||
            y >= bitmap_->height()) {
            why = "pixel X Y inside the bitmap";
            return false;
        }
        std::printf("pixel %d %d -> %06X\n", x, y, bitmap_->pixels().row(y)[x] & 0xFFFFFFu);
        return true;
    }
    if (cmd == "count") return draw_count(a, why);
    why = "unknown command or wrong arguments: " + cmd;
    return false;
}

int usage() {
    std::cerr << "usage: maphost [--device PROFILE] PLUGIN.so [SCRIPT|-]\n";
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    plat::Options options;
    std::string error;
    // Platform options such as --device are read here, before the plug-in path and script are
    // checked.
    if (!plat::take_options(args, options, &error)) {
        std::cerr << "maphost: " << error << "\n";
        return 64;
    }
    if (args.empty() || args.size() > 2) return usage();
    // The backend is forced to headless, whatever the options asked for.
    options.backend = plat::BackendKind::headless;
    if (!plat::init(options, &error)) {
        std::cerr << "maphost: " << error << "\n";
        return 64;
    }
    std::ifstream file;
    // With no script argument, or with "-", commands come from standard input.
    if (args.size() == 2 && args[1] != "-") {
        file.open(args[1]);
        if (!file) {
            std::cerr << "maphost: cannot read " << args[1] << "\n";
            return 64;
        }
    }
    std::istream& script = file.is_open() ? static_cast<std::istream&>(file) : std::cin;

    // The owner of the plug-in's dialogs.
    plat::shell_start();
    // A visible STATIC window serves as the owner handed to the plug-in's menu actions.
    plat::WindowDesc desc;
    desc.class_name = L"STATIC";
    desc.title = L"maphost";
    desc.style = plat::WS_VISIBLE;
    const plat::Window owner = plat::create_window(desc);

    int status = 0;
    {
        // Host is scoped so that its DC and bitmap are released before shell_stop and shutdown.
        Host host(util::wide_from_utf8(args[0]), owner);
        const bool valid = host.plugin().is_valid();
        std::printf("load \"%s\" valid %s\n", args[0].c_str(), valid ? "true" : "false");
        if (!valid) {
            if (!host.plugin().load_error().empty()) std::printf("error %s\n", host.plugin().load_error().c_str());
            // Status 2 keeps the script loop from running at all.
            status = 2;
        }
        std::string line;
        // Blank lines are counted too, so reported line numbers match the script file.
        for (int number = 1; status == 0 && std::getline(script, line); ++number) {
            Args words;
            std::string why;
            bool ok = plat::headless::split_script_line(line, words, &why);
            // A line that splits into no words is skipped without running anything.
            if (ok && words.empty()) continue;
            if (ok) ok = host.run(words, why);
            if (!ok) {
                // Standard output is flushed before the error so that the two streams keep their
                // order.
                std::fflush(stdout);
                std::cerr << "maphost: line " << number << ": " << why << "\n";
                status = 1;
            }
            std::fflush(stdout);
        }
    }
    plat::shell_stop();
    plat::shutdown();
    return status;
}
