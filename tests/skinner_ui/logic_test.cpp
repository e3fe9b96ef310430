// Pure logic of the UI framework: key map, work area, anchor layout, menu
// composition, native menu building, text wrapping and picture fitting, and
// the container's routing with windowless recording controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shell/menu.h"
#include "skinner/core/container.h"
#include "skinner/controls/frame.h"
#include "skinner/core/keys.h"
#include "skinner/menus/menu_item.h"
#include "skinner/menus/popup_menu.h"
#include "skinner/core/screen.h"

using namespace skinner;

// Codes inside a mapped run resolve to the matching key, and each run is checked at both ends: 48
// and 57 give Digit0 and Digit9, 65 and 90 give A and Z. Codes with no mapping give None,
// including 0 and 255.
TEST(Keys, VirtualKeyMap) {
    const struct {
        unsigned vk;
        Key key;
    } cases[] = {{8, Backspace}, {9, Tab},    {13, Enter}, {27, Esc},         {32, Space},      {33, PageUp},
                 {37, Left},     {38, Up},    {39, Right}, {40, Down},        {46, Del},        {48, Digit0},
                 {57, Digit9},   {65, A},     {90, Z},     {93, ContextMenu}, {114, CALL_MAKE}, {115, CALL_END},
                 {97, None},     {112, None}, {0, None},   {255, None}};
    // Streaming c.vk names the failing code in the message, since one loop covers every row.
    for (const auto& c : cases) EXPECT_EQ(map_virtual_key(c.vk), c.key) << c.vk;
    // With no key chosen, default_key() falls back to Enter.
    EXPECT_EQ(default_key(), Enter);
}

// Key names go both ways: codes to text with write_key_name and find_key_name, and text to codes
// with key_from_name.
TEST(Keys, Names) {
    std::wstring s;
    write_key_name(s, CALL_END);
    EXPECT_EQ(s, L"CALL_END");
    // Codes outside the table, such as 999 or -1, leave the string as it was, so s still reads
    // "CALL_END" after both calls.
    write_key_name(s, 999);
    write_key_name(s, -1);
    EXPECT_EQ(s, L"CALL_END");
    EXPECT_STREQ(find_key_name(Digit0), "0");
    // KeyCount lies past the last named key, so the lookup gives nullptr rather than a name.
    EXPECT_EQ(find_key_name(KeyCount), nullptr);
    EXPECT_EQ(key_from_name("Enter"), Enter);
}

// The work area is the screen less a top strip and an equal bottom strip. For example, Pocket PC
// 240x320 gives origin y 26 and height 320 - 26 - 26 = 268. At 480x640 the strips double to 52,
// giving height 536. Smartphone strips depend on the resolution: 20 at 176x220, 27 at 240x320, 40
// at 352x416, 54 at 480x640. An unlisted size such as 200x300, or full-screen mode, gets the whole
// screen.
TEST(Screen, WorkAreaTable) {
    struct Case {
        bool sp;
        int w, h;
        bool full;
        Point origin, size;
    } cases[] = {
        {false, 240, 320, false, {0, 26}, {240, 268}}, {false, 480, 640, false, {0, 52}, {480, 536}},
        {false, 240, 320, true, {0, 0}, {240, 320}},   {true, 176, 220, false, {0, 20}, {176, 180}},
        {true, 240, 320, false, {0, 27}, {240, 266}},  {true, 352, 416, false, {0, 40}, {352, 336}},
        {true, 480, 640, false, {0, 54}, {480, 532}},  {true, 200, 300, false, {0, 0}, {200, 300}},
        {true, 176, 220, true, {0, 0}, {176, 220}},
    };
    for (const auto& c : cases) {
        WorkAreaInput in;
        in.smartphone = c.sp;
        in.screen_width = c.w;
        in.screen_height = c.h;
        in.full_screen = c.full;
        Point o, s;
        // compute_work_area writes its result into the two output points: o is the origin and s is
        // the size.
        compute_work_area(in, o, s);
        EXPECT_EQ(o, c.origin) << c.w << "x" << c.h;
        EXPECT_EQ(s, c.size) << c.w << "x" << c.h;
    }
}

