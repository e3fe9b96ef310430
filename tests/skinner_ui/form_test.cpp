// Forms on the headless platform: placement, the message road (command
// lines, capture, gestures, keys, close), the subclass chain, full screen,
// the unsupported-key report and the failed-picture report.
#include "ui_fixture.h"

#include "base/registry.h"
#include "base/text.h"
#include "platform/core/queue.h"
#include "skinner/core/form_impl.h"
#include "skinner/menus/menu_main.h"

using namespace skinner;
using uitest::RecForm;

namespace {

// The forms cover the start-position modes the placement test reads: StartPosition alone, separate
// X and Y modes, a Position point, a form with no Size, and Probe, whose control properties feed
// the unsupported-key report.
const char* const kSkin = R"(skin "T" devices "PS"
variant 240 320
form Center
  Size point 100 50
  StartPosition int 1
end
form Wide
  Size point 100 50
  StartPositionX int 3
  StartPositionY int 0
  Position point 5 7
end
form Keep
  Size point 100 50
  StartPositionX int 1
  StartPositionY int 6
end
form OnParent
  Size point 60 40
  StartPosition int 2
end
form Corner
  Size point 100 50
  StartPosition int 5
end
form Empty
  StartPosition int 1
end
form Probe
  control c1
    Visible int 1
    Enabled int 199901
    Size point 10 10
  end
end
)";

// Skinless control that appends one line per pointer event to a shared log as "tag event x,y",
// with " dbl" for a double click; tests pass the form's own log so form and control entries
// interleave in order.
class Rec : public Control {
public:
    Rec(Container* owner, const char* name, std::vector<std::string>& log, Point pos, Point size)
        : Control(owner, liba::to_wide(name), kModeNoSkin), log_(log), tag_(name) {
        // Position and size are in form coordinates and decide which pointer events reach this
        // control.
        set_skin_rect(pos, size);
    }
    void on_button_down(Point p, bool d) override { add("down", p, d); }
    void on_button_up(Point p, bool d) override { add("up", p, d); }
    void on_context_down(Point p, bool d) override { add("cdown", p, d); }
    void on_context_up(Point p, bool d) override { add("cup", p, d); }

private:
    void add(const char* what, Point p, bool d) {
        log_.push_back(tag_ + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y) + (d ? " dbl" : ""));
    }
    std::vector<std::string>& log_;
    std::string tag_;
};

// The window's rectangle as the headless platform reports it, on the screen rather than in the
// work area.
plat::Rect rect_of(const Form& f) { return plat::window_rect(f.get_window()); }

}  // namespace

class FormTest : public uitest::UiTest {};

TEST_F(FormTest, PlacementTable) {
    start("pocketpc:240x320@96,os=5");
    auto props = load("place", kSkin);
    // Work area on 240x320: origin (0, 26), size (240, 268).
    RecForm center(nullptr, props.get(), L"Center", nullptr);
    // Center: x = (240 - 100) / 2 = 70 and y = 26 + (268 - 50) / 2 = 135.
    EXPECT_EQ(rect_of(center), plat::make_rect(70, 26 + 109, 100, 50));
    RecForm wide(nullptr, props.get(), L"Wide", nullptr);
    // Wide: X mode 3 spans the full 240 width from 0, and Y mode 0 takes Position's y of 7 as it
    // is, without the work-area offset.
    EXPECT_EQ(rect_of(wide), plat::make_rect(0, 7, 240, 50));
    RecForm corner(nullptr, props.get(), L"Corner", nullptr);
    // Corner: against the right and bottom of the work area, 240 - 100 = 140 and 26 + 268 - 50 =
    // 244.
    EXPECT_EQ(rect_of(corner), plat::make_rect(140, 26 + 218, 100, 50));
    RecForm on_parent(&center, props.get(), L"OnParent", nullptr);
    // OnParent centres on the Center form at (70, 135, 100, 50): 70 + (100 - 60) / 2 = 90 and 135
    // + (50 - 40) / 2 = 140.
    EXPECT_EQ(rect_of(on_parent), plat::make_rect(70 + 20, 135 + 5, 60, 40));
    // Mode 6 on one axis and a zero size leave the window where it was made.
    RecForm keep(nullptr, props.get(), L"Keep", nullptr);
    RecForm empty(nullptr, props.get(), L"Empty", nullptr);
    // Forms are created covering the work area, so the unplaced ones keep that rectangle.
    const plat::Rect made = plat::work_area();
    EXPECT_EQ(rect_of(keep), made);
    EXPECT_EQ(rect_of(empty), made);
}

