// Fonts and text: the fixed test font's exact metrics and placement, the
// DrawText flags, clipping, and the FreeType engine's basic behaviour.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/gdi/gdi.h"

namespace {

using plat::Rect;
using plat::rgb;

struct TextCanvas {
    // Members are set up in declaration order, so the bitmap and context exist before the
    // constructor body runs.
    plat::Bitmap* bitmap = plat::create_bitmap(120, 80);
    plat::Dc* dc = plat::create_compatible_dc();
    plat::Font* font = nullptr;
    // Text is white and drawn without a background, so only glyph pixels change.
    explicit TextCanvas(const plat::LogFont& lf = plat::LogFont{}) {
        plat::select_bitmap(dc, bitmap);
        font = plat::create_font(lf);
        plat::select_font(dc, font);
        plat::set_text_color(dc, rgb(255, 255, 255));
        plat::set_bk_mode(dc, plat::TRANSPARENT);
        // 0xFF000000 background: text pixels, which have a zero fourth byte, differ from it even
        // where they are black.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) bitmap->pixels().row(y)[x] = 0xFF000000u;
    }
    ~TextCanvas() {
        // The context is deleted before the font and bitmap it holds.
        plat::delete_dc(dc);
        plat::delete_object(font);
        plat::delete_object(bitmap);
    }
    // Bounding box of the pixels the text changed.
    Rect ink() const {
        // Starts inverted, so the first changed pixel sets every edge. If no pixel changed, this
        // value comes back unchanged. Right and bottom are exclusive.
        Rect r{1000, 1000, -1, -1};
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                if (bitmap->pixels().row(y)[x] != 0xFF000000u) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }
    int ink_count() const {
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) n += bitmap->pixels().row(y)[x] != 0xFF000000u;
        return n;
    }
};

// Face fixed to Tahoma; defaults give normal weight, upright, no underline.
plat::LogFont font_of(int height, int weight = plat::FW_NORMAL, bool italic = false, bool underline = false) {
    plat::LogFont lf;
    lf.height = height;
    lf.weight = weight;
    lf.italic = italic;
    lf.underline = underline;
    lf.face = L"Tahoma";
    return lf;
}

struct MetricsCase {
    int lf_height;
    int line_height, advance;
};

class FixedMetrics : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(FixedMetrics, LineHeightAndAdvanceAreExact) {
    // The engine is a global setting and other tests change it, so each test sets it.
    plat::set_text_engine(plat::TextEngine::fixed);
    TextCanvas t(font_of(GetParam().lf_height));
    plat::TextMetrics m = plat::get_text_metrics(t.dc);
    EXPECT_EQ(m.height, GetParam().line_height);
    EXPECT_EQ(m.ascent + m.descent, m.height);
    // The fixed engine gives every character one advance, é included, so 4 characters are 4
    // advances.
    plat::Size s = plat::text_extent(t.dc, L"abc\x00e9", 4);
    EXPECT_EQ(s.cx, 4 * GetParam().advance);
    EXPECT_EQ(s.cy, GetParam().line_height);
}

// Skin size 12 at scale 1 gives -16: a 16-pixel line and 8-pixel advance.
INSTANTIATE_TEST_SUITE_P(Sizes, FixedMetrics,
                         ::testing::Values(MetricsCase{-16, 16, 8}, MetricsCase{-32, 32, 16}, MetricsCase{12, 12, 6},
                                           MetricsCase{0, 16, 8}, MetricsCase{-10, 10, 5}));