// The input panel counts only when it is honoured, up, on Pocket PC, and not in full-screen mode.
// The height then runs from origin 26 down to the visible desktop bottom: 240 - 26 = 214.
TEST(Screen, InputPanelOnlyCountsOnPocketPcWithoutFullScreen) {
    WorkAreaInput in;
    in.screen_width = 240;
    in.screen_height = 320;
    in.honour_input_panel = true;
    in.input_panel_up = true;
    in.visible_desktop_right = 240;
    in.visible_desktop_bottom = 240;
    Point o, s;
    compute_work_area(in, o, s);
    EXPECT_EQ(s, (Point{240, 214}));
    // Full-screen mode ignores the panel and returns the whole 240x320 screen.
    in.full_screen = true;
    compute_work_area(in, o, s);
    EXPECT_EQ(s, (Point{240, 320}));
    in.full_screen = false;
    // Smartphone ignores the panel too and falls back to its table value, 266.
    in.smartphone = true;
    compute_work_area(in, o, s);
    EXPECT_EQ(s, (Point{240, 266}));
}

// The child is designed at x 10 with width 20, in a 100-wide design placed at origin x 5. Each row
// sets the horizontal mode and a new container size. MIN_SIDE keeps the left distance. BOTH_SIDE
// widens by the 10-pixel growth. MAX_SIDE shifts right by 10. RATIO scales position and width by
// 200/100. CENTER scales the centre (10 + 20/2 = 20 becomes 40) and subtracts half the width: 40 +
// 5 - 10 = 35.
TEST(Container, AnchorLayoutTable) {
    const Point o{5, 7}, d{100, 50};
    struct Case {
        AnchorMode mode;
        Point n;
        int pos, size;
    } cases[] = {
        {MIN_SIDE, {110, 50}, 5 + 10, 20},
        {BOTH_SIDE, {110, 50}, 5 + 10, 30},
        {MAX_SIDE, {110, 50}, 5 + 20, 20},
        {RATIO, {200, 50}, 5 + 20, 40},
        {CENTER, {200, 50}, (200 * 20) / 100 + 5 - 10, 20},
    };
    for (const auto& c : cases) {
        Point pos, size;
        // The second mode governs the vertical axis. With MIN_SIDE there, y stays at origin 7 plus
        // 3, which is 10, and the height stays 4, whatever the horizontal mode.
        Container::anchor_layout(c.mode, MIN_SIDE, Point{10, 3}, Point{20, 4}, o, c.n, d, pos, size);
        EXPECT_EQ(pos.x, c.pos) << c.mode;
        EXPECT_EQ(size.x, c.size) << c.mode;
        EXPECT_EQ(pos.y, 10);
        EXPECT_EQ(size.y, 4);
    }
    // A zero design size falls back to MIN_SIDE for RATIO and CENTER.
    for (AnchorMode m : {RATIO, CENTER}) {
        Point pos, size;
        // Both axes use the tested mode here, yet the result matches MIN_SIDE on each axis: x is 5
        // + 10 and y is 7 + 3.
        Container::anchor_layout(m, m, Point{10, 3}, Point{20, 4}, o, Point{200, 50}, Point{0, 0}, pos, size);
        EXPECT_EQ(pos, (Point{15, 10}));
        EXPECT_EQ(size, (Point{20, 4}));
    }
}

TEST(Container, ParsePoint) {
    Point p{9, 9};
    // Leading blanks and a minus sign are accepted, and the two numbers are separated by
    // whitespace.
    EXPECT_TRUE(parse_point(L"  10 -20", p));
    EXPECT_EQ(p, (Point{10, -20}));
    // A failed parse leaves the output point unchanged, so p keeps the last good value.
    EXPECT_FALSE(parse_point(L"10", p));
    EXPECT_EQ(p, (Point{10, -20}));
    EXPECT_FALSE(parse_point(L"x 1", p));
    std::string s;
    // write_point writes the "x y" form that parse_point reads back.
    write_point(s, Point{3, -4});
    EXPECT_EQ(s, "3 -4");
}

// ---------------------------------------------------------------- menus