TEST_F(FormTest, CommandLinesNewestFirst) {
    start();
    auto props = load("cmd", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    for (const wchar_t* text : {L"first", L"second"}) {
        // Each command line is sent as WM_COPYDATA carrying UTF-16LE text.
        const std::string bytes = liba::encode_utf16le(text);
        plat::CopyData cd;
        cd.size = static_cast<uint32_t>(bytes.size());
        cd.data = bytes.data();
        plat::send_message(f.get_window(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd));
    }
    plat::CopyData other;
    other.id = 5;
    // A message with id 5 and no text must add no log entry.
    plat::send_message(f.get_window(), plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&other));
    plat::headless::run_until_idle();
    // Nothing is logged until the queue runs, and then the later line comes first.
    EXPECT_EQ(f.log, (std::vector<std::string>{"cmdline second", "cmdline first"}));
}

TEST_F(FormTest, CaptureLossReleasesOutsideEveryControl) {
    start();
    auto props = load("cap", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    Rec r(&f, "r", f.log, Point{0, 0}, Point{50, 50});
    plat::send_message(f.get_window(), plat::WM_LBUTTONDOWN, 0, plat::make_lparam(10, 10));
    // Capture is taken away between the press and the release.
    plat::release_capture();
    plat::send_message(f.get_window(), plat::WM_LBUTTONUP, 0, plat::make_lparam(10, 10));
    // The release goes to the pressed control at (-1, -1), a point outside every control, not at
    // the mouse position.
    EXPECT_EQ(f.log, (std::vector<std::string>{"r down 10,10", "r up -1,-1"}));
}

TEST_F(FormTest, HoldOnGestureControlGivesOnlyContextCalls) {
    start();
    auto props = load("hold", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    Rec g(&f, "g", f.log, Point{0, 0}, Point{50, 50});
    Rec plain(&f, "p", f.log, Point{50, 0}, Point{50, 50});
    // Only g takes gestures; p receives the same hold as a plain press.
    g.set_gestures(true);
    const plat::Rect wr = rect_of(f);
    std::string error;
    // Script points are on the screen, so the window's origin is added; the log shows them back in
    // form coordinates.
    ASSERT_TRUE(plat::headless::load_script("hold " + std::to_string(wr.left + 10) + " " + std::to_string(wr.top + 10) +
                                                "\nhold " + std::to_string(wr.left + 60) + " " +
                                                std::to_string(wr.top + 10) + "\n",
                                            &error))
        << error;
    Form::do_modal(&f);
    EXPECT_EQ(f.log, (std::vector<std::string>{"g cdown 10,10", "g cup 10,10", "p down 60,10", "p up 60,10"}));
}

TEST_F(FormTest, PocketPcKeysArriveAsCharactersFirst) {
    start("pocketpc:240x320@96,os=5");
    auto props = load("keys", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    ASSERT_TRUE(plat::headless::load_script("key a a\nkey enter\nwait 10\n"));
    Form::do_modal(&f);
    // "a" reaches on_char, then (nobody took it) on_key_down of A; Enter has
    // no character and arrives as on_key_down only.
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"char a", "keydown " + std::to_string(A), "keydown " + std::to_string(Enter)}));
}