TEST(DrawTextCalc, MultiLineMeasuresWidestLineAndAllLines) {
    plat::set_text_engine(plat::TextEngine::fixed);
    TextCanvas t(font_of(-16));
    Rect r{0, 0, 1, 1};
    // Measuring only: nothing is drawn, and the return value is the text height.
    const unsigned measure = plat::DT_CALCRECT | plat::DT_NOPREFIX | plat::DT_VCENTER;
    // Length -1 reads up to the terminator. Both \r\n and \n break lines, giving 3 lines * 16 = 48
    // high; the widest line, "cdef", is 4 * 8 = 32 wide.
    EXPECT_EQ(plat::draw_text(t.dc, L"ab\r\ncdef\ng", -1, &r, measure), 48);
    EXPECT_EQ(r, (Rect{0, 0, 32, 48}));
    Rect one{5, 5, 6, 6};
    EXPECT_EQ(plat::draw_text(t.dc, std::wstring(L"abc"), &one, measure | plat::DT_SINGLELINE), 16);
    // Three cells of 8 make 24, so the right edge is 5 + 24 = 29 and the bottom is 5 + 16 = 21.
    EXPECT_EQ(one, (Rect{5, 5, 29, 21}));
    Rect empty{3, 3, 9, 9};
    EXPECT_EQ(plat::draw_text(t.dc, L"", 0, &empty, measure), 0);
    // Empty text measures zero wide, so the right edge is set to the left.
    EXPECT_EQ(empty.right, 3);
    EXPECT_EQ(t.ink_count(), 0);  // measuring draws nothing
}

struct AlignCase {
    const char* name;
    unsigned flags;
    Rect ink;  // of "A" (5x7 glyph ink) in box 10,10-50,40
};

class FixedPlacement : public ::testing::TestWithParam<AlignCase> {};

TEST_P(FixedPlacement, SingleLineIsPlacedByTheFlags) {
    plat::set_text_engine(plat::TextEngine::fixed);
    TextCanvas t(font_of(-16));
    Rect box{10, 10, 50, 40};
    const unsigned flags = GetParam().flags | plat::DT_SINGLELINE | plat::DT_NOPREFIX;
    // The return value is the line height, 16.
    EXPECT_EQ(plat::draw_text(t.dc, L"A", 1, &box, flags), 16);
    EXPECT_EQ(t.ink(), GetParam().ink) << GetParam().name;
}

// Cell 8x16, ascent 12: glyph left = cell left + 1, glyph top = cell top + 5.
INSTANTIATE_TEST_SUITE_P(
    Flags, FixedPlacement,
    ::testing::Values(AlignCase{"left_top", plat::DT_LEFT | plat::DT_TOP, Rect{11, 15, 16, 22}},
                      AlignCase{"center_vcenter", plat::DT_CENTER | plat::DT_VCENTER, Rect{27, 22, 32, 29}},
                      AlignCase{"right_bottom", plat::DT_RIGHT | plat::DT_BOTTOM, Rect{43, 29, 48, 36}},
                      AlignCase{"center_top", plat::DT_CENTER, Rect{27, 15, 32, 22}}),
    [](const ::testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.name); });

TEST(DrawText, IsClippedToItsRectangleUnlessNoClip) {
    plat::set_text_engine(plat::TextEngine::fixed);
    TextCanvas t(font_of(-16));
    // Twelve pixels wide.
    Rect box{10, 10, 22, 26};  // one and a half cells wide
    plat::draw_text(t.dc, L"WWWW", 4, &box, plat::DT_SINGLELINE);
    Rect ink = t.ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 22);
    EXPECT_GT(t.ink_count(), 0);
    TextCanvas u(font_of(-16));
    plat::draw_text(u.dc, L"WWWW", 4, &box, plat::DT_SINGLELINE | plat::DT_NOCLIP);
    // With DT_NOCLIP the third cell reaches past the box.
    EXPECT_GT(u.ink().right, 22);
    // Text scrolled out to the left of the box is cut, as the edit control needs.
    TextCanvas v(font_of(-16));
    Rect scrolled{-20, 10, 30, 26};
    plat::intersect_clip_rect(v.dc, Rect{5, 0, 120, 80});
    plat::draw_text(v.dc, L"WWWWWW", 6, &scrolled, plat::DT_SINGLELINE);
    // Both the box and the context clip apply; the context clip starts at x = 5.
    EXPECT_GE(v.ink().left, 5);
}