namespace {

// This listener logs each command and each fill request. When asked to fill, it appends its preset
// entries to the menu root.
struct Recorder : Listener {
    std::vector<std::wstring> log;
    std::vector<MenuItem> fill;  // entries added on fill_menu
    void on_command(const std::wstring& id) override { log.push_back(L"command " + id); }
    void fill_menu(MenuItem& root) override {
        // The fill is logged before entries are added, so a test can count how many times a
        // listener was asked.
        log.push_back(L"fill " + root.id);
        for (const auto& e : fill) root.append(e);
    }
};

// This is a menu provider whose entry, pop-up flag, command id and priority are all set by the
// test.
struct Provider : MenuManager::Item {
    std::wstring id, text, command;
    int priority = 0;
    bool popup = false;
    Listener* listener = nullptr;
    bool separator = false;
    // Priority comes last with a default of 0. The separator flag has no constructor argument and
    // starts false.
    Provider(std::wstring i, std::wstring t, std::wstring c, bool p, Listener* l, int pr = 0)
        : id(std::move(i)), text(std::move(t)), command(std::move(c)), priority(pr), popup(p), listener(l) {}
    void get_menu_item(MenuItem& out) override {
        // The output item is replaced as a whole, so nothing from an earlier value of out
        // survives.
        out = MenuItem(id, text);
        out.listener = listener;
        out.separator_after = separator;
    }
    bool is_popup() override { return popup; }
    std::wstring get_command_id() override { return command; }
    int get_priority() override { return priority; }
};

// This translator changes only the soft-button menu key, into a non-English caption, and returns
// the default for every other key. A translated caption can therefore be told apart from a default
// one.
std::wstring tr(const std::wstring& key, const std::wstring& def) {
    return key == L"menuSoftButtonMenu" ? L"Menü" : def;
}

}  // namespace

// The left soft key is filled from providers whose command id is kSmartphoneOk. With none, the key
// keeps its placeholder. With one, it takes that provider's id, text and listener. With two, it
// keeps its id, gets both as children and is captioned "Action".
TEST(MenuComposition, LeftKeyCases) {
    Recorder r;
    Provider ok1(L"btnOk", L"Ok", kSmartphoneOk, false, &r);
    Provider ok2(L"btnYes", L"Yes", kSmartphoneOk, false, &r);
    Provider other(L"mitExit", L"Exit", L"", false, &r);
    {
        MenuItem left(L"#FakeId#", L"");
        build_left_soft_key({&other}, left, tr);
        EXPECT_EQ(left.id, L"#FakeId#");
        EXPECT_TRUE(left.text.empty());
        EXPECT_TRUE(left.children.empty());
        EXPECT_EQ(left.listener, nullptr);
    }
    {
        MenuItem left(L"#FakeId#", L"");
        build_left_soft_key({&ok1, &other}, left, tr);
        EXPECT_EQ(left.id, L"btnOk");
        EXPECT_EQ(left.text, L"Ok");
        EXPECT_EQ(left.listener, &r);
    }
    {
        MenuItem left(L"#FakeId#", L"");
        build_left_soft_key({&ok1, &ok2}, left, tr);
        EXPECT_EQ(left.id, L"#FakeId#");
        // Both Ok providers become children rather than one replacing the other.
        EXPECT_EQ(left.children.size(), 2);
        EXPECT_EQ(left.text, L"Action");
    }
}

// The providers are passed as tab, menu, view, yet the plain view entry comes out first. The menu
// pop-up's filled entries follow it, and the tab pop-up adds nothing.
TEST(MenuComposition, RightKeyPassesAndSeparators) {
    Recorder menu_owner, tab_owner, plain;
    // These are the entries the menu pop-up splices into the right key when its owner is asked to
    // fill.
    menu_owner.fill = {MenuItem(L"mitTracks", L"Tracks"), MenuItem(L"mitExit", L"Exit")};
    Provider view(L"mitView", L"View", L"", false, &plain);
    Provider menu(L"mitMenu", L"Menu text", kSmartphoneMenu, true, &menu_owner);
    Provider tab(L"mitTab", L"Tab", kSmartphoneTab, true, &tab_owner);  // yields no entries
    MenuItem right(L"#FakeId#", L"");
    build_right_soft_key({&tab, &menu, &view}, right, tr);
    // ASSERT stops the test here if the count is wrong, so the indexing below never goes out of
    // range.
    ASSERT_EQ(right.children.size(), 3);
    EXPECT_EQ(right.children[0].id, L"mitView");
    EXPECT_EQ(right.children[1].id, L"mitTracks");
    EXPECT_EQ(right.children[2].id, L"mitExit");
    // The tab pop-up gave nothing: the last entry is marked once.
    EXPECT_TRUE(right.children[2].separator_after);
    EXPECT_FALSE(right.children[1].separator_after);
    // The first "#smartphone_menu#" pop-up captions the key.
    EXPECT_EQ(right.text, L"Menu text");
    // The spliced entries take the pop-up owner's listener; the plain entry keeps its own.
    EXPECT_EQ(right.children[1].listener, &menu_owner);
    EXPECT_EQ(right.children[0].listener, &plain);
    EXPECT_EQ(right.listener, &menu_owner);  // plain entries leave the root's listener alone
}

