// Settings and its two files: what a settings.ini reads as, what is written
// back, the files present that skin, language and plug-in paths are matched
// against, and damaged files kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/settings.h"
#include "base/text.h"
#include "tests/app_document/app_folder.h"

namespace {

using wrtest::AppFolder;

// Builds a settings.ini text with one Settings root holding an Appearance and a Preference
// element. The two attribute strings are pasted in raw, followed by any extra child elements in
// rest. Empty strings give bare elements, which is how the cases ask for defaults.
std::string settings_ini(const std::string& appearance, const std::string& preference, const std::string& rest = "") {
    return "<?xml version=\"1.0\"?>\n<Settings><Appearance " + appearance + "/><Preference " + preference + "/>" +
           rest + "</Settings>\n";
}

// Creates the parent folders first, then writes a one-byte file, so the path counts among the
// files present that skin, language and plug-in settings are matched against.
void touch(const AppFolder& app, const std::string& name) {
    std::filesystem::create_directories((app / name).parent_path());
    wrtest::write_file(app / name, "x");
}

// Each case gets a fresh program folder whose settings.ini Settings reads as it is built. A
// max_speed is kept only when it is one of the speedometer's values (200 is, 120 is not), and
// anything else leaves 100. Bools accept true and false in any case, and also digits, but "yes"
// and "no" leave the default. measure takes only a name (SYSTEM_NAUTICAL reads as 2), so "1"
// leaves 0.
TEST(SettingsFile, AttributesReadAsTheirTablesSay) {
    struct Case {
        const char* what;
        std::string appearance, preference;
        int max_speed;
        bool pushpins_show, follow;
        int measure;
    } cases[] = {
        {"defaults without attributes", "", "", 100, true, true, 0},
        {"a speed the speedometer has", "", "max_speed=\"200\"", 200, true, true, 0},
        {"a speed it has not", "", "max_speed=\"120\"", 100, true, true, 0},
        {"no number at all", "", "max_speed=\"fast\"", 100, true, true, 0},
        {"upper-case bool", "pushpins_show=\"FALSE\"", "follow=\"TRUE\"", 100, false, true, 0},
        {"yes is no bool: the default stays", "pushpins_show=\"yes\"", "follow=\"no\"", 100, true, true, 0},
        {"digits are bools", "pushpins_show=\"0\"", "follow=\"0\"", 100, false, false, 0},
        {"measurement by name", "", "measure=\"SYSTEM_NAUTICAL\"", 100, true, true, 2},
        {"measurement by number is no name", "", "measure=\"1\"", 100, true, true, 0},
    };
    // A new AppFolder per case keeps a file or setting from one case out of the next.
    for (const Case& c : cases) {
        AppFolder app;
        wrtest::write_file(app / "settings.ini", settings_ini(c.appearance, c.preference));
        Settings s;
        EXPECT_EQ(s.max_speed, c.max_speed) << c.what;
        EXPECT_EQ(s.pushpins_show, c.pushpins_show) << c.what;
        EXPECT_EQ(s.follow, c.follow) << c.what;
        EXPECT_EQ(s.measure, c.measure) << c.what;
        // track_logging is false in every case, whatever the file holds.
        EXPECT_FALSE(s.track_logging) << c.what;
    }
}

// lsi_type and lsi_name give the last icon. The Direction's icon has only an id_name, so its type
// reads as 0. The GPSPoint altitude attribute is read into latitude, as 50.5 shows.
TEST(SettingsFile, IconTypeFallsToZeroWhileTheNameStays) {
    AppFolder app;
    wrtest::write_file(app / "settings.ini",
                       settings_ini("", "lsi_type=\"1\" lsi_name=\"flag\"",
                                    "<Direction name=\"home\" id_name=\"house\"><GPSPoint altitude=\"50.5\" "
                                    "longitude=\"4.25\"/></Direction>"));
    Settings s;
    EXPECT_EQ(s.last_icon, gps::IconId(1, L"flag"));
    EXPECT_EQ(s.direction.name, L"home");
    EXPECT_EQ(s.direction.icon, gps::IconId(0, L"house"));
    EXPECT_DOUBLE_EQ(s.direction.position.latitude, 50.5);
    EXPECT_DOUBLE_EQ(s.direction.position.longitude, 4.25);
    // Read again from a file without either attribute.
    wrtest::write_file(app / "settings.ini", settings_ini("", ""));
    // Reading the same object again from a file with neither lsi attribute resets the icon type to
    // 0 but leaves the name read before.
    s.load();
    EXPECT_EQ(s.last_icon, gps::IconId(0, L"flag"));
}

// Going to a mark copies none of its texts; they reach settings.ini as the
// mark holds them (what XML cannot carry left out) and come back.
TEST(SettingsFile, TheDestinationSharesTheMarksTextsAndComesBack) {
    AppFolder app;
    // The name holds a character outside the Basic Multilingual Plane and every XML special
    // character. The comment holds a control character, which comes back dropped ("ab").
    const gps::Mark m(gps::GPSPoint(4.25, 50.5), L"Caf\u00e9 \U0001F600 <&\"'>", std::wstring(L"a\x01") + L"b", true,
                      false, gps::IconId(1, L"flag"));
    {
        // set_direction writes settings.ini at once, so this inner object's file is what the
        // second Settings reads.
        Settings s;
        s.set_direction(m);
        // shares means the returned texts use the mark's own storage rather than copies.
        EXPECT_TRUE(s.get_direction().name.shares(m.name));
        EXPECT_TRUE(s.get_direction().comment.shares(m.comment));
    }
    // A second object built after the first is gone reads the destination back from the file.
    Settings s;
    EXPECT_EQ(s.direction.name, m.name);
    EXPECT_EQ(s.direction.comment, L"ab");
    EXPECT_EQ(s.direction.position, m.position);
}

// Every Dashboard child is taken whatever its tag. A child without panel gives an empty panel, one
// without id gives the key "", and a slot the file does not name (DownRight) keeps its default.
TEST(SettingsFile, DashboardTakesEveryChildAndKeepsUnnamedDefaults) {
    AppFolder app;
    wrtest::write_file(app / "settings.ini",
                       settings_ini("", "",
                                    "<Dashboard><Tool id=\"Up\" panel=\"compass\"/><Gadget id=\"DownLeft\"/>"
                                    "<Tool panel=\"orphan\"/></Dashboard>"));
    Settings s;
    EXPECT_EQ(s.dashboard[L"Up"], L"compass");
    EXPECT_EQ(s.dashboard[L"DownLeft"], L"");
    EXPECT_EQ(s.dashboard[L"DownRight"], L"sky");
    EXPECT_EQ(s.dashboard[L""], L"orphan");
    // A slot asked for is written with an empty panel from then on.
    EXPECT_EQ(s.get_dashboard_gadget(L"Extra"), L"");
    s.save();
    EXPECT_NE(wrtest::read_file(app / "settings.ini").find("<Tool id=\"Extra\" panel=\"\" />"), std::string::npos);
}

// The skin default comes from a sub-folder (a before b, whatever order they were made in).
// Languages come from the languages folder itself only. The plug-in default is none.so rather than
// qzr.so. A device library name keeps its stem as written (QZR) with the extension swapped.
TEST(SettingsFile, PathsAreMatchedAgainstTheFilesPresent) {
    AppFolder app;
    touch(app, "skins/b/Night.skin");
    touch(app, "skins/a/Day.skin");
    touch(app, "languages/Deutsch.lng");
    // Only Deutsch.lng can be the language default.
    touch(app, "languages/sub/English.lng");  // sub-folders are not looked at for languages
    touch(app, "plugins/none.so");
    touch(app, "plugins/qzr.so");
    touch(app, "plugins/extra/topo.so");
    struct Case {
        const char* what;
        std::string appearance, preference;
        std::wstring skin, language, map;
    } cases[] = {
        {"defaults: first files found", "", "", L"%app_path%/skins/a/Day.skin", L"%app_path%/languages/Deutsch.lng",
         L"%app_path%/plugins/none.so"},
        {"present files are kept as written", "skin=\"%app_path%/skins/b/Night.skin\"",
         "map=\"%app_path%/plugins/qzr.so\"", L"%app_path%/skins/b/Night.skin", L"%app_path%/languages/Deutsch.lng",
         L"%app_path%/plugins/qzr.so"},
        {"a device library name is the same stem here", "", "map=\"%app_path%/plugins/QZR.DLL\"",
         L"%app_path%/skins/a/Day.skin", L"%app_path%/languages/Deutsch.lng", L"%app_path%/plugins/QZR.so"},
        {"a missing skin is replaced", "skin=\"%app_path%/skins/Gone.skin\"", "", L"%app_path%/skins/a/Day.skin",
         L"%app_path%/languages/Deutsch.lng", L"%app_path%/plugins/none.so"},
        {"a plug-in of a sub-folder is kept", "", "map=\"%app_path%/plugins/extra/topo.so\"",
         L"%app_path%/skins/a/Day.skin", L"%app_path%/languages/Deutsch.lng", L"%app_path%/plugins/extra/topo.so"},
        {"a missing plug-in gives way to one of the folder itself", "", "map=\"%app_path%/plugins/extra/gone.so\"",
         L"%app_path%/skins/a/Day.skin", L"%app_path%/languages/Deutsch.lng", L"%app_path%/plugins/none.so"},
    };
    for (const Case& c : cases) {
        wrtest::write_file(app / "settings.ini", settings_ini(c.appearance, c.preference));
        Settings s;
        EXPECT_EQ(s.skin, c.skin) << c.what;
        EXPECT_EQ(s.language, c.language) << c.what;
        EXPECT_EQ(s.map, c.map) << c.what;
    }
    // With no skin file left anywhere, the skin reads as empty.
    std::filesystem::remove_all(app / "skins");
    Settings none;
    EXPECT_EQ(none.skin, L"");
}

// Reading a valid file leaves no .bad copy. Any setter then writes the whole file, with bools
// spelled "true" and "false" even where "0" was read. A max_speed of 300 survives, so it is a
// speedometer value. track_logging is never written.
TEST(SettingsFile, WrittenAfterEverySetterInTheFirstBoolSpelling) {
    AppFolder app;
    wrtest::write_file(app / "settings.ini", settings_ini("", "follow=\"0\" max_speed=\"300\""));
    Settings s;
    EXPECT_FALSE(std::filesystem::exists(app / "settings.ini.bad"));
    s.set_track_logging(true);  // not in the file, yet the file is written
    const std::string text = wrtest::read_file(app / "settings.ini");
    EXPECT_NE(text.find("follow=\"false\""), std::string::npos) << text;
    EXPECT_NE(text.find("max_speed=\"300\""), std::string::npos) << text;
    EXPECT_NE(text.find("pushpins_show=\"true\""), std::string::npos) << text;
    EXPECT_EQ(text.find("track_logging"), std::string::npos);
    // A measure with no name is not written at all, and reading it back gives the default.
    s.set_measure(7);  // no name: the attribute is left out
    EXPECT_EQ(wrtest::read_file(app / "settings.ini").find("measure="), std::string::npos);
}

// Last position and view go only to settings_tmp.ini, and settings.ini is not created by them.
// Latitude is written under altitude, and "%f" keeps six decimals, so -0.1234567 is written as
// -0.123457. The height (12.25) and the scale come back on the next read.
TEST(SettingsFile, LastPositionAndViewGoToTheTemporaryFile) {
    AppFolder app;
    {
        Settings s;
        gps::GPSPoint fix(-0.1234567, 51.5);
        fix.height = 12.25;
        s.set_last_position(fix);
        s.set_last_view(gps::GPSPoint(2.0, 48.0), 10.0);
        EXPECT_FALSE(std::filesystem::exists(app / "settings.ini"));
    }
    const std::string text = wrtest::read_file(app / "settings_tmp.ini");
    EXPECT_NE(text.find("<Tr Scale=\"10.000000\">"), std::string::npos) << text;
    EXPECT_NE(text.find("altitude=\"51.500000\""), std::string::npos) << text;
    EXPECT_NE(text.find("longitude=\"-0.123457\""), std::string::npos) << text;  // "%f" rounding
    Settings again;
    EXPECT_DOUBLE_EQ(again.last_position.latitude, 51.5);
    EXPECT_DOUBLE_EQ(again.last_position.height, 12.25);
    EXPECT_DOUBLE_EQ(again.view_position.longitude, 2.0);
    EXPECT_DOUBLE_EQ(again.scale, 10.0);
}

// A damaged settings.ini is moved to the first free name (.bad is taken, so .bad.2), and the older
// .bad is left as it was. The damaged temporary file goes to settings_tmp.ini.bad. Defaults apply:
// max_speed 100 and latitude 55. A setter then writes a fresh settings.ini, and by the end of the
// object's life settings_tmp.ini holds the default position.
TEST(SettingsFile, UnreadableFilesAreKeptAsideAndTheProgramStartsOnDefaults) {
    AppFolder app;
    const std::string cut = settings_ini("skin=\"x\"", "max_speed=\"50\"").substr(0, 60);  // mid-element
    const std::string other_root = "<?xml version=\"1.0\"?><Options max_speed=\"50\"/>";
    const std::string tmp_cut = "<?xml version=\"1.0\"?><Settings><Last><GPSPoint altitude=\"1";
    wrtest::write_file(app / "settings.ini", cut);
    wrtest::write_file(app / "settings.ini.bad", other_root);  // an older one stays too
    wrtest::write_file(app / "settings_tmp.ini", tmp_cut);
    {
        Settings s;
        EXPECT_EQ(s.max_speed, 100);
        EXPECT_DOUBLE_EQ(s.last_position.latitude, 55.0);
        s.set_follow(false);
    }
    EXPECT_EQ(wrtest::read_file(app / "settings.ini.bad"), other_root);
    EXPECT_EQ(wrtest::read_file(app / "settings.ini.bad.2"), cut);
    EXPECT_EQ(wrtest::read_file(app / "settings_tmp.ini.bad"), tmp_cut);
    EXPECT_NE(wrtest::read_file(app / "settings.ini").find("follow=\"false\""), std::string::npos);
    EXPECT_NE(wrtest::read_file(app / "settings_tmp.ini").find("altitude=\"55.000000\""), std::string::npos);
}

// A path whose bytes are not UTF-8 comes back byte for byte, its attribute
// staying readable; an attribute edited by hand wins over the kept bytes.
TEST(SettingsFile, PathsWithBytesThatAreNotUtf8ComeBackWhole) {
    // The track path holds bytes that are not UTF-8. Its track attribute keeps the path with those
    // bytes dropped, and a separate track_bytes attribute carries the exact bytes in hex. A path
    // that needs no such help, like the background track, gets no bytes attribute.
    AppFolder app;
    const std::wstring latin1_track = liba::to_wide(app.file("track/caf\xE9 \xFF.kmz"));
    const std::string skin_name = "skins/Nacht\xE4.skin";  // a skin found among the files present
    touch(app, skin_name);
    touch(app, "skins/Day.skin");
    {
        Settings s;
        s.set_track(latin1_track);
        s.set_background_track(L"%app_path%/track_bkgr/plain.kmz");
        // The skin is kept because its file is present, even though its name is not UTF-8.
        s.set_skin(liba::to_wide(app.file(skin_name)));
    }
    const std::string text = wrtest::read_file(app / "settings.ini");
    EXPECT_NE(text.find("track=\"" + app.file("track/caf .kmz") + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("background_track_bytes"), std::string::npos) << text;  // only where needed
    {
        Settings again;
        EXPECT_EQ(liba::to_narrow(again.track), app.file("track/caf\xE9 \xFF.kmz"));
        EXPECT_EQ(again.background_track, L"%app_path%/track_bkgr/plain.kmz");
        EXPECT_EQ(liba::to_narrow(again.skin), app.file(skin_name));
    }
    // The attribute is taken when the bytes disagree with it, when the hex has an odd length, or
    // when it holds a non-hex digit. Where the bytes agree with it, either gives the same path.
    struct Case {
        const char* what;
        std::string preference;
        std::wstring track;
    } cases[] = {
        {"edited by hand", "track=\"/data/other.kmz\" track_bytes=\"2f612e6b6d7a\"", L"/data/other.kmz"},
        {"bytes cut short", "track=\"/.kmz\" track_bytes=\"2f612\"", L"/.kmz"},
        {"bytes not hex", "track=\"/.kmz\" track_bytes=\"2fxx2e6b6d7a\"", L"/.kmz"},
        {"bytes that read as the attribute", "track=\"/a.kmz\" track_bytes=\"2f612e6b6d7a\"", L"/a.kmz"},
    };
    for (const Case& c : cases) {
        wrtest::write_file(app / "settings.ini", settings_ini("", c.preference));
        Settings s;
        EXPECT_EQ(s.track, c.track) << c.what;
    }
}

// The callback records which flags each setter raises. follow is hinted before the file is written
// and direction after it. set_last_position gives position, while set_last_view and set_skin raise
// none of the three flags. The order of seen must match exactly.
TEST(SettingsFile, HintsFollowTheirSetters) {
    AppFolder app;
    std::vector<std::string> seen;
    Settings s([&](const Hint& h) {
        const bool written = std::filesystem::exists(app / "settings.ini");
        if (h.direction) seen.push_back(std::string("direction, file written: ") + (written ? "yes" : "no"));
        if (h.follow) seen.push_back(std::string("follow, file written: ") + (written ? "yes" : "no"));
        if (h.position) seen.push_back("position");
    });
    s.set_follow(false);
    s.set_direction(gps::Mark(gps::GPSPoint(1, 2), L"d", L"", false, false, gps::IconId()));
    s.set_last_position(gps::GPSPoint(3, 4));
    s.set_last_view(gps::GPSPoint(3, 4), 5.0);
    s.set_skin(L"x");
    EXPECT_EQ(seen, (std::vector<std::string>{"follow, file written: no", "direction, file written: yes", "position"}));
}

}  // namespace