TEST(DrawText, OpaqueModeFillsTheBackgroundAndTextWritesZeroFourthByte) {
    plat::set_text_engine(plat::TextEngine::fixed);
    TextCanvas t(font_of(-16));
    plat::set_bk_mode(t.dc, plat::OPAQUE);
    plat::set_bk_color(t.dc, rgb(0, 0, 80));
    Rect box{0, 0, 100, 16};
    plat::draw_text(t.dc, L"ab", 2, &box, plat::DT_SINGLELINE);
    // Opaque mode fills only the two text cells, 16 by 16, not the whole 100-wide box.
    EXPECT_EQ(t.ink(), (Rect{0, 0, 16, 16}));
    // The background colour is written with a zero fourth byte.
    EXPECT_EQ(t.bitmap->pixels().row(0)[0], rgb(0, 0, 80));
    bool found_text = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) found_text |= t.bitmap->pixels().row(y)[x] == rgb(255, 255, 255);
    EXPECT_TRUE(found_text);
}

TEST(FixedFont, BoldAndUnderlineAddInkItalicMovesIt) {
    plat::set_text_engine(plat::TextEngine::fixed);
    Rect box{0, 0, 100, 40};
    TextCanvas normal(font_of(-16)), bold(font_of(-16, plat::FW_BOLD)), under(font_of(-16, 400, false, true)),
        italic(font_of(-16, 400, true));
    for (TextCanvas* t : {&normal, &bold, &under, &italic}) plat::draw_text(t->dc, L"Il", 2, &box, plat::DT_SINGLELINE);
    EXPECT_GT(bold.ink_count(), normal.ink_count());
    // Bottom is exclusive, so the underline lies in row 13, just under the 12-pixel ascent.
    EXPECT_EQ(under.ink().bottom, 14);  // a row below the baseline
    EXPECT_GT(under.ink_count(), normal.ink_count());
    EXPECT_NE(italic.ink(), normal.ink());
    // Italic moves ink without adding any, so the pixel count is the same.
    EXPECT_EQ(italic.ink_count(), normal.ink_count());
}

TEST(Fonts, FaceIsCutTo31CharactersAndDefaultFontWorks) {
    plat::LogFont lf;
    lf.face = std::wstring(40, L'x');
    plat::Font* f = plat::create_font(lf);
    EXPECT_EQ(plat::font_description(f)->face.size(), 31u);
    plat::delete_object(f);
    plat::set_text_engine(plat::TextEngine::fixed);
    plat::Dc* dc = plat::create_compatible_dc();
    // A context with no font selected measures with its stock font, 16 high.
    EXPECT_EQ(plat::get_text_metrics(dc).height, 16);  // the stock font
    plat::delete_dc(dc);
}

// ------------------------------------------------------------ system engine

class SystemEngine : public ::testing::Test {
protected:
    // Switching back in TearDown leaves the fixed engine for every later test.
    void SetUp() override { plat::set_text_engine(plat::TextEngine::system); }
    void TearDown() override { plat::set_text_engine(plat::TextEngine::fixed); }
};

TEST_F(SystemEngine, MatchesAFaceAndGivesSaneMetrics) {
    TextCanvas t(font_of(-16));
    plat::TextMetrics m = plat::get_text_metrics(t.dc);
    // Loose bounds, since the face that is picked depends on the fonts installed.
    EXPECT_GE(m.height, 16);
    EXPECT_LE(m.height, 24);
    plat::Size s = plat::text_extent(t.dc, L"Hello", 5);
    EXPECT_GT(s.cx, 20);
    EXPECT_LT(s.cx, 60);
    Rect r{0, 0, 1, 1};
    // Two lines, so twice the line height.
    EXPECT_EQ(plat::draw_text(t.dc, L"a\nb", -1, &r, plat::DT_CALCRECT), 2 * m.height);
}