// With only plain providers, no pop-up supplies a caption. The key then asks the translator for
// "menuSoftButtonMenu".
TEST(MenuComposition, RightKeyCaptionTranslatedWhenEmpty) {
    Recorder r;
    Provider a(L"a", L"A", L"", false, &r), b(L"b", L"B", L"", false, &r);
    MenuItem right(L"#FakeId#", L"");
    build_right_soft_key({&a, &b}, right, tr);
    EXPECT_EQ(right.text, L"Menü");
    MenuItem right2(L"#FakeId#", L"");
    // A default-built Translate returns the default text, "Menu".
    build_right_soft_key({&a, &b}, right2, Translate());
    EXPECT_EQ(right2.text, L"Menu");
}

TEST(MenuComposition, PopupWithoutListenerIsSkipped) {
    // A pop-up provider with a null listener has no one to fill it.
    Provider p(L"mitMenu", L"Menu", kSmartphoneMenu, true, nullptr);
    MenuItem right(L"#FakeId#", L"");
    build_right_soft_key({&p}, right, tr);
    EXPECT_TRUE(right.children.empty());
    MenuItem popup(L"mitMenu", L"");
    // The direct pop-up collection skips the listener-less provider as well.
    collect_popup_items({&p}, popup);
    EXPECT_TRUE(popup.children.empty());
}

// Collection asks each provider whose id equals the pop-up's id. p3 shares listener r2 but has a
// different id, so r2 is asked only once.
TEST(MenuComposition, CollectPopupAsksEveryMatchingProvider) {
    Recorder r1, r2;
    r1.fill = {MenuItem(L"x", L"X")};
    r2.fill = {MenuItem(L"y", L"Y")};
    Provider p1(L"mitMenu", L"", L"", true, &r1), p2(L"mitMenu", L"", L"", true, &r2),
        p3(L"other", L"", L"", true, &r2);
    MenuItem popup(L"mitMenu", L"");
    // Each filled entry gets the listener of the provider that produced it: X from r1, Y from r2.
    collect_popup_items({&p1, &p2, &p3}, popup);
    ASSERT_EQ(popup.children.size(), 2);
    EXPECT_EQ(popup.children[0].listener, &r1);
    EXPECT_EQ(popup.children[1].listener, &r2);  // each provider's listener fills the gaps after its fill
    EXPECT_EQ(r2.log.size(), 1u);
}

// Providers are inserted in ascending priority. After inserting b twice the list reads b(1), b(1),
// c(3), a(5), which shows duplicates are kept.
TEST(MenuComposition, ProviderListSortedAndRemovedEverywhere) {
    Recorder r;
    Provider a(L"a", L"", L"", false, &r, 5), b(L"b", L"", L"", false, &r, 1), c(L"c", L"", L"", false, &r, 3);
    ProviderList list;
    insert_provider_sorted(list, &a);
    insert_provider_sorted(list, &b);
    insert_provider_sorted(list, &c);
    insert_provider_sorted(list, &b);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[2], &c);
    // Removal drops every copy of b, taking the size from 4 to 2. A second removal finds none and
    // changes nothing.
    remove_provider(list, &b);
    EXPECT_EQ(list.size(), 2u);
    remove_provider(list, &b);
    EXPECT_EQ(list.size(), 2u);
}

