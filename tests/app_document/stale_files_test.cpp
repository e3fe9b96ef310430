// Temporary files that killed saves left beside the program's files are
// removed at start, by the one instance only, and nothing else is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/settings.h"
#include "base/application.h"
#include "tests/app_document/app_folder.h"
#include "util/replace_file.h"

namespace {

namespace fs = std::filesystem;

// A name a killed save of the program's file target (relative to the
// program folder) left, relative to the program folder.
std::string left_by_a_kill(const wrtest::AppFolder& app, const std::string& target) {
    return util::temporary_name(app.file(target)).substr(app.path.size() + 1);
}

void age_days(const fs::path& path, int days) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

TEST(StaleFiles, WhatKilledSavesLeftGoesAtStartOnceTheGuardIsHeld) {
    wrtest::AppFolder app;
    for (const char* dir : {"docs", "track", "track_bkgr", "exports"}) fs::create_directories(app / dir);
    {
        Settings s;
        s.set_track(app.wfile("exports/trip.kmz"));
    }
    const std::string import_folder = left_by_a_kill(app, "track/~");
    fs::create_directories(app / import_folder);
    const std::vector<std::string> left = {
        left_by_a_kill(app, "settings.ini"),
        left_by_a_kill(app, "settings_tmp.ini"),
        left_by_a_kill(app, "docs/marks.kmz"),
        left_by_a_kill(app, "track/marks.kml"),
        import_folder + "/~.0",
        left_by_a_kill(app, "track_bkgr/marks.kml"),
    };
    // Not the program's to remove: the user's own files beside the marks
    // (however old, named as temporaries of an earlier build were), another
    // file's temporary, and anything in the folder of the last export.
    const std::vector<std::string> others = {
        "docs/marks.kmz.tmp-backup",
        "docs/marks.kmz.tmp-photos/photo.jpg",
        "docs/marks.kmz.tmp-toolong1",
        left_by_a_kill(app, "docs/report.kmz"),
        left_by_a_kill(app, "exports/trip.kmz"),
        "exports/trip.kmz.tmp-gggggg",
    };
    fs::create_directories(app / "docs/marks.kmz.tmp-photos");
    for (const std::string& f : left) wrtest::write_file(app.file(f), "half a save");
    for (const std::string& f : others) wrtest::write_file(app.file(f), "the user's");
    for (const char* old :
         {"docs/marks.kmz.tmp-backup", "docs/marks.kmz.tmp-photos/photo.jpg", "docs/marks.kmz.tmp-photos"})
        age_days(app / old, 30);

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
    EXPECT_FALSE(fs::exists(app / import_folder));
    for (const std::string& f : others) EXPECT_EQ(wrtest::read_file(app.file(f)), "the user's") << f;
}

// A track folder that is a symbolic link is never worked in: what the link
// stands for is somewhere else, and its files are not the program's.
TEST(StaleFiles, NothingGoesThroughALinkedTrackFolder) {
    wrtest::AppFolder app;
    fs::create_directories(app / "docs");
    fs::create_directories(app / "elsewhere");
    fs::create_directory_symlink(app / "elsewhere", app / "track");
    const std::vector<std::string> there = {
        left_by_a_kill(app, "elsewhere/marks.kml"),
        left_by_a_kill(app, "elsewhere/~"),
        "elsewhere/marks.kml.tmp-a1b2c3",  // as an earlier build named them
        "elsewhere/~.tmp-abcdef",
    };
    for (const std::string& f : there) wrtest::write_file(app.file(f), "elsewhere's");
    {
        os::Application application;
        ASSERT_FALSE(application.show_running_instance_open_bracket(L"", L"StaleTest"));
        ASSERT_TRUE(application.holds_single_instance_guard());
        { Document doc; }
        application.show_running_instance_close_bracket();
    }
    for (const std::string& f : there) EXPECT_EQ(wrtest::read_file(app.file(f)), "elsewhere's") << f;
}

}  // namespace
