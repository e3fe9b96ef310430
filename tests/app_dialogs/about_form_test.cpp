// The About form: the logo chosen by the portal and by its size, hidden when
// it does not load; its links started through a fake xdg-open that records
// its arguments, only for http and https, the address as one argument.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/about_form.h"
#include "base/text.h"
#include "tests/support/form_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string kAboutSkin = R"(skin "About" devices "PS"
variant 240 320
font "12 0 0 0 Tahoma"
form FormAbout
  Size point 176 180
  control MenuMain
  end
  control frmProduct
    Position point 0 0
    Size point 176 20
  end
  control frmLOGO
    Position point 20 30
    Size point 100 40
  end
  control btnLOGO
    Position point 20 30
    Size point 100 40
  end
  control btnTelka
    Position point 0 100
    Size point 100 30
  end
  control btnClose
    Position point 140 0
    Size point 30 30
  end
  control btnExit
    Position point 0 140
    Size point 176 30
  end
end
)";

class AboutFormTest : public wrtest::HeadlessFormTest {
protected:
    void open(const std::string& profile) {
        dir.use_as_environment();
        start(profile);
        properties = load_skin("about", kAboutSkin);
    }
    // The language file of the test, loaded into the holder.
    void use_language(const std::string& text) {
        wrtest::write_file(dir / "test.lng", text);
        ASSERT_TRUE(properties->load_language(dir.wfile("test.lng")));
    }
};

TEST_F(AboutFormTest, TheMediumLogoIsUsedWhenItFitsTheLogoControl) {
    open("pocketpc:240x320@96");
    write_picture("small.png", 50, 20, 0x336699);
    struct Case {
        const char* medium;  // picture written for the medium logo, or none
        int w, h;
        bool small_exists;
        int expected_w;  // 0: the logo and its button are hidden
    } cases[] = {
        {"m_exact", 100, 40, true, 100},                             // exactly as large as frmLOGO
        {"m_wide", 101, 40, true, 50},                               // one pixel wider: the small one
        {"m_tall", 100, 41, true, 50},   {nullptr, 0, 0, true, 50},  // no medium picture
        {nullptr, 0, 0, false, 0},                                   // neither loads
    };
    for (const Case& c : cases) {
        if (c.medium) write_picture(std::string(c.medium) + ".png", c.w, c.h, 0x996633);
        use_language(std::string("Telka_LOGO_S ") + (c.small_exists ? "small" : "no_small") + "\nTelka_LOGO_M " +
                     (c.medium ? c.medium : "no_medium") + "\n");
        dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
        const std::string what = c.medium ? c.medium : (c.small_exists ? "small only" : "none");
        EXPECT_EQ(about.portal_prefix(), L"Telka");
        EXPECT_EQ(about.logo().own_visible(), c.expected_w != 0) << what;
        EXPECT_EQ(about.logo_button().own_visible(), c.expected_w != 0) << what;
        if (c.expected_w) {
            EXPECT_EQ(about.logo().get_picture().get_size().x, c.expected_w) << what;
        }
    }
}

TEST_F(AboutFormTest, ThePortalFileNamesTheLogosAndTheSmartphoneHasNoLogoLink) {
    open("smartphone:240x320@96");
    write_picture("acme.png", 60, 30, 0x112233);
    wrtest::write_file(dir / "portal.txt", "Portal Acme\n");
    use_language("Acme_LOGO_S acme\nAcme_LOGO_M acme\nTelka_LOGO_S none\n");
    dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
    EXPECT_EQ(about.portal_prefix(), L"Acme");
    EXPECT_TRUE(about.logo().own_visible());
    EXPECT_EQ(about.logo().get_picture().get_size().x, 60);
    EXPECT_FALSE(about.logo_button().own_visible());
    auto* product = dynamic_cast<skinner::ControlFrame*>(about.find_child(L"frmProduct"));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->get_text(), L"Wayrune v1.11");
}

// A fake xdg-open first on PATH: each start writes its argument count and
// arguments to a file of its own in the calls folder.
class AboutLinksTest : public AboutFormTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "calls");
        wrtest::write_file(
            dir / "bin" / "xdg-open",
            "#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/../calls/call.$$\"\n"
            "{ echo \"count $#\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n");
        fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
        const char* old = getenv("PATH");
        old_path_ = old ? old : "";
        setenv("PATH", (dir.file("bin") + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        AboutFormTest::TearDown();
    }
    // The records of the starts so far, once at least `at_least` are there
    // (waiting at most a few seconds for the started programs).
    std::vector<std::string> calls(size_t at_least) {
        std::vector<std::string> out;
        for (int i = 0; i < 500; ++i) {
            out.clear();
            for (const auto& e : fs::directory_iterator(dir / "calls"))
                if (e.path().extension() != ".tmp") out.push_back(wrtest::read_file(e.path()));
            if (out.size() >= at_least) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }

private:
    std::string old_path_;
};

TEST_F(AboutLinksTest, OnlyWebAddressesStartAndTravelAsOneUnchangedArgument) {
    open("pocketpc:240x320@96");
    write_picture("logo.png", 50, 20, 0x336699);
    const std::string address = "https://example.org/a b?x=1&y=two;z=$(touch${IFS}pwned)|'\"`";
    use_language("Telka_LOGO_S logo\nTelka_LOGO_URL file:///etc/passwd\nTelka_URL " + address + "\n");
    dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
    ASSERT_TRUE(about.logo_button().own_visible());
    // The logo's address is a local file: nothing starts.
    about.on_click(&about.logo_button(), skinner::ClickInfo{});
    about.on_click(about.find_child(L"btnTelka"), skinner::ClickInfo{});
    const std::vector<std::string> started = calls(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(calls(1).size(), 1u);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], "count 1\narg " + address + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(AboutLinksTest, OtherSchemesStartNothing) {
    open("pocketpc:240x320@96");
    write_picture("logo.png", 50, 20, 0x336699);
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "-x https://example.org/", "mailto:a@b.c",
                             "/usr/bin/xterm", ""}) {
        // "KEY=text": the text starts right after "=", so it may be empty.
        use_language(std::string("Telka_LOGO_S logo\nTelka_LOGO_URL=") + link + "\nTelka_URL=" + link + "\n");
        dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
        about.on_click(&about.logo_button(), skinner::ClickInfo{});
        about.on_click(about.find_child(L"btnTelka"), skinner::ClickInfo{});
    }
    // A last web address shows the fake is reached, and nothing else came.
    use_language("Telka_URL http://example.org/\n");
    dialogs::FormAbout about(nullptr, properties.get(), L"FormAbout", L"Wayrune v1.11");
    about.on_click(about.find_child(L"btnTelka"), skinner::ClickInfo{});
    const std::vector<std::string> started = calls(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(calls(1).size(), 1u);
    EXPECT_EQ(started[0], "count 1\narg http://example.org/\n");
}

}  // namespace