TEST_F(FormTest, SmartphoneKeysArriveSeparately) {
    start("smartphone:240x320@96");
    auto props = load("spkeys", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    ASSERT_TRUE(plat::headless::load_script("key a a\nwait 10\n"));
    Form::do_modal(&f);
    // Here the key-down comes before the character, the reverse of the pocketpc order.
    EXPECT_EQ(f.log, (std::vector<std::string>{"keydown " + std::to_string(A), "char a"}));
}

TEST_F(FormTest, CloseRefusedKeepsTheFormOpen) {
    start();
    auto props = load("close", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    f.allow_close = false;
    // A refused close leaves the window shown and requests no end.
    f.close();
    EXPECT_TRUE(plat::is_visible(f.get_window()));
    EXPECT_FALSE(f.end_requested());
    f.allow_close = true;
    f.close();
    // An allowed close hides the window at once, but the end request is only seen after the queue
    // runs.
    EXPECT_FALSE(plat::is_visible(f.get_window()));
    plat::headless::run_until_idle();
    EXPECT_TRUE(f.end_requested());
}

TEST_F(FormTest, MinimizedSizeKeepsLayout) {
    start();
    auto props = load("size", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    const Point before = f.get_size();
    // A minimize with a zero size must not change the layout; the restore then takes the new
    // 120x60.
    plat::send_message(f.get_window(), plat::WM_SIZE, plat::SIZE_MINIMIZED, plat::make_lparam(0, 0));
    EXPECT_EQ(f.get_size(), before);
    plat::send_message(f.get_window(), plat::WM_SIZE, plat::SIZE_RESTORED, plat::make_lparam(120, 60));
    EXPECT_EQ(f.get_size(), (Point{120, 60}));
}

TEST_F(FormTest, FullScreenBroadcastsOncePerChange) {
    start();
    auto props = load("full", kSkin);
    // Counts place calls to show how often a full-screen change reached this form.
    struct Counting : RecForm {
        using RecForm::RecForm;
        int places = 0;
        void place() override {
            ++places;
            RecForm::place();
        }
    };
    Counting a(nullptr, props.get(), L"Center", nullptr);
    const int before = a.places;
    Form::apply_full_screen(true);
    // Asking twice for the same state places the form once.
    Form::apply_full_screen(true);
    EXPECT_EQ(a.places, before + 1);
    Point o, s;
    // With full screen on, the work area is the whole 240x320 screen from the origin.
    get_work_area(o, s, true);
    EXPECT_EQ(o, (Point{0, 0}));
    EXPECT_EQ(s, (Point{240, 320}));
    // Turning it off is a change and places the form again.
    Form::apply_full_screen(false);
    EXPECT_EQ(a.places, before + 2);
}

TEST_F(FormTest, UnsupportedKeyReportedOnce) {
    start();
    auto props = load("probe", kSkin);
    RecForm f(nullptr, props.get(), L"Probe", nullptr);
    // The log is cleared after the form is built, so only the control's report is counted.
    plat::clear_message_box_log();
    // Building c1 from the skin gives one report, naming the form, the control and the Visible
    // property.
    Control c(&f, L"c1", kModeNormal);
    const auto& log = plat::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, L"Unsupported");
    EXPECT_EQ(log[0].text, L"Form {Probe}\nControl {c1}\nCount Property {Visible}\n");
}

TEST_F(FormTest, FailedPictureReportedOnceAndModalChainCloses) {
    start();
    auto props = load("pic", kSkin);
    RecForm top(nullptr, props.get(), L"Center", nullptr);
    RecForm dialog(&top, props.get(), L"OnParent", nullptr);
    plat::clear_message_box_log();
    // Inside the dialog's modal run, the dialog reports a failed picture.
    plat::headless::add_script_command("failpic", [&](const std::vector<std::string>&) {
        dialog.on_picture_failed_to_load(Picture());
        return true;
    });
    ASSERT_TRUE(plat::headless::load_script("failpic\nwait 10\n"));
    Form::do_modal(&dialog);
    ASSERT_EQ(plat::message_box_log().size(), 1u);
    // One "Out of memory" box appears, the dialog is asked can_close and its modal run ends.
    EXPECT_EQ(plat::message_box_log()[0].caption, L"Out of memory");
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"can_close"}));
    EXPECT_TRUE(top.log.empty());  // the top form is not in a modal run
}