TEST(MenuItem, SeparatorAndDefaultListener) {
    Recorder r1, r2;
    MenuItem root(L"r", L"");
    // A separator on an empty menu has no entry to mark, so it is dropped.
    root.add_separator();
    EXPECT_TRUE(root.children.empty());
    MenuItem sub(L"s", L"Sub");
    sub.append(MenuItem(L"s1", L"S1"));
    MenuItem own(L"o", L"Own");
    own.listener = &r2;
    root.append(sub);
    root.append(own);
    root.add_separator();
    // Repeated separators set the same flag on the last child, so only one mark results.
    root.add_separator();
    // children[1] is the last appended entry, own.
    EXPECT_TRUE(root.children[1].separator_after);
    // The default listener reaches nested entries that have none, but leaves own's listener r2 in
    // place.
    root.set_default_listener(&r1);
    EXPECT_EQ(root.children[0].children[0].listener, &r1);
    EXPECT_EQ(root.children[1].listener, &r2);
    // The copy is deep: editing a grandchild of the copy leaves root's text "S1" intact.
    MenuItem copy = root;
    copy.children[0].children[0].text = L"changed";
    EXPECT_EQ(root.children[0].children[0].text, L"S1");
}

TEST(MenuItemDeathTest, IndexOutsideIsFatal) {
    MenuItem root(L"r", L"");
    // children is a checked container. Indexing past its end ends the process with code 70 and the
    // message "pos is invalid".
    EXPECT_EXIT(root.children[0], testing::ExitedWithCode(70), "pos is invalid");
}

TEST(NativeMenu, IdsFlagsSeparatorsAndShortcuts) {
    // The live-menu count is recorded so the test can show that destroying the root also freed the
    // submenu.
    const int live_before = plat::live_menu_count();
    MenuItem root(L"#root#", L"");
    MenuItem a(L"a", L"Alpha");
    a.shortcut = L"Ctrl+A";
    a.separator_after = true;
    MenuItem sub(L"sub", L"Sub");
    sub.enabled = false;
    MenuItem b(L"dup", L"B");
    b.checked = true;
    // The flag is ignored because there is no later item in that submenu to separate.
    b.separator_after = true;  // last child of its menu: no separator
    sub.append(b);
    MenuItem c(L"dup", L"C");
    root.append(a);
    root.append(sub);
    root.append(c);
    // Slot 0 of ids and listeners is filled in advance, so command ids start at 1. They are
    // assigned depth-first: a is 1, b inside sub is 2, c is 3. The pop-up itself gets no id.
    std::vector<std::wstring> ids(1);
    std::vector<Listener*> listeners(1, nullptr);
    const plat::Menu m = plat::create_popup_menu();
    build_native_menu(root, m, ids, &listeners);
    ASSERT_EQ(plat::menu_item_count(m), 4);  // a, separator, sub, c
    plat::MenuEntry e;
    plat::get_menu_entry(m, 0, e);
    // The shortcut follows the caption after a tab.
    EXPECT_EQ(e.text, L"Alpha\tCtrl+A");
    EXPECT_EQ(e.id, 1u);
    plat::get_menu_entry(m, 1, e);
    EXPECT_TRUE(e.flags & plat::MF_SEPARATOR);
    plat::get_menu_entry(m, 2, e);
    // A disabled entry with children becomes a grayed pop-up.
    EXPECT_EQ(e.flags, plat::MF_GRAYED | plat::MF_POPUP);
    ASSERT_EQ(plat::menu_item_count(e.submenu), 1);
    plat::MenuEntry inner;
    plat::get_menu_entry(e.submenu, 0, inner);
    EXPECT_EQ(inner.flags, plat::MF_CHECKED);
    EXPECT_EQ(inner.id, 2u);
    plat::get_menu_entry(m, 3, e);
    EXPECT_EQ(e.id, 3u);
    // Both entries named "dup" get their own command id, so duplicate names do not collide.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"", L"a", L"dup", L"dup"}));
    plat::destroy_menu(m);
    // Destroying the root menu alone returns the count to its starting value, so the submenu is
    // gone as well.
    EXPECT_EQ(plat::live_menu_count(), live_before);
}

