// The properties holder, pictures and fonts over the demo skin: variant and
// scale, typed lookups and their scale rules, form variants, translation,
// cursors, the fatal reports, reloads, the picture search order and cache,
// coordinate mapping, font descriptions, the font cache and the ellipsis.
#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"
#include "skin_fixture.h"
#include "tests/support/log_capture.h"
#include "skinner/core/canvas.h"
#include "skinner/core/font.h"
#include "skinner/core/picture.h"
#include "skinner/core/properties.h"
#include "skinner/core/skin_files.h"
#include "util/stored_zip_writer.h"

using namespace skinner;
namespace fs = std::filesystem;

namespace {

class DemoSkin : public ::testing::Test {
protected:
    void SetUp() override {
        skin_ = wrtest::build_skin(wrtest::read_text(wrtest::demo_sks()));
        path_ = wrtest::write_zipped(dir_.path, "demo.skin", skin_);
    }
    // A death test's child sets the fixture up again and ends in _exit, so no
    // destructor removes its folder: the child removes it once the skin is
    // loaded, before the call that ends it.
    void remove_folder_in_child() {
        std::error_code ec;
        fs::remove_all(dir_.path, ec);
    }
    wrtest::TempDir dir_;
    wrtest::BuiltSkin skin_;
    std::wstring path_;
};

}  // namespace

TEST_F(DemoSkin, VariantAndScaleFollowTheScreen) {
    struct Case {
        Point screen, work;
        int scale;
        Point position;  // btnOk Position
    } cases[] = {
        {{240, 320}, {240, 294}, 1, {10, 220}},
        {{480, 640}, {480, 588}, 2, {20, 440}},
        {{320, 240}, {320, 214}, 1, {200, 170}},  // no variant fits: scale 1; the wide form variant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.x);
        Properties p(path_, c.screen, c.work);
        ASSERT_TRUE(p.impl().has_header()) << p.impl().invalid_reason();
        EXPECT_EQ(p.get_scale(), c.scale);
        EXPECT_EQ(p.get_point(L"FormDemo", L"btnOk", L"Position", Point{-1, -1}), c.position);
    }
}

TEST_F(DemoSkin, LookupScaleRules) {
    Properties p(path_, {480, 640}, {480, 588});
    ASSERT_EQ(p.get_scale(), 2);
    EXPECT_EQ(p.get_scaled_int(L"FormDemo", L"btnOk", L"Margin", 1), 10);
    EXPECT_EQ(p.get_scaled_int(L"FormDemo", L"btnOk", L"Absent", 5), 5);  // defaults are not scaled
    EXPECT_EQ(p.get_int(L"FormDemo", L"btnOk", L"Margin", 1), 5);
    EXPECT_EQ(p.get_point(L"FormDemo", L"btnOk", L"Absent", Point{3, 4}), (Point{3, 4}));
    EXPECT_EQ(p.get_point(L"", L"Needle", L"Offset", Point{}), (Point{-10, 14}));
    EXPECT_EQ(p.get_form_point(L"FormDemo", L"Size", Point{}), (Point{480, 536}));
    EXPECT_EQ(p.get_form_int(L"FormDemo", L"StartPosition", 0), 1);
    EXPECT_EQ(p.get_int(L"", L"ScrollV", L"Step", 0), -3);
    EXPECT_EQ(p.get_int(L"FormDemo", L"btnOk", L"Margin", 199901), 5);
    EXPECT_EQ(p.get_int(L"FormDemo", L"btnOk", L"Visible", 199901), 199901);  // the "unsupported" sentinel
    Color c = p.get_color(L"FormDemo", L"btnOk", L"Pressed", Color{});
    EXPECT_EQ(c, (Color{255, 255, 255, 7}));
    EXPECT_EQ(c.rgb(), 0xFFFFFFu);
    // Typed: "Normal" exists as picture, font and colour.
    EXPECT_FALSE(p.get_picture(L"FormDemo", L"btnOk", L"Normal", Picture()).empty());
    EXPECT_FALSE(p.get_font(L"FormDemo", L"btnOk", L"Normal", Font()).empty());
    EXPECT_EQ(p.get_int(L"FormDemo", L"btnOk", L"Normal", 42), 42);
    // Picture corners at scale 2, with the record's stretch flag.
    Picture pic = p.get_picture(L"FormDemo", L"btnOk", L"Normal", Picture());
    EXPECT_EQ(pic.inner_top_left(), (Point{8, 8}));
    EXPECT_EQ(pic.source_bottom_right(), (Point{64, 32}));
    EXPECT_EQ(pic.get_stretch(), 1);
    ASSERT_NE(pic.get_image(), nullptr);
    EXPECT_TRUE(pic.get_image()->is_loaded());
    EXPECT_EQ(pic.get_image()->color_bitmap()->width(), 64);  // doubled at load
    Picture tiles = p.get_picture(L"FormDemo", L"frmText", L"Tiles", Picture());
    EXPECT_EQ(tiles.get_stretch(), 0);
    // Auto-controls in creation order.
    ASSERT_EQ(p.get_auto_control_count(L"FormDemo"), 2);
    EXPECT_EQ(p.get_auto_control(L"FormDemo", 0), (std::pair<std::wstring, std::wstring>{L"btnOk", L"Auto.Button"}));
    EXPECT_EQ(p.get_auto_control(L"FormDemo", 5), (std::pair<std::wstring, std::wstring>{}));
    // Empty section and control: every default, no report.
    EXPECT_EQ(p.get_int(L"", L"", L"Margin", 77), 77);
}

