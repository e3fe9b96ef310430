// The launcher in-process on the headless backend: its virtual clock runs the
// timers exactly, a fake window look-up stands for the main program's window,
// and a fake program start records what would be started.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "launcher/launcher.h"
#include "platform/backend/headless.h"
#include "platform/core/clock.h"
#include "platform/core/device.h"
#include "platform/core/instance.h"
#include "platform/core/queue.h"
#include "platform/core/testing.h"
#include "platform/shell/program.h"
#include "skinner/core/screen.h"
#include "tests/support/temp_dir.h"

namespace {

using launcher::Launcher;

struct Started {
    std::string path;
    std::vector<std::string> arguments;
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.use_as_environment();
        plat::testing::reset();
        use_screen("pocketpc:240x320");
        plat::headless::start();
        services.main_window_exists = [this] {
            ++looks;
            return appears_at && plat::now_ms() >= start_ms + *appears_at;
        };
        services.raise_other_launcher = [this] { ++raises; };
        services.start_program = [this](const std::string& path, const std::vector<std::string>& args, std::string*) {
            started.push_back(Started{path, args});
            return 4242;  // no such child: collecting it finds nothing
        };
    }
    void TearDown() override { plat::headless::stop(); }

    void use_screen(const std::string& profile) {
        plat::DeviceProfile p;
        ASSERT_TRUE(plat::parse_device_profile(profile, p)) << profile;
        plat::set_device_profile(p);
        skinner::reset_platform_cache();
    }
    void write_splash(int index, int width, int height) {
        wrtest::write_file(dir / ("splash_" + std::to_string(index) + ".bmp"),
                           launcher_test::bmp_of_colour(width, height, 200, 30, 40));
    }
    // Starts a launcher and runs it to its end; the virtual milliseconds it ran.
    uint64_t run_launcher(const std::vector<std::string>& arguments = {}) {
        start_ms = plat::now_ms();
        Launcher l(services);
        EXPECT_TRUE(l.start(arguments));
        EXPECT_EQ(l.run(), 0);
        return plat::now_ms() - start_ms;
    }

    wrtest::TempDir dir{"wr-launcher"};
    launcher::Services services;
    std::optional<uint64_t> appears_at;  // when the main program's window shows, from the start
    uint64_t start_ms = 0;
    int looks = 0;
    int raises = 0;
    std::vector<Started> started;
};

TEST_F(LauncherTest, ClosesAtTheFirstLookTickAfterTheMainWindowAppears) {
    struct Case {
        std::optional<uint64_t> appears_at;
        uint64_t closes_at;
    };
    const Case cases[] = {
        {0, 5000},              // there before the first look
        {3000, 5000},           // between start and the first look
        {5000, 5000},           // just in time for the first look
        {5001, 10000},          // just missed it
        {7000, 10000},          //
        {15500, 20000},         // the look at 20 s and the limit meet
        {std::nullopt, 20000},  // never: the limit closes it
        {25000, 20000},         // too late: the limit closes it first
    };
    for (const Case& c : cases) {
        appears_at = c.appears_at;
        started.clear();
        EXPECT_EQ(run_launcher({"map.qzr"}), c.closes_at)
            << "window at " << (c.appears_at ? std::to_string(*c.appears_at) : "never");
        EXPECT_EQ(started.size(), 1u);
        EXPECT_FALSE(plat::find_window(launcher::kLauncherClass, launcher::kProgramName));
    }
}

TEST_F(LauncherTest, StartsTheProgramBesideItWithItsArgumentsUnchanged) {
    const std::vector<std::vector<std::string>> lines = {
        {},                                            // an empty command line stays empty
        {"/home/me/My Maps/city centre.qzr"},          // blanks stay inside one argument
        {"close"},                                     //
        {"--device", "smartphone:176x220", "a\"b;c"},  // quotes and ';' are nobody's business
        {""},                                          // an empty argument is still an argument
    };
    appears_at = 0;
    for (const auto& line : lines) {
        started.clear();
        run_launcher(line);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].path, dir.file("Wayrune"));
        EXPECT_EQ(started[0].arguments, line);
    }
}