namespace {
// Handler that reacts only to WM_USER + 77: it logs its name, runs action, and when claim is set
// clears pass_on and returns result; other messages return 0.
struct Hook : ControlSubclass {
    std::vector<std::string>* log;
    std::string name;
    std::function<void()> action;
    bool claim = false;
    plat::LResult result = 0;
    plat::LResult on_message(uint32_t message, plat::WParam, plat::LParam, bool& pass_on) override {
        if (message != plat::WM_USER + 77) return 0;
        log->push_back(name);
        if (action) action();
        if (claim) pass_on = false;
        return result;
    }
};
}  // namespace

TEST_F(FormTest, SubclassChainSurvivesChangesWhileWalked) {
    start();
    auto props = load("sub", kSkin);
    RecForm f(nullptr, props.get(), L"Center", nullptr);
    std::vector<std::string> log;
    auto first = std::make_unique<Hook>();
    auto second = std::make_unique<Hook>();
    auto third = std::make_unique<Hook>();
    first->log = second->log = third->log = &log;
    first->name = "first";
    second->name = "second";
    third->name = "third";
    first->claim = true;
    first->result = 11;
    third->claim = true;
    third->result = 33;
    first->attach(f.get_window());
    second->attach(f.get_window());
    // Attached as first, second, third; the walk starts from the last attached.
    third->attach(f.get_window());
    Hook late;
    late.log = &log;
    late.name = "late";
    // The last attached runs first: it deletes the second handler and
    // attaches a new one while the list is being walked.
    third->action = [&] {
        // Deleting second during the walk drops it before its turn, and late, attached now, is not
        // called in this walk.
        second.reset();
        late.attach(f.get_window());
    };
    const plat::LResult r = plat::send_message(f.get_window(), plat::WM_USER + 77, 0, 0);
    // Claiming does not stop the walk: third claims, first still runs, and first's 11 is returned.
    EXPECT_EQ(log, (std::vector<std::string>{"third", "first"}));
    EXPECT_EQ(r, 11);  // the earliest attached claimer wins
    log.clear();
    third->action = nullptr;
    plat::send_message(f.get_window(), plat::WM_USER + 77, 0, 0);
    // In the next walk late, attached last, runs first, and the deleted handler is gone.
    EXPECT_EQ(log, (std::vector<std::string>{"late", "third", "first"}));
}

TEST_F(FormTest, SecondMenuMainIsFatal) {
    start();
    auto props = load("mm", kSkin);
    // A second ControlMenuMain on one form ends the process with code 70 and the quoted message;
    // EXPECT_EXIT runs the block in a child process.
    EXPECT_EXIT(
        {
            RecForm f(nullptr, props.get(), L"Center", nullptr);
            ControlMenuMain a(&f, L"m1", kModeNoSkin);
            ControlMenuMain b(&f, L"m2", kModeNoSkin);
        },
        testing::ExitedWithCode(70), "Menu main is already exists");
}

TEST_F(FormTest, FirstFillShowsWhereNothingDraws) {
    // The registry store of this test lives in its own folder.
    const std::string store = dir.file("registry.reg");
    // The registry store is pointed at this test's folder so writing Flicker touches no other
    // store; the variable is removed at the end.
    setenv("WAYRUNE_REGISTRY", store.c_str(), 1);
    start();
    auto props = load("paint", kSkin);
    struct Case {
        uint32_t flicker;
        uint32_t colour;
    } cases[] = {{0, plat::rgb(0, 255, 255)}, {1, plat::rgb(255, 0, 255)}};
    for (const auto& c : cases) {
        ASSERT_TRUE(liba::reg_write_dword(L"HKEY_CURRENT_USER\\Software\\Telka", L"Flicker", c.flicker));
        // The form reads Flicker when it is built, so each case builds a new one after writing the
        // value.
        RecForm f(nullptr, props.get(), L"Center", nullptr);
        EXPECT_EQ(f.get_impl()->flicker(), c.flicker != 0);
        plat::update_window(f.get_window());
        const plat::PixelBuffer s = plat::window_surface(f.get_window());
        ASSERT_FALSE(s.empty());
        // Only the low 24 bits are compared; the surface pixel's top byte is ignored.
        EXPECT_EQ(s.row(10)[10] & 0xFFFFFFu, c.colour) << "flicker " << c.flicker;
    }
    unsetenv("WAYRUNE_REGISTRY");
}