TEST_F(DemoSkin, FormVariantsAndTheFormList) {
    Properties p(path_, {320, 240}, {320, 214});
    EXPECT_EQ(p.get_form_point(L"FormDemo", L"Size", Point{}), (Point{320, 214}));
    EXPECT_EQ(p.impl().form_list(),
              L"+FormDemoWide Size=320 214 Devices=P good_for_device\n"
              L"+FormDemo Size=240 268 Devices=PS good_for_device\n");
    Properties narrow(path_, {240, 320}, {240, 294});
    EXPECT_EQ(narrow.get_form_point(L"FormDemo", L"Size", Point{}), (Point{240, 268}));
}

TEST_F(DemoSkin, FatalReports) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Properties p(path_, {240, 320}, {200, 200});
            remove_folder_in_child();
            p.get_form_int(L"FormDemo", L"Size", 0);
        },
        ::testing::ExitedWithCode(70),
        "Gluck: Skin file \\{.*\\} has no form \\{FormDemo\\} for workarea_size=200 200. list of all forms:");
    EXPECT_EXIT(
        {
            Properties p(path_, {240, 320}, {200, 200});
            remove_folder_in_child();
            p.get_auto_control_count(L"FormDemo");
        },
        ::testing::ExitedWithCode(70), "\\+FormDemo Size=240 268 Devices=PS good_for_device");
    EXPECT_EXIT(
        {
            Properties p(path_, {240, 320}, {240, 294});
            remove_folder_in_child();
            p.get_int(L"FormDemo", L"btnNope", L"Size", 0);
        },
        ::testing::ExitedWithCode(70), "form \\{FormDemo\\} has no control \\{btnNope\\} @ report_no_control");
    EXPECT_EXIT(
        {
            Properties p(path_, {240, 320}, {240, 294});
            remove_folder_in_child();
            p.get_int(L"", L"NoKind", L"Size", 0);
        },
        ::testing::ExitedWithCode(70), "has no kind \\{NoKind\\} @ report_no_form");
    EXPECT_EXIT(
        {
            Properties p;
            remove_folder_in_child();
            p.get_int(L"FormDemo", L"btnOk", L"Size", 0);
        },
        ::testing::ExitedWithCode(70), "was invalid, but no check_version performed @ report_no_skin");
}

TEST_F(DemoSkin, TranslationCursorAndReloads) {
    Properties p(path_, {240, 320}, {240, 294});
    EXPECT_EQ(p.get_string(L"FormDemo", L"btnOk", L"Text", L""), L"btnOk");
    EXPECT_EQ(p.get_string(L"FormDemo", L"btnOk", L"Absent", L"btnOk"), L"btnOk");
    int reloads = 0;
    Properties::set_form_reloader([&](Properties& holder) {
        if (&holder == &p) ++reloads;
    });
    EXPECT_FALSE(p.load_language((dir_ / "missing.lng").wstring()));
    EXPECT_EQ(reloads, 0);
    wrtest::write_file(dir_ / "demo.lng", "// demo texts\nbtnOk OK button\nfrmText= Hello\n");
    EXPECT_TRUE(p.load_language((dir_ / "demo.lng").wstring()));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(p.get_string(L"FormDemo", L"btnOk", L"Text", L""), L"OK button");
    EXPECT_EQ(p.translate(L"frmText"), L" Hello");
    EXPECT_EQ(p.translate(L"other"), L"other");
    EXPECT_EQ(p.get_cursor(L"FormDemo", L"btnOk", L"Cursor", Cursor{}).id, 32649);
    Cursor c;
    EXPECT_FALSE(Cursor::parse(L"hand", c));
    EXPECT_EQ(c.id, 0);
    AnchorMode a = RATIO;
    EXPECT_FALSE(parse_anchor_mode(L"", a));
    EXPECT_TRUE(parse_anchor_mode(L"MAX_SIDE", a));
    EXPECT_EQ(a, MAX_SIDE);
    // A new skin: reload once more, caches start empty.
    p.get_form_int(L"FormDemo", L"StartPosition", 0);
    p.load_skin(path_, {480, 640}, {480, 588});
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(p.impl().form_list().empty());
    EXPECT_EQ(p.get_point(L"FormDemo", L"btnOk", L"Position", Point{}), (Point{20, 440}));
    Properties::set_form_reloader(nullptr);
}