TEST_F(LauncherTest, SplashCentredInAPopupWindowOfThePictureSize) {
    struct Case {
        const char* screen;
        int index, width, height;
        plat::Rect expected;
    };
    const Case cases[] = {
        {"pocketpc:240x320", 1, 100, 60, plat::make_rect(70, 130, 100, 60)},
        {"pocketpc:240x240", 2, 99, 61, plat::make_rect(70, 89, 99, 61)},
        {"smartphone:176x220", 3, 176, 220, plat::make_rect(0, 0, 176, 220)},
        // Larger than the screen: it hangs over the edges, truncated towards zero.
        {"pocketpc:240x320", 1, 301, 403, plat::make_rect(-30, -41, 301, 403)},
    };
    for (const Case& c : cases) {
        use_screen(c.screen);
        write_splash(c.index, c.width, c.height);
        Launcher l(services);
        ASSERT_TRUE(l.start({}));
        const plat::Window w = l.window();
        EXPECT_EQ(plat::class_name(w), launcher::kLauncherClass);
        EXPECT_EQ(plat::window_text(w), launcher::kProgramName);
        EXPECT_EQ(plat::window_style(w) & plat::WS_POPUP, plat::WS_POPUP);
        EXPECT_TRUE(plat::is_visible(w));
        EXPECT_EQ(plat::window_rect(w), c.expected) << c.screen << " " << c.width << "x" << c.height;
        // Painted with the picture (BMP blue-green-red 40, 30, 200).
        const plat::PixelBuffer s = plat::window_surface(w);
        ASSERT_GT(s.width, 0);
        EXPECT_EQ(s.row(s.height - 1)[s.width - 1] & 0xFFFFFFu, plat::rgb(200, 30, 40) & 0xFFFFFFu);
    }
}

TEST_F(LauncherTest, MissingSplashGivesAnEmptyWindowAndStillStarts) {
    Launcher l(services);
    ASSERT_TRUE(l.start({"x"}));
    EXPECT_EQ(l.splash_width(), 0);
    EXPECT_EQ(l.splash_height(), 0);
    EXPECT_EQ(plat::window_rect(l.window()), plat::make_rect(120, 160, 0, 0));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(LauncherTest, DamagedSplashIsLikeAMissingOne) {
    wrtest::write_file(dir / "splash_1.bmp", launcher_test::bmp_of_colour(50, 50, 1, 2, 3).substr(0, 70));
    Launcher l(services);
    ASSERT_TRUE(l.start({}));
    EXPECT_EQ(l.splash_width(), 0);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(LauncherTest, ASecondLauncherRaisesTheFirstAndStartsNothing) {
    Launcher first(services);
    ASSERT_TRUE(first.start({"a"}));
    plat::WindowDesc d;
    d.class_name = L"STATIC";
    d.style = plat::WS_VISIBLE;
    ASSERT_TRUE(plat::create_window(d));  // something else is in front now
    ASSERT_NE(plat::foreground_window(), first.window());

    Launcher second(services);
    EXPECT_FALSE(second.start({"b"}));
    EXPECT_EQ(plat::foreground_window(), first.window());
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(second.start_error().empty());
}

TEST_F(LauncherTest, ALauncherOfAnotherProcessHoldingTheLockIsAskedToRaiseItsSplash) {
    plat::NamedMutex other(launcher::kLauncherClass);  // as another process would hold it
    ASSERT_TRUE(other.try_lock());
    Launcher l(services);
    EXPECT_FALSE(l.start({"a"}));
    EXPECT_EQ(raises, 1);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(plat::find_window(launcher::kLauncherClass, launcher::kProgramName));
    other.unlock();
    EXPECT_TRUE(l.start({"a"}));  // once that one ended, a launcher starts again
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(LauncherTest, AFailedStartTakesTheSplashDownAtOnceAndSaysWhy) {
    services.start_program = [](const std::string& path, const std::vector<std::string>& args, std::string* error) {
        return plat::start_program(path, args, error);  // there is no Wayrune in the folder
    };
    Launcher l(services);
    EXPECT_FALSE(l.start({}));
    EXPECT_NE(l.start_error().find(dir.file("Wayrune")), std::string::npos) << l.start_error();
    EXPECT_FALSE(plat::find_window(launcher::kLauncherClass, launcher::kProgramName));
    plat::Message m;
    EXPECT_FALSE(plat::peek_message(m, plat::Window{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_NOREMOVE));
}

TEST_F(LauncherTest, AMainProgramThatEndsEarlyIsCollected) {
    int pid = -1;
    services.start_program = [&pid](const std::string&, const std::vector<std::string>&, std::string* error) {
        pid = plat::start_program("/bin/sh", {"-c", "exit 3"}, error);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // ended, not yet collected
        return pid;
    };
    appears_at = 9000;
    EXPECT_EQ(run_launcher(), 10000u);
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);  // no zombie left: the launcher collected it
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
