// Temporary files that killed saves left beside the program's files are
// removed at start, by the one instance only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/settings.h"
#include "base/application.h"
#include "tests/app_document/app_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(StaleFiles, WhatKilledSavesLeftGoesAtStartOnceTheGuardIsHeld) {
    wrtest::AppFolder app;
    for (const char* dir : {"docs", "track", "track_bkgr", "exports", "track/~.tmp-eeeeee"})
        fs::create_directories(app / dir);
    {
        Settings s;
        s.set_track(app.wfile("exports/trip.kmz"));
    }
    const std::vector<std::string> left = {
        "settings.ini.tmp-aaaaaa",     "settings_tmp.ini.tmp-bbbbbb", "docs/marks.kmz.tmp-cccccc",
        "track/marks.kml.tmp-dddddd",  "track/~.tmp-eeeeee/~.0",      "track_bkgr/marks.kml.tmp-ffffff",
        "exports/trip.kmz.tmp-gggggg",
    };
    // Not the program's: another file's temporary, a name of the user's own.
    const std::vector<std::string> others = {"docs/report.kmz.tmp-hhhhhh", "docs/marks.kmz.tmp-toolong1",
                                             "exports/notes.tmp-iiiiii"};
    for (const std::string& f : left) wrtest::write_file(app.file(f), "half a save");
    for (const std::string& f : others) wrtest::write_file(app.file(f), "the user's");

    // Without the guard (a second copy, or no application at all): nothing goes.
    { Document doc; }
    for (const std::string& f : left) EXPECT_TRUE(fs::exists(app.file(f))) << f;

    {
        os::Application application;
        ASSERT_FALSE(application.show_running_instance_open_bracket(L"", L"StaleTest"));
        ASSERT_TRUE(application.holds_single_instance_guard());
        { Document doc; }
        application.show_running_instance_close_bracket();
        EXPECT_FALSE(application.holds_single_instance_guard());
    }
    for (const std::string& f : left) EXPECT_FALSE(fs::exists(app.file(f))) << f;
    EXPECT_FALSE(fs::exists(app.file("track/~.tmp-eeeeee")));
    for (const std::string& f : others) EXPECT_EQ(wrtest::read_file(app.file(f)), "the user's") << f;
}

}  // namespace