// Every skin of a program loads the same language file: one copy of its
// texts serves them all while the file is unchanged, and a changed file is
// read afresh.
TEST_F(DemoSkin, OneLanguageFileIsReadOnceForAllItsHolders) {
    const std::wstring language = (dir_ / "shared.lng").wstring();
    wrtest::write_file(dir_ / "shared.lng", "btnOk First text\n");
    Properties a(path_, {240, 320}, {240, 294}), b(path_, {240, 320}, {240, 294});
    ASSERT_TRUE(a.load_language(language));
    ASSERT_TRUE(b.load_language(language));
    EXPECT_EQ(a.get_translator(), b.get_translator());
    EXPECT_EQ(b.translate(L"btnOk"), L"First text");

    wrtest::write_file(dir_ / "shared.lng", "btnOk Second, longer text\n");
    ASSERT_TRUE(b.load_language(language));
    EXPECT_NE(a.get_translator(), b.get_translator());
    EXPECT_EQ(a.translate(L"btnOk"), L"First text");
    EXPECT_EQ(b.translate(L"btnOk"), L"Second, longer text");
}

TEST_F(DemoSkin, InvalidSkinsLoadWithoutHeader) {
    std::string broken = skin_.property_file;
    broken[broken.size() - 20] = 0x7F;  // a node link now points outside
    wrtest::write_file(dir_ / "broken.skin", std::string(broken.data(), 600));
    Properties short_file((dir_ / "broken.skin").wstring(), {240, 320}, {240, 294});
    EXPECT_FALSE(short_file.impl().has_header());
    EXPECT_FALSE(short_file.impl().invalid_reason().empty());
    // A picture missing from the archive makes the skin invalid too.
    wrtest::BuiltSkin no_pictures = skin_;
    no_pictures.pictures.clear();
    std::wstring path = wrtest::write_zipped(dir_.path, "nopics.skin", no_pictures);
    Properties p(path, {240, 320}, {240, 294});
    EXPECT_FALSE(p.impl().has_header());
    EXPECT_NE(p.impl().invalid_reason().find("btn"), std::string::npos);
    Properties missing((dir_ / "none.skin").wstring(), {240, 320}, {240, 294});
    EXPECT_FALSE(missing.impl().has_header());
}

// ---- pictures ----------------------------------------------------------------

namespace {

std::string bmp(int w, int h, uint32_t color) {
    std::vector<uint32_t> px(static_cast<std::size_t>(w) * h, color);
    return skinc::encode_bmp24(px, w, h);
}

void write_png(const fs::path& p, int w, int h, uint32_t color) {
    std::vector<uint32_t> px(static_cast<std::size_t>(w) * h, color);
    plat::PixelBuffer b{px.data(), w, h, w};
    ASSERT_TRUE(plat::write_png(p.string(), b));
}

plat::Color pixel_of(plat::Bitmap* b, int x, int y) { return b->pixels().row(y)[x] & 0xFFFFFFu; }

}  // namespace