TEST(FrameText, WrapCases) {
    // A fixed measure: 6 pixels a character, 10 high.
    auto measure = [](const std::wstring& t) { return Point{static_cast<int>(t.size()) * 6, 10}; };
    using V = std::vector<std::wstring>;
    // With wrapping off, the text comes back as one line, even when it holds a newline.
    EXPECT_EQ(wrap_text_lines(L"a\nb", false, 10, measure), (V{L"a\nb"}));
    // The width is 42 = 7 characters. "one two" is exactly 7 characters, so a line that fits
    // exactly is kept and "three" moves down.
    EXPECT_EQ(wrap_text_lines(L"one two three", true, 7 * 6, measure), (V{L"one two", L"three"}));
    // A single word wider than the limit (15 × 6 = 90 > 30) is not split.
    EXPECT_EQ(wrap_text_lines(L"unbreakableword", true, 30, measure), (V{L"unbreakableword"}));
    // A literal backslash followed by n breaks a line just like a real newline.
    EXPECT_EQ(wrap_text_lines(L"ab\\ncd", true, 100, measure), (V{L"ab", L"cd"}));
    // A trailing break, escaped or real, yields a final empty line.
    EXPECT_EQ(wrap_text_lines(L"ab\\n", true, 100, measure), (V{L"ab", L""}));
    EXPECT_EQ(wrap_text_lines(L"ab\n", true, 100, measure), (V{L"ab", L""}));
    // Empty text still yields one empty line.
    EXPECT_EQ(wrap_text_lines(L"", true, 100, measure), (V{L""}));
}

// The 100x40 picture shrinks by half to fit 50 wide, giving 50x20. With alignment 1 the spare
// height is split evenly: (50 - 20) / 2 = 15.
TEST(PictureControl, FitKeepsProportionsAndShrinksOnly) {
    Point p, s;
    ControlPicture::fit_picture(Point{100, 40}, Point{0, 0}, Point{50, 50}, 1, 1, p, s);
    EXPECT_EQ(s, (Point{50, 20}));
    EXPECT_EQ(p, (Point{0, 15}));
    // A 10x10 picture in a 50x50 area is not enlarged. With alignment 2 all spare space goes
    // before it: 5 + 50 - 10 = 45 on each axis.
    ControlPicture::fit_picture(Point{10, 10}, Point{5, 5}, Point{50, 50}, 2, 2, p, s);
    EXPECT_EQ(s, (Point{10, 10}));
    EXPECT_EQ(p, (Point{45, 45}));
}

// ---------------------------------------------------------------- routing

namespace {

// Every Rec in a test writes into one shared log, so the relative order of events across controls
// can be checked.
struct Log {
    std::vector<std::string> lines;
};

// This is a windowless, unskinned control that records its mouse and focus events under its own
// name.
class Rec : public Control {
public:
    Rec(Container* owner, const char* name, Log& log, Point pos, Point size, int z = 0)
        : Control(owner, liba::to_wide(name), kModeNoSkin), log_(log), tag_(name) {
        // The skin rectangle is what the container hit-tests against.
        set_skin_rect(pos, size);
        // The z-order is changed only for a nonzero z, so zero keeps the container's default.
        if (z) set_z_order(z);
    }
    void on_button_down(Point p, bool) override { add("down", p); }
    void on_button_up(Point p, bool) override { add("up", p); }
    void on_middle_up(Point p, bool) override { add("mup", p); }
    void on_context_up(Point p, bool) override { add("cup", p); }
    void on_mouse_enter() override { log_.lines.push_back(tag_ + " enter"); }
    void on_focus() override { log_.lines.push_back(tag_ + " focus"); }
    void on_kill_focus(Control*) override { log_.lines.push_back(tag_ + " kill"); }

private:
    void add(const char* what, Point p) {
        // Entries read as "name what x,y". "top down 45,45" shows the points are passed on
        // unchanged rather than made local to the control.
        log_.lines.push_back(tag_ + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    Log& log_;
    std::string tag_;
};

}  // namespace

TEST(ContainerRouting, ZOrderWinsAndReleaseOutsideStillDelivered) {
    Log log;
    Container c(nullptr, nullptr, L"", kModeNoSkin, nullptr);
    c.on_resize(Point{0, 0}, Point{100, 100});
    Rec a(&c, "a", log, Point{0, 0}, Point{50, 50});
    Rec b(&c, "b", log, Point{20, 20}, Point{50, 50});
    Rec top(&c, "top", log, Point{40, 40}, Point{20, 20}, 5);
    c.on_button_down(Point{30, 30}, false);  // a and b overlap: equal ZOrder, the first registered is on top
    // The release at 90,90 lies outside every control, yet it still reaches a, the control that
    // took the press.
    c.on_button_up(Point{90, 90}, false);
    // Point 45,45 lies inside a, b and top, and top wins because of its z-order of 5. A hovered
    // control gets "enter" before its first press.
    c.on_button_down(Point{45, 45}, false);
    c.on_button_up(Point{45, 45}, false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a enter", "a down 30,30", "a up 90,90", "top enter",
                                                   "top down 45,45", "top up 45,45"}));
}