TEST_F(SystemEngine, DrawsInsideItsRectangleOnly) {
    TextCanvas t(font_of(-16));
    Rect box{10, 10, 40, 30};
    plat::draw_text(t.dc, L"Wide text that overflows", -1, &box,
                    plat::DT_SINGLELINE | plat::DT_CENTER | plat::DT_VCENTER);
    Rect ink = t.ink();
    ASSERT_GT(t.ink_count(), 0);
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 40);
    EXPECT_LE(ink.bottom, 30);
}

TEST_F(SystemEngine, UnknownFaceFallsBackAndBoldIsWider) {
    plat::LogFont lf = font_of(-16);
    lf.face = L"No Such Face 123";
    TextCanvas t(lf), b(font_of(-16, plat::FW_BOLD)), n(font_of(-16));
    const wchar_t* text = L"Mmmm";
    EXPECT_GT(plat::text_extent(t.dc, text, 4).cx, 0);
    // Bold is at least as wide as normal.
    EXPECT_GE(plat::text_extent(b.dc, text, 4).cx, plat::text_extent(n.dc, text, 4).cx);
    Rect box{0, 0, 120, 40};
    plat::draw_text(t.dc, text, 4, &box, plat::DT_SINGLELINE);
    EXPECT_GT(t.ink_count(), 0);
}

// Every size of a font is a face of its own; the file under them is mapped
// once, or its pages would be resident once per size.
TEST_F(SystemEngine, SizesOfOneFontShareOneMappingOfItsFile) {
    // Three sizes of one face.
    TextCanvas small(font_of(-12)), middle(font_of(-16)), large(font_of(-30));
    Rect box{0, 0, 120, 40};
    for (TextCanvas* t : {&small, &middle, &large}) plat::draw_text(t->dc, L"Ag", 2, &box, plat::DT_SINGLELINE);
    std::map<std::string, int> mappings;
    std::ifstream maps("/proc/self/maps");
    // Each line of /proc/self/maps that names a file has its path starting at the first slash.
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        for (const char* ext : {".ttf", ".otf", ".ttc", ".pfb"})
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ext) == 0) ++mappings[path];
    }
    ASSERT_FALSE(mappings.empty()) << "the system engine maps its font files";
    // Each font file must appear on exactly one mapping line.
    for (const auto& [path, count] : mappings) EXPECT_EQ(count, 1) << path;
}

TEST_F(SystemEngine, PositiveHeightIsTheCellHeight) {
    TextCanvas t(font_of(12));
    // A positive height asks for a cell of about 12 pixels, allowed one either way.
    EXPECT_LE(plat::get_text_metrics(t.dc).height, 13);
    EXPECT_GE(plat::get_text_metrics(t.dc).height, 11);
}

}  // namespace

namespace {

TEST_F(SystemEngine, GlyphsBlendInTheTextColourAndStylesChangeTheInk) {
    TextCanvas normal(font_of(-24)), under(font_of(-24, plat::FW_NORMAL, false, true)),
        italic(font_of(-24, plat::FW_NORMAL, true));
    Rect box{0, 0, 120, 40};
    for (TextCanvas* t : {&normal, &under, &italic}) {
        plat::set_text_color(t->dc, rgb(200, 100, 0));
        plat::draw_text(t->dc, L"Hl", 2, &box, plat::DT_SINGLELINE);
    }
    // Fully covered pixels carry the text colour exactly; partly covered ones lie between it and
    // the black background, with a zero fourth byte either way.
    int exact = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = normal.bitmap->pixels().row(y)[x];
            if (p == 0xFF000000u) continue;
            EXPECT_EQ(p >> 24, 0u);
            EXPECT_LE(plat::red_of(p), 200u);
            EXPECT_LE(plat::green_of(p), 100u);
            EXPECT_EQ(plat::blue_of(p), 0u);
            exact += p == rgb(200, 100, 0);
        }
    // More than 20 fully covered pixels must carry the exact colour.
    EXPECT_GT(exact, 20);
    EXPECT_GT(under.ink().bottom, normal.ink().bottom);  // the underline lies below the baseline
    EXPECT_NE(italic.ink(), normal.ink());
}

}  // namespace