TEST(PictureSearch, OrderOfSources) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    wrtest::write_file(archive, util::write_stored_zip({{"a.bmp", bmp(4, 4, 0x0000FF)},
                                                        {"bad.gif", "GIF89a-broken"},
                                                        {"bad.bmp", bmp(2, 2, 0xFF0000)},
                                                        {"m.gif", "GIF89a-broken"}}));
    write_png(dir / "a.png", 4, 4, 0x00FF00);         // the archive entry wins
    write_png(dir / "d.png", 3, 5, 0x123456);         // only on disk
    wrtest::write_file(dir / "e.bmp", "BM-corrupt");  // corrupt disk file: later steps still tried
    write_png(dir / "x2.png", 2, 2, 0x101010);
    write_png(dir / "x2_x2.png", 8, 8, 0x202020);
    const std::wstring base = archive.wstring();
    {
        Picture a(base, L"a", 1);
        ASSERT_TRUE(a.get_image()->is_loaded());
        EXPECT_EQ(pixel_of(a.get_image()->color_bitmap(), 0, 0), 0x0000FFu);
        EXPECT_EQ(a.get_size(), (Point{4, 4}));
    }
    Picture bad(base, L"bad", 0);  // a corrupt archive N.gif fails though N.bmp exists
    EXPECT_FALSE(bad.get_image()->is_loaded());
    Picture d(base, L"d", 0);
    ASSERT_TRUE(d.get_image()->is_loaded());
    EXPECT_EQ(pixel_of(d.get_image()->color_bitmap(), 2, 4), 0x123456u);
    Picture e(base, L"e", 0);
    EXPECT_FALSE(e.get_image()->is_loaded());
    Picture none(base, L"nothing", 0);
    EXPECT_FALSE(none.get_image()->is_loaded());
    // Scale 2: the pre-magnified picture is used as it is; otherwise doubled.
    Picture x2(base, L"x2", 0, 2);
    EXPECT_EQ(x2.get_image()->color_bitmap()->width(), 8);
    EXPECT_EQ(pixel_of(x2.get_image()->color_bitmap(), 0, 0), 0x202020u);
    Picture d2(base, L"d", 0, 2);
    EXPECT_EQ(d2.get_image()->color_bitmap()->width(), 6);
    EXPECT_EQ(d2.get_image()->width(), 3);  // the decoded size
    // A picture file by its path: the folder on disk, extensions tried in order.
    Picture byfile((dir / "d.png").wstring(), 0, 1);
    EXPECT_TRUE(byfile.get_image()->is_loaded());
}

TEST(PictureSearch, ASkinPictureLargerThanAScreenCanUseIsRefused) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    const int side = kMaxSkinPictureSide;
    wrtest::write_file(archive, util::write_stored_zip({{"wide.bmp", bmp(side + 1, 1, 0x0000FF)},
                                                        {"tall.bmp", bmp(1, side + 1, 0x0000FF)},
                                                        {"edge.bmp", bmp(side, 2, 0x0000FF)}}));
    write_png(dir / "disk.png", side + 1, 1, 0x00FF00);
    EXPECT_FALSE(Picture(archive.wstring(), L"wide", 0).get_image()->is_loaded());
    EXPECT_FALSE(Picture(archive.wstring(), L"tall", 0).get_image()->is_loaded());
    EXPECT_FALSE(Picture(archive.wstring(), L"disk", 0).get_image()->is_loaded());
    EXPECT_TRUE(Picture(archive.wstring(), L"edge", 0).get_image()->is_loaded());
}

// A skin's pictures have a budget together: a small archive of many large
// pictures (each within the side limit) is an invalid skin, refused before
// any is decoded for drawing, with the fatal report of an invalid skin.
TEST_F(DemoSkin, PicturesBeyondTheSkinsBudgetMakeItInvalid) {
    const int side = kMaxSkinPictureSide;
    const char* names[] = {"btn", "bg", "tiles", "needle", "dot"};
    wrtest::BuiltSkin bare = skin_;
    bare.pictures.clear();
    // Three full-size pictures fit; five do not.
    for (int big : {3, 5}) {
        SCOPED_TRACE(big);
        wrtest::TempDir dir;
        for (int i = 0; i < 5; ++i)
            write_png(dir / (std::string(names[i]) + ".png"), i < big ? side : 8, i < big ? side : 8, 0x336699);
        const std::wstring path = wrtest::write_zipped(dir.path, "big.skin", bare);
        Properties p(path, {240, 320}, {240, 294});
        if (big == 3) {
            EXPECT_TRUE(p.impl().has_header()) << p.impl().invalid_reason();
            continue;
        }
        EXPECT_FALSE(p.impl().has_header());
        EXPECT_EQ(p.impl().invalid_reason(), "its pictures take more than 128 MiB");
        EXPECT_EXIT(
            {
                Properties q(path, {240, 320}, {240, 294});
                std::error_code ec;
                fs::remove_all(dir.path, ec);
                q.get_int(L"FormDemo", L"btnOk", L"Size", 0);
            },
            ::testing::ExitedWithCode(70), "was invalid, but no check_version performed @ report_no_skin");
    }
}

// A picture's budget covers its mask: a mask or alpha picture larger than
// the picture it belongs to is not used.
TEST(PictureSearch, AMaskLargerThanItsPictureIsNotUsed) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    wrtest::write_file(archive, util::write_stored_zip({{"a.bmp", bmp(8, 8, 0x0000FF)},
                                                        {"a_1.bmp", bmp(16, 8, 0xFFFFFF)},
                                                        {"b.bmp", bmp(8, 8, 0x0000FF)},
                                                        {"b_1.bmp", bmp(8, 8, 0xFFFFFF)}}));
    Picture a(archive.wstring(), L"a", 0), b(archive.wstring(), L"b", 0);
    ASSERT_TRUE(a.get_image()->is_loaded());
    EXPECT_EQ(a.get_image()->mask_bitmap(), nullptr);
    ASSERT_TRUE(b.get_image()->is_loaded());
    EXPECT_NE(b.get_image()->mask_bitmap(), nullptr);
}