TEST(ContainerRouting, DisabledChildCapturesNothingAndDisablingDeliversUps) {
    Log log;
    Container c(nullptr, nullptr, L"", kModeNoSkin, nullptr);
    c.on_resize(Point{0, 0}, Point{100, 100});
    Rec a(&c, "a", log, Point{0, 0}, Point{50, 50});
    a.set_enabled(false);
    // A disabled child receives no events and does not become the hovered child.
    c.on_button_down(Point{10, 10}, false);
    c.on_button_up(Point{10, 10}, false);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(c.hovered_child(), nullptr);
    a.set_enabled(true);
    c.on_button_down(Point{10, 10}, false);
    // The move takes the pointer to 12,13. Rec does not record moves, but the later releases
    // report this point.
    c.on_mouse_move(Point{12, 13});
    // Disabling the container sends the captured child releases for the left, middle and context
    // buttons at the last pointer position, then clears the capture.
    c.set_enabled(false);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"a enter", "a down 10,10", "a up 12,13", "a mup 12,13", "a cup 12,13"}));
    EXPECT_EQ(c.captured_child(), nullptr);
}

TEST(ContainerRouting, TabCycleWrapsAndModifiersBlock) {
    Log log;
    Container c(nullptr, nullptr, L"", kModeNoSkin, nullptr);
    c.on_resize(Point{0, 0}, Point{100, 100});
    Rec a(&c, "a", log, Point{0, 0}, Point{10, 10});
    Rec b(&c, "b", log, Point{0, 20}, Point{10, 10});
    Rec d(&c, "d", log, Point{0, 40}, Point{10, 10});
    // Equal ZOrders: a later registered control stands before the earlier
    // ones in the list, and equal TabOrders keep list order: d, b, a.
    c.set_active(true);
    EXPECT_EQ(c.focused_child(), &d);
    EXPECT_TRUE(c.on_key_down(Tab));
    EXPECT_EQ(c.focused_child(), &b);
    // Down moves focus forward, just as Tab does.
    EXPECT_TRUE(c.on_key_down(Down));
    EXPECT_EQ(c.focused_child(), &a);
    EXPECT_FALSE(c.on_key_down(Tab));  // wrap-around answers false
    EXPECT_EQ(c.focused_child(), &d);
    // Up from d wraps backward to a and also answers false.
    EXPECT_FALSE(c.on_key_down(Up));
    EXPECT_EQ(c.focused_child(), &a);
    // Hiding the focused control moves focus on to the next one, wrapping to d.
    a.set_visible(false);
    EXPECT_EQ(c.focused_child(), &d);
    d.set_want_focus(false);
    b.set_want_focus(false);
    // Once no visible control wants focus, the focused child is null and Tab has nothing to move
    // to.
    EXPECT_EQ(c.focused_child(), nullptr);
    EXPECT_FALSE(c.on_key_down(Tab));
}

TEST(ContainerRoutingDeathTest, DuplicateNameIsFatal) {
    EXPECT_EXIT(
        {
            Log log;
            Container c(nullptr, nullptr, L"", kModeNoSkin, nullptr);
            Rec a(&c, "btnOk", log, Point{0, 0}, Point{10, 10});
            Rec b(&c, "btnOk", log, Point{0, 0}, Point{10, 10});
        },
        testing::ExitedWithCode(70), "control with id \\{btnOk\\} already exists in container");
}
