// The staged default skins and language file in the program's own hands: the
// skin menu offers the program's skin and none of the three others, and a
// form switches to a second skin and a second language (both made here) and
// back, taking every text and position from the one loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../skinner_skins/skin_test_util.h"
#include "../skinner_ui/ui_fixture.h"
#include "skinner/controls/button.h"
#include "skinner/controls/message_form.h"
#include "skinner/skinfile/skin_archive.h"
#include "skinner/skinfile/skin_file.h"
#include "skinner/skinfile/skin_source.h"
#include "util/stored_zip_writer.h"

namespace fs = std::filesystem;

namespace {

std::wstring staged(const std::string& relative) { return (fs::path(WR_STAGE_DIR) / relative).wstring(); }

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A pseudo-language: every text of English.lng in brackets with its vowels
// accented, written as UTF-16LE with its byte-order mark.
std::wstring pseudo(const std::wstring& text) {
    std::wstring out = L"[";
    for (wchar_t c : text) {
        switch (c) {
            case L'a': out += L'\u00e0'; break;
            case L'e': out += L'\u00e9'; break;
            case L'i': out += L'\u00ee'; break;
            case L'o': out += L'\u00f6'; break;
            case L'u': out += L'\u00fb'; break;
            case L'Y': out += L'\u00dd'; break;
            default: out += c;
        }
    }
    return out + L"]";
}

fs::path make_pseudo_language(const fs::path& dir) {
    std::istringstream in(read(fs::path(WR_STAGE_DIR) / "languages" / "English.lng"));
    std::string out = "\xFF\xFE";
    auto put = [&out](const std::wstring& s) {
        for (wchar_t c : s) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
        }
    };
    std::string line;
    while (std::getline(in, line)) {
        const size_t blank = line.find(' ');
        if (line.empty() || line.rfind("//", 0) == 0 || blank == std::string::npos) continue;
        put(liba::to_wide(line.substr(0, blank)) + L" " + pseudo(liba::to_wide(line.substr(blank + 1))) + L"\r\n");
    }
    const fs::path p = dir / "Pseudo.lng";
    std::ofstream(p, std::ios::binary) << out;
    return p;
}

// A second skin of the program: the default one with the yes/no answers of
// the message form swapped, under the same header name.
fs::path make_second_skin(const fs::path& dir) {
    const std::wstring path = staged("skins/Default.skin");
    std::string bytes;
    EXPECT_TRUE(skinner::read_property_file(path, bytes));
    skinner::SkinData data;
    EXPECT_TRUE(data.load(bytes)) << data.reason();
    skinner::SkinSource src;
    EXPECT_TRUE(skinner::decompile_skin(data, src));
    for (auto& form : src.forms) {
        if (form.name.rfind(u"MessageYesNo", 0) != 0) continue;
        skinner::SkinProperty* yes = nullptr;
        skinner::SkinProperty* no = nullptr;
        for (auto& c : form.controls)
            for (auto& p : c.properties)
                if (p.key == u"Position" && p.kind == skinner::RecordKind::Point) {
                    if (c.name == u"btnYes") yes = &p;
                    if (c.name == u"btnNo") no = &p;
                }
        if (yes && no) std::swap(yes->x, no->x);
    }
    std::string compiled, error;
    EXPECT_TRUE(skinner::compile_skin(src, compiled, error)) << error;
    // The pictures come along from the default skin's archive.
    std::vector<util::ZipEntryData> entries{{"Second.skin", compiled}};
    const skinner::SkinArchive archive(path);
    for (int i = 0; i < archive.count(); ++i) {
        if (fs::path(archive.name(i)).extension() == ".skin") continue;
        std::string data_bytes;
        EXPECT_TRUE(archive.read(i, data_bytes));
        entries.push_back({archive.name(i), data_bytes});
    }
    const fs::path p = dir / "Second.skin";
    std::ofstream(p, std::ios::binary) << util::write_stored_zip(entries);
    return p;
}

class DefaultSkins : public uitest::UiTest {};

}  // namespace

TEST(SkinMenu, OffersTheProgramsSkinOnEveryScreenAndNoneOfTheOthers) {
    const std::pair<int, int> screens[] = {{240, 320}, {480, 640}, {240, 240}, {320, 240}, {176, 220}};
    for (const auto& [w, h] : screens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const liba::Point screen{w, h};
        EXPECT_TRUE(skinner::skin_file_fits(staged("skins/Default.skin"), L"Wayrune_1.0", screen));
        for (const char* other : {"skins/Gadgets.skin", "skins/GadgetsBig.skin", "skins/dialog.skin"})
            EXPECT_FALSE(skinner::skin_file_fits(staged(other), L"Wayrune_1.0", screen)) << other;
    }
}

TEST_F(DefaultSkins, AFormTakesTheSecondSkinAndLanguageAndComesBack) {
    start("pocketpc:240x320@96,os=5");
    wrtest::TempDir t;
    const fs::path language = make_pseudo_language(t.path);
    const fs::path second = make_second_skin(t.path);
    // The skin menu would offer it beside the default one.
    EXPECT_TRUE(skinner::skin_file_fits(second.wstring(), L"Wayrune_1.0", liba::Point{240, 320}));

    skinner::Point origin, work;
    skinner::get_work_area(origin, work, false);
    skinner::Properties p(staged("skins/Default.skin"), skinner::get_screen_size(), work);
    ASSERT_TRUE(p.load_language(staged("languages/English.lng")));
    skinner::FormMessage form(nullptr, &p, L"Delete mark", L"Delete the mark?", L"MessageYesNo");
    // The answers are auto controls: a reload makes them anew.
    auto button = [&form](const wchar_t* name) {
        auto* b = dynamic_cast<skinner::ControlButtonBase*>(form.find_child(name));
        EXPECT_TRUE(b) << liba::to_narrow(name);
        return b;
    };
    EXPECT_EQ(button(L"btnYes")->get_text(), L"Yes");
    EXPECT_EQ(button(L"btnNo")->get_text(), L"No");
    const skinner::Point yes_at = button(L"btnYes")->get_position(), no_at = button(L"btnNo")->get_position();
    ASSERT_LT(yes_at.x, no_at.x);

    ASSERT_TRUE(p.load_language(language.wstring()));
    EXPECT_EQ(button(L"btnYes")->get_text(), L"[\u00dd\u00e9s]");
    EXPECT_EQ(button(L"btnNo")->get_text(), L"[N\u00f6]");
    EXPECT_EQ(p.translate(L"mitExit"), L"[Ex\u00eet]");

    p.load_skin(second.wstring(), skinner::get_screen_size(), skinner::Point{0, 0});
    EXPECT_EQ(button(L"btnYes")->get_position().x, no_at.x);
    EXPECT_EQ(button(L"btnNo")->get_position().x, yes_at.x);
    EXPECT_EQ(button(L"btnYes")->get_text(), L"[\u00dd\u00e9s]");

    p.load_skin(staged("skins/Default.skin"), skinner::get_screen_size(), skinner::Point{0, 0});
    ASSERT_TRUE(p.load_language(staged("languages/English.lng")));
    EXPECT_EQ(button(L"btnYes")->get_position().x, yes_at.x);
    EXPECT_EQ(button(L"btnYes")->get_text(), L"Yes");
    EXPECT_EQ(button(L"btnNo")->get_text(), L"No");
}