TEST(PictureSearch, MaskBeforeAlphaAndZeroSizedPng) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    std::vector<uint32_t> mask(16, 0xFFFFFF);
    mask[0] = 0;  // top-left transparent
    wrtest::write_file(archive, util::write_stored_zip({{"n.bmp", bmp(4, 4, 0x808080)},
                                                        {"n_1.bmp", skinc::encode_bmp24(mask, 4, 4)},
                                                        {"n_8.bmp", bmp(4, 4, 0x404040)},
                                                        {"k.bmp", bmp(4, 4, 0x808080)},
                                                        {"k_8.bmp", bmp(4, 4, 0x404040)}}));
    Picture n(archive.wstring(), L"n", 1);
    ASSERT_TRUE(n.get_image()->is_loaded());
    EXPECT_FALSE(n.get_image()->is_alpha());
    EXPECT_TRUE(n.is_transparent_at({0, 0}, {0, 0}, {4, 4}));
    EXPECT_FALSE(n.is_transparent_at({1, 1}, {0, 0}, {4, 4}));
    EXPECT_TRUE(n.is_transparent_at({9, 1}, {0, 0}, {4, 4}));  // outside
    Picture k(archive.wstring(), L"k", 1);
    EXPECT_TRUE(k.get_image()->is_alpha());
    Picture empty;
    EXPECT_TRUE(empty.is_transparent_at({0, 0}, {0, 0}, {4, 4}));
    EXPECT_EQ(empty.get_image(), nullptr);
}

// An alpha picture's alpha as the pictures composed from it and the hit test
// see it: the alpha picture's low byte wherever it covers the colour picture
// (grey or not), none where it does not; transparent where the alpha
// picture's pixel is black.
TEST(PictureSearch, AlphaOfEveryKindOfAlphaPicture) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    std::vector<uint32_t> grey(16, 0x808080), tinted(16, 0x102030), small(4, 0x606060);
    grey[5] = tinted[5] = small[0] = 0;
    tinted[6] = 0x100000;  // a low byte of 0, but not black
    wrtest::write_file(archive, util::write_stored_zip({{"g.bmp", bmp(4, 4, 0xC08040)},
                                                        {"g_8.bmp", skinc::encode_bmp24(grey, 4, 4)},
                                                        {"t.bmp", bmp(4, 4, 0xC08040)},
                                                        {"t_8.bmp", skinc::encode_bmp24(tinted, 4, 4)},
                                                        {"s.bmp", bmp(4, 4, 0xC08040)},
                                                        {"s_8.bmp", skinc::encode_bmp24(small, 2, 2)}}));
    struct Case {
        const wchar_t* name;
        const std::vector<uint32_t>& alpha_picture;
        int side;  // of the alpha picture
    } cases[] = {{L"g", grey, 4}, {L"t", tinted, 4}, {L"s", small, 2}};
    for (const Case& c : cases) {
        const Picture picture(archive.wstring(), c.name, 1);
        ASSERT_TRUE(picture.get_image()->is_alpha());
        const Bitmap32 composed(picture, false);
        ASSERT_EQ(composed.width(), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool covered = x < c.side && y < c.side;
                const uint32_t a = covered ? c.alpha_picture[static_cast<size_t>(y * c.side + x)] : 0x0u;
                const uint32_t word = composed.row(y)[x];
                EXPECT_EQ(word & 0xFFFFFFu, 0xC08040u);
                EXPECT_EQ(word >> 24, a & 0xFF) << x << "," << y;
                EXPECT_EQ(picture.is_transparent_at({x, y}, {0, 0}, {4, 4}), covered && a == 0) << x << "," << y;
            }
    }
}

// A skin lists its folder once when it loads: its pictures and their masks
// are found beside the archive by that listing.
TEST_F(DemoSkin, PicturesAndMasksBesideTheArchive) {
    wrtest::BuiltSkin bare = skin_;
    for (const auto& picture : bare.pictures) wrtest::write_file(dir_ / picture.name, picture.data);
    bare.pictures.clear();
    const std::wstring path = wrtest::write_zipped(dir_.path, "bare.skin", bare);
    Properties p(path, {240, 320}, {240, 294});
    ASSERT_TRUE(p.impl().has_header()) << p.impl().invalid_reason();
    Picture face = p.get_picture(L"FormDemo", L"btnOk", L"Normal", Picture());
    ASSERT_TRUE(face.get_image()->is_loaded());
    EXPECT_EQ(face.get_size(), (Point{32, 16}));
    EXPECT_NE(face.get_image()->mask_bitmap(), nullptr);
    EXPECT_TRUE(face.is_transparent_at({0, 0}, {0, 0}, {32, 16}));
    EXPECT_FALSE(face.is_transparent_at({16, 8}, {0, 0}, {32, 16}));
}

