// qzr_sm.so loaded into a host that runs its own copies of the base library
// and the skinned framework, as the program does: while the plug-in's file
// browser runs, each copy keeps its own application object, scheduler and
// modal form; afterwards the host's single-instance channel and window class
// still serve a second start.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/active.h"
#include "base/application.h"
#include "platform/backend/headless.h"
#include "platform/core/instance.h"
#include "platform/core/window.h"
#include "skinner/core/form.h"
#include "tests/support/child_process.h"
#include "tests/support/form_harness.h"

namespace {

namespace fs = std::filesystem;

class QzrSmHost : public wrtest::HeadlessFormTest {
protected:
    void SetUp() override {
        setenv("WAYRUNE_APP_PATH", WR_STAGE, 1);
        setenv("WAYRUNE_REGISTRY", dir.file("registry.reg").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.path.c_str(), 1);
        setenv("HOME", dir.path.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", dir.file("docs").c_str(), 1);
        fs::create_directories(dir / "docs");
        fs::copy_file(std::string(WR_SOURCE_DIR) + "/tests/qzr_format/fixtures/town_v5.qzr", dir / "docs/city.qzr");
        start("smartphone:176x220@96");
    }
};

// Runs the queue until the child ends (at most ten seconds): its exit status,
// or -1 when it did not end by itself.
int serve_until_exit(pid_t child) {
    int status = 0;
    if (!wrtest::reap_within(child, 10, status, plat::pump_ready_messages)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(QzrSmHost, TheBrowserRunsBesideTheHostsOwnFrameworkCopies) {
    os::Application host(nullptr);
    ASSERT_FALSE(host.show_running_instance_open_bracket(L"", L"WayruneHostTest"));
    host.show_running_instance_close_bracket();
    CActiveScheduler* host_scheduler = CActiveScheduler::current();
    ASSERT_NE(host_scheduler, nullptr);
    // The host's main window, of the class a second start looks for.
    static int handed_over = 0;
    handed_over = 0;
    plat::register_class(plat::WindowClass{host.window_class_name(),
                                           [](plat::Window w, uint32_t m, plat::WParam wp, plat::LParam lp) {
                                               if (m == plat::WM_COPYDATA) {
                                                   ++handed_over;
                                                   return plat::LResult{1};
                                               }
                                               return plat::def_window_proc(w, m, wp, lp);
                                           },
                                           0});
    plat::WindowDesc desc;
    desc.class_name = host.window_class_name();
    desc.style = plat::WS_VISIBLE;
    const plat::Window main = plat::create_window(desc);
    ASSERT_TRUE(main);

    void* plugin = dlopen(WR_QZR_SM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    using MenuDoAction = int (*)(int, void*);
    using Box = void (*)(double*, double*, double*, double*);
    auto do_action = reinterpret_cast<MenuDoAction>(dlsym(plugin, "MenuDoAction"));
    auto box = reinterpret_cast<Box>(dlsym(plugin, "GetBoundingBox"));
    ASSERT_TRUE(do_action && box);

    bool probed = false;
    load_script("wait 50\nprobe inside\ntext city.qzr\nsoftkey 1\nwait 50\n",
                {{"inside", [&] {
                      probed = true;
                      // The plug-in's dialog runs under its own names...
                      EXPECT_TRUE(plat::find_window(L"SkinnerClass_FILEDIALOG", L""));
                      // ...while the host's copies keep theirs.
                      EXPECT_EQ(os::Application::instance(), &host);
                      EXPECT_EQ(CActiveScheduler::current(), host_scheduler);
                      EXPECT_EQ(skinner::Form::current_modal(), nullptr);
                  }}});
    EXPECT_EQ(do_action(0, nullptr), 1);
    EXPECT_TRUE(probed);
    plat::Message quit;
    while (plat::peek_message(quit, plat::Window{}, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {}
    double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    box(&lon1, &lat1, &lon2, &lat2);
    EXPECT_LT(lon1, 37.615);
    EXPECT_GT(lon2, 37.615);
    EXPECT_FALSE(plat::find_window(L"SkinnerClass_FILEDIALOG", L"")) << "the browser's window is gone";
    EXPECT_EQ(os::Application::instance(), &host);
    EXPECT_EQ(CActiveScheduler::current(), host_scheduler);

    // A second start still reaches the host through its channel.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const plat::HandOver h = plat::instance_hand_over_command_line(L"SkinnerClass_WayruneHostTest",
                                                                       host.window_class_name(), L"", L"x", 5000);
        _exit(h == plat::HandOver::delivered ? 0 : 1);
    }
    EXPECT_EQ(serve_until_exit(child), 0);
    EXPECT_EQ(handed_over, 1);
    plat::destroy_window(main);
    // The plug-in stays loaded: its state lives until the process ends.
}

}  // namespace