TEST(SkinFilesListing, WhatMayBeBeside) {
    wrtest::TempDir dir;
    wrtest::write_file(dir / "skin.zip", util::write_stored_zip({{"a.bmp", bmp(4, 4, 0x0000FF)}}));
    wrtest::write_file(dir / "d.png", "x");
    wrtest::write_file(dir / "\xc3\xa9t\xc3\xa9.bmp", "x");
    const SkinFiles listed(dir.wfile("skin.zip"), true), unlisted(dir.wfile("skin.zip"), false);
    const SkinFiles nowhere(dir.wfile("missing/skin.zip"), true);
    EXPECT_EQ(listed.archive().count(), 1);
    struct Case {
        const SkinFiles& files;
        const char* name;
        bool may;
    } cases[] = {
        {listed, "d.png", true},     {listed, "\xc3\xa9t\xc3\xa9.bmp", true},
        {listed, "D.png", false},     // names on disk keep their case
        {listed, "a.bmp", false},     // in the archive, not beside it
        {listed, "sub/d.png", true},  // another folder: tried
        {listed, "..\\d.png", true}, {unlisted, "none.png", true},
        {nowhere, "none.png", true},  // a folder that does not list: tried
    };
    for (const Case& c : cases) EXPECT_EQ(c.files.may_be_beside(c.name), c.may) << c.name;
}

// Pictures are laid out from their headers, checked when made and decoded at
// first use: a picture whose pixels do not decode is not found; what the file
// holds at first use is what is drawn, and a picture that no longer decodes to
// the size its headers gave is reported once and draws nothing.
TEST(PictureDecoding, PixelsAreReadAtFirstUse) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    std::string cut = bmp(4, 4, 0x0000FF);
    cut.resize(cut.size() - 10);  // headers whole, pixels cut short
    wrtest::write_file(archive, util::write_stored_zip({{"ok.bmp", bmp(4, 4, 0x0000FF)}, {"cut.bmp", cut}}));
    wrtest::write_file(dir / "later.bmp", bmp(3, 5, 0xFF0000));
    wrtest::write_file(dir / "grown.bmp", bmp(3, 5, 0xFF0000));
    wrtest::write_file(dir / "gone.bmp", bmp(3, 5, 0xFF0000));
    const std::wstring base = archive.wstring();
    wrtest::LogCapture log;

    Picture cut_picture(base, L"cut", 0);
    EXPECT_TRUE(cut_picture.get_image() == nullptr || !cut_picture.get_image()->is_found());
    Picture later(base, L"later", 0), grown(base, L"grown", 0), gone(base, L"gone", 0);
    EXPECT_EQ(log.text().find("failed to load"), std::string::npos);  // nothing decoded yet

    wrtest::write_file(dir / "later.bmp", bmp(3, 5, 0x00FF00));
    wrtest::write_file(dir / "grown.bmp", bmp(6, 5, 0x00FF00));
    fs::remove(dir / "gone.bmp");
    ASSERT_TRUE(later.get_image()->is_loaded());
    EXPECT_EQ(pixel_of(later.get_image()->color_bitmap(), 2, 4), 0x00FF00u);
    struct Case {
        const Picture& picture;
        const char* name;
        Point size;  // as the headers gave it
    } failures[] = {{grown, "grown", {3, 5}}, {gone, "gone", {3, 5}}};
    for (const Case& c : failures) {
        EXPECT_FALSE(c.picture.get_image()->is_loaded()) << c.name;
        EXPECT_EQ(c.picture.get_image()->color_bitmap(), nullptr) << c.name;
        EXPECT_EQ(c.picture.get_size(), c.size) << c.name;
        const std::string line = std::string("PropertiesImpl::PropertiesImpl picture failed to load {") + c.name + "}";
        const std::string text = log.text();
        EXPECT_NE(text.find(line), std::string::npos) << c.name;
        EXPECT_EQ(text.find(line), text.rfind(line)) << c.name << ": reported once";
    }
    EXPECT_TRUE(Picture(base, L"ok", 0).get_image()->is_loaded());
}

// A disk BMP larger than the first bytes read of it is found by its headers
// and its length: whole, it is found and decodes; cut short under its rows,
// it is not found, as when the whole of it was read to check it.
TEST(PictureSearch, LargeDiskBmpIsJudgedByItsHeadersAndLength) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    wrtest::write_file(archive, util::write_stored_zip({{"other.bmp", bmp(2, 2, 0)}}));
    std::vector<uint32_t> px(static_cast<std::size_t>(100) * 80);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    const std::string strip = skinc::encode_bmp24(px, 100, 80);
    ASSERT_GT(strip.size(), 20000u);
    wrtest::write_file(dir / "strip.bmp", strip);
    wrtest::write_file(dir / "cut.bmp", strip.substr(0, strip.size() - 1));
    const std::wstring base = archive.wstring();

    Picture whole(base, L"strip", 0);
    ASSERT_NE(whole.get_image(), nullptr);
    EXPECT_TRUE(whole.get_image()->is_found());
    EXPECT_EQ(whole.get_size(), (Point{100, 80}));
    ASSERT_TRUE(whole.get_image()->is_loaded());
    EXPECT_EQ(pixel_of(whole.get_image()->color_bitmap(), 99, 79), px.back());
    EXPECT_EQ(pixel_of(whole.get_image()->color_bitmap(), 3, 0), px[3]);

    Picture cut(base, L"cut", 0);
    EXPECT_TRUE(cut.get_image() == nullptr || !cut.get_image()->is_found());
}

// The archive's entries are read from the file when they are decoded: an
// archive cut short under a picture not yet drawn fails that picture cleanly.
TEST(PictureDecoding, ArchiveCutShortBeforeFirstUse) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    const std::string zip = util::write_stored_zip({{"a.bmp", bmp(4, 4, 0x0000FF)}, {"b.bmp", bmp(8, 8, 0xFF)}});
    wrtest::write_file(archive, zip);
    Picture a(archive.wstring(), L"a", 0), b(archive.wstring(), L"b", 0);
    EXPECT_EQ(b.get_size(), (Point{8, 8}));
    fs::resize_file(archive, zip.find("b.bmp") + 100);  // inside b's pixels
    EXPECT_TRUE(a.get_image()->is_loaded());
    EXPECT_FALSE(b.get_image()->is_loaded());
}

// A picture whose headers read but whose pixels do not decode makes the skin
// invalid when it loads, with the failure logged, as a missing one does;
// pictures are checked, not decoded, when the skin loads.
TEST_F(DemoSkin, APictureThatDoesNotDecodeMakesTheSkinInvalid) {
    struct Case {
        const char* what;
        size_t keep;  // bytes of the button face kept
    } cases[] = {{"pixels cut short", 60}, {"headers cut short", 20}};
    for (const Case& c : cases) {
        wrtest::BuiltSkin damaged = skin_;
        for (auto& entry : damaged.pictures)
            if (entry.name == "btn.bmp") entry.data.resize(c.keep);
        const std::wstring path = wrtest::write_zipped(dir_.path, std::string("damaged-") + c.what + ".skin", damaged);
        wrtest::LogCapture log;
        Properties p(path, {240, 320}, {240, 294});
        EXPECT_FALSE(p.impl().has_header()) << c.what;
        EXPECT_NE(log.text().find("PropertiesImpl::PropertiesImpl picture failed to load {btn}"), std::string::npos)
            << c.what << ": " << log.text();
    }
    // The whole skin loads with none of its pictures decoded yet.
    const std::wstring path = wrtest::write_zipped(dir_.path, "whole.skin", skin_);
    Properties p(path, {240, 320}, {240, 294});
    ASSERT_TRUE(p.impl().has_header()) << p.impl().invalid_reason();
    Picture face = p.get_picture(L"FormDemo", L"btnOk", L"Normal", Picture());
    EXPECT_EQ(face.get_size(), (Point{32, 16}));
    EXPECT_TRUE(face.get_image()->is_loaded());
}

TEST(PictureCache, SharedEntriesAndCounts) {
    wrtest::TempDir dir;
    const fs::path archive = dir / "skin.zip";
    wrtest::write_file(archive, util::write_stored_zip({{"a.bmp", bmp(4, 4, 0x0000FF)}}));
    const std::size_t before = picture_cache_entries();
    {
        Picture one(archive.wstring(), L"a", 1);
        EXPECT_EQ(picture_cache_entries(), before + 1);
        {
            Picture two(archive.wstring(), L"a", 0);
            Picture sub(two, Point{1, 1}, Point{2, 2});
            EXPECT_EQ(two.get_image(), one.get_image());
            EXPECT_EQ(sub.get_size(), (Point{2, 2}));
            EXPECT_EQ(sub.get_min_size(), (Point{0, 0}));
            EXPECT_EQ(picture_cache_entries(), before + 1);
            Picture other(archive.wstring(), L"a", 0, 2);  // another scale: another entry
            EXPECT_EQ(picture_cache_entries(), before + 2);
            other = two;
            EXPECT_EQ(picture_cache_entries(), before + 1);
        }
        EXPECT_TRUE(one.get_image()->is_loaded());
    }
    EXPECT_EQ(picture_cache_entries(), before);
}

TEST(PictureMapping, Table) {
    // Corners (0,0) (4,4) (12,12) (16,16) into a destination 32 wide from 0.
    struct Case {
        int a;
        bool stretch;
        int expect;
    } cases[] = {{3, true, 3},   {30, true, 14}, {20, true, 9}, {20, false, 4},
                 {-1, true, -1}, {32, true, -1}, {4, true, 4},  {28, false, 12}};
    for (const Case& c : cases) EXPECT_EQ(map_coordinate(c.a, 0, 32, 0, 4, 12, 16, c.stretch), c.expect) << c.a;
    EXPECT_EQ(map_coordinate(10, 0, 32, 0, 4, 4, 16, false), 4);  // tiled centre of no width
    Picture p;
    p.set_inner_top_left({4, 4});
    p.set_inner_bottom_right({12, 12});
    p.set_source_bottom_right({16, 16});
    EXPECT_EQ(p.get_min_size(), (Point{8, 8}));
    EXPECT_EQ(p.get_size(), (Point{16, 16}));
}

// ---- fonts ----------------------------------------------------------------------

TEST(FontDescriptionTest, ParseTable) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int size;
        int bold, italic, underline;
        const wchar_t* face;
    } cases[] = {
        {L"16 1 0 0 Tahoma", true, 16, 1, 0, 0, L"Tahoma"},
        {L"14", false, 14, 0, 0, 0, L"Tahoma"},
        {L"12 1 0 0", true, 12, 1, 0, 0, L""},
        {L"  9 0 5 -1   Deja Vu  Sans ", true, 9, 0, 1, 1, L"Deja Vu  Sans "},
        {L"x 1 1 1", false, 12, 0, 0, 0, L"Tahoma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(liba::to_narrow(c.text));
        FontDescription d(1);
        EXPECT_EQ(d.parse(c.text), c.ok);
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(d.bold, c.bold);
        EXPECT_EQ(d.italic, c.italic);
        EXPECT_EQ(d.underline, c.underline);
        EXPECT_EQ(d.face, c.face);
    }
}

TEST(FontCache, SharingHeightsAndFaceCut) {
    const std::size_t before = font_cache_entries();
    FontDescription parsed(1);
    parsed.parse(L"12 0 0 0 Tahoma");
    Font a(parsed), b{FontDescription(1)};
    EXPECT_EQ(a.get_handle(), b.get_handle());
    EXPECT_EQ(font_cache_entries(), before + 1);
    Font big{FontDescription(2)};
    EXPECT_EQ(font_cache_entries(), before + 2);
    EXPECT_EQ(a.get_description()->log_font().height, -16);
    EXPECT_EQ(big.get_description()->log_font().height, -32);
    EXPECT_EQ(plat::font_description(big.get_handle())->height, -32);
    FontDescription longface(1);
    longface.face = std::wstring(40, L'F');
    EXPECT_EQ(longface.log_font().face.size(), 31u);
    Font lf(longface);
    EXPECT_EQ(lf.get_description()->face.size(), 40u);
    FontDescription bold(L"Tahoma", 12, 1, true, false, false);
    EXPECT_EQ(bold.log_font().weight, 700);
}

TEST(FontText, MeasureAndEllipsis) {
    FontDescription d(1);
    d.size = 9;  // 12 pixels: the fixed test font advances 6 per character
    Font f(d);
    EXPECT_EQ(f.measure(L"").x, 0);
    EXPECT_EQ(f.measure(L"abcdefghij").x, 60);
    EXPECT_EQ(f.ellipsis_prefix(L"abcdefghij", 40), 5);   // 5 * 6 + 6 = 36 < 40
    EXPECT_EQ(f.ellipsis_prefix(L"abcdefghij", 60), -1);  // fits exactly: whole
    EXPECT_EQ(f.ellipsis_prefix(L"abcdefghij", 36), 4);   // equal counts as too wide
    EXPECT_EQ(f.ellipsis_prefix(L"abcdefghij", 3), 0);    // the ellipsis alone
    Font none;
    EXPECT_EQ(none.measure(L"abc"), (Point{0, 0}));
}
