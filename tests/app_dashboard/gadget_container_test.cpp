// The gadget framework on a skin of its own: which gadget a shell shows and
// which are free after each placement, the shell's forwarding, the reload
// for a new slot size, and the order in which the gadgets go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dashboard/gadget_container.h"
#include "skinner/menus/menu_item.h"
#include "tests/support/form_harness.h"

namespace {

// Two variants, 120 by 134 and 88 by 88, and for each of the Alpha and Beta sections a form at
// each of those sizes, so the reload after a change of slot size has a form of the new size.
const char* const kSkin = R"(skin "Test gadgets"
variant 120 134
variant 88 88
form Alpha
  Size point 120 134
end
form AlphaSmall
  Size point 88 88
end
form Beta
  Size point 120 134
end
form BetaSmall
  Size point 88 88
end
)";

// The journal is shared by every Named gadget and the tests: deletions, forwarded commands and
// reloads are appended in the order they happen, and SetUp clears it so each test starts with it
// empty.
std::vector<std::string> journal;

// Named writes its own name into every journal entry and into its one menu item, so a test can
// tell which gadget a shell forwarded to.
class Named : public Gadget {
public:
    // The base gets no parent and no listener, the normal mode, and the container's properties
    // with the given section.
    Named(skinner::Properties* p, const std::wstring& section, std::wstring name)
        : Gadget(nullptr, p, section, skinner::kModeNormal, nullptr), name_(std::move(name)) {}
    // Recording each deletion lets TheGadgetsGoLastFirst read the order in which the container
    // destroys its gadgets.
    ~Named() override { journal.push_back("delete " + narrow(name_)); }
    std::wstring get_name() const override { return name_; }
    void on_command(const std::wstring& id) override { journal.push_back(narrow(name_) + " " + narrow(id)); }
    // The item's id is "mit" followed by the name, so beta adds "mitbeta".
    void fill_menu(skinner::MenuItem& root) override { root.append(skinner::MenuItem(L"mit" + name_, name_)); }
    // The base reload runs first, so a test that checks the design size after a reload sees the
    // new size as well as the journal entry.
    void reload_properties() override {
        Gadget::reload_properties();
        journal.push_back("reload " + narrow(name_));
    }

private:
    // Each wchar_t is copied into a char; every name and id used here is plain ASCII.
    static std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    std::wstring name_;
};

class GadgetContainerTest : public wrtest::HeadlessFormTest {
protected:
    // The gadgets are added as alpha, beta, alpha2, so their indices are 0, 1 and 2. The two
    // unskinned shells sit side by side at x 0 and x 120, each the 120 by 134 slot size the
    // container starts with.
    void SetUp() override {
        start();
        journal.clear();
        const std::wstring path = wrtest::write_skin_text(dir / "gadgets.skin", kSkin);
        gadgets = std::make_unique<GadgetContainer>(path, nullptr, skinner::Point{120, 134});
        // Only a name that begins with "beta" takes the Beta section: "beta" gets Beta, while
        // "alpha" and "alpha2" both get Alpha.
        for (const wchar_t* name : {L"alpha", L"beta", L"alpha2"})
            gadgets->add(std::make_unique<Named>(gadgets->get_properties(),
                                                 std::wstring(name).find(L"beta") == 0 ? L"Beta" : L"Alpha", name));
        shells[0] = std::make_unique<GadgetShell>(&owner, L"one", skinner::kModeNoSkin);
        shells[1] = std::make_unique<GadgetShell>(&owner, L"two", skinner::kModeNoSkin);
        shells[0]->set_rect(skinner::Point{0, 10}, skinner::Point{120, 134});
        shells[1]->set_rect(skinner::Point{120, 10}, skinner::Point{120, 134});
    }
    void TearDown() override {
        // The container is released before the shells, and both go before the harness's own
        // teardown.
        gadgets.reset();
        shells[0].reset();
        shells[1].reset();
        wrtest::HeadlessFormTest::TearDown();
    }
    // The index of the gadget a shell shows, -1 for none.
    int shown(int shell) const {
        // Matches by pointer identity; a shell that shows nothing gives null, which matches no
        // gadget and so yields -1.
        Gadget* g = shells[shell]->get_gadget();
        for (size_t i = 0; i < gadgets->get_gadgets().size(); ++i)
            if (gadgets->get_gadgets()[i].get() == g) return static_cast<int>(i);
        return -1;
    }
    // One character per index 0 to 2, '1' when that gadget is in use: "010" means only beta is
    // taken.
    std::string flags() const {
        std::string out;
        for (int i = 0; i < 3; ++i) out += gadgets->is_in_use(i) ? '1' : '0';
        return out;
    }

    skinner::Listener listener;
    // The owner carries the listener and is the parent both shells are built with.
    skinner::Container owner{nullptr, nullptr, L"", skinner::kModeNoSkin, &listener};
    std::unique_ptr<GadgetContainer> gadgets;
    std::unique_ptr<GadgetShell> shells[2];
};

TEST_F(GadgetContainerTest, PlacementRules) {
    // The steps run in order on one container, and each starts from the placements the step before
    // it left.
    const struct {
        const char* what;
        int shell, index;
        bool placed;
        int shown0, shown1;
        const char* in_use;
    } steps[] = {
        {"the -1 of a name not found", 0, -1, false, -1, -1, "000"},
        {"past the last gadget", 0, 3, false, -1, -1, "000"},
        {"a free gadget", 0, 0, true, 0, -1, "100"},
        {"the gadget the shell shows already", 0, 0, false, 0, -1, "100"},
        {"a gadget another shell shows", 1, 0, false, 0, -1, "100"},
        {"another gadget into a shell that shows one releases it", 0, 1, true, 1, -1, "010"},
        {"the released gadget into the other shell", 1, 0, true, 1, 0, "110"},
        {"the other shell's gadget again", 1, 1, false, 1, 0, "110"},
        {"a third gadget of a name that comes twice", 1, 2, true, 1, 2, "011"},
    };
    // After every placement both shells and all three flags are checked, so a step that frees a
    // gadget as a side effect is caught as well as the one that was placed.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(gadgets->place(s.index, shells[s.shell].get()), s.placed);
        EXPECT_EQ(shown(0), s.shown0);
        EXPECT_EQ(shown(1), s.shown1);
        EXPECT_EQ(flags(), s.in_use);
    }
    // is_in_use answers true for indices outside 0 to 2, which matches place refusing -1 and 3 in
    // the first two steps.
    EXPECT_TRUE(gadgets->is_in_use(-1));
    EXPECT_TRUE(gadgets->is_in_use(3));
}

TEST_F(GadgetContainerTest, FindIsExactAndTakesTheFirst) {
    // The match is exact and case-sensitive, and the first match wins: "alpha" gives 0 even though
    // "alpha2" begins with it, while "Alpha", a prefix and the empty name give -1.
    EXPECT_EQ(gadgets->find(L"alpha"), 0);
    EXPECT_EQ(gadgets->find(L"beta"), 1);
    EXPECT_EQ(gadgets->find(L"Alpha"), -1);
    EXPECT_EQ(gadgets->find(L"alph"), -1);
    EXPECT_EQ(gadgets->find(L""), -1);
}

TEST_F(GadgetContainerTest, AShellLaysItsGadgetOutAndPassesThingsOnOnlyWithOne) {
    GadgetShell& shell = *shells[0];
    skinner::MenuItem root;
    // With no gadget the shell drops the command and the menu, and it reports no hit.
    shell.on_command(L"mitNothing");
    shell.fill_menu(root);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(root.children.empty());
    EXPECT_FALSE(shell.hit_test(skinner::Point{50, 50}));

    // Placing lays beta out at the shell's rectangle, and a later set_rect on the shell moves and
    // resizes it.
    ASSERT_TRUE(gadgets->place(1, &shell));
    Gadget& beta = *gadgets->get_gadgets()[1];
    EXPECT_EQ(beta.get_origin(), (skinner::Point{0, 10}));
    EXPECT_EQ(beta.get_size(), (skinner::Point{120, 134}));
    shell.set_rect(skinner::Point{4, 20}, skinner::Point{88, 88});
    EXPECT_EQ(beta.get_origin(), (skinner::Point{4, 20}));
    EXPECT_EQ(beta.get_size(), (skinner::Point{88, 88}));
    // Only the shown gadget, beta, receives the command and adds its menu item.
    shell.on_command(L"mitSomething");
    shell.fill_menu(root);
    EXPECT_EQ(journal, (std::vector<std::string>{"beta mitSomething"}));
    ASSERT_EQ(root.children.size(), 1);
    EXPECT_EQ(root.children[0].id, L"mitbeta");
    // The shell's visibility is passed on to its gadget in both directions.
    shell.set_visible(false);
    EXPECT_FALSE(beta.is_visible());
    shell.set_visible(true);
    EXPECT_TRUE(beta.is_visible());
}

TEST_F(GadgetContainerTest, ANewSlotSizeReloadsEveryGadgetOnceAndTheSameSizeNothing) {
    // Setting the size the container already has reloads nothing.
    gadgets->set_screen_size(skinner::Point{120, 134});
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(gadgets->get_gadgets()[0]->get_design_size(), (skinner::Point{120, 134}));
    // A new size reloads each gadget exactly once, in the order they were added.
    gadgets->set_screen_size(skinner::Point{88, 88});
    EXPECT_EQ(journal, (std::vector<std::string>{"reload alpha", "reload beta", "reload alpha2"}));
    EXPECT_EQ(gadgets->get_screen_size(), (skinner::Point{88, 88}));
    for (const auto& g : gadgets->get_gadgets()) EXPECT_EQ(g->get_design_size(), (skinner::Point{88, 88}));
}

TEST_F(GadgetContainerTest, TheGadgetsGoLastFirst) {
    // Destroying the container deletes its gadgets in the reverse of the order they were added.
    gadgets.reset();
    EXPECT_EQ(journal, (std::vector<std::string>{"delete alpha2", "delete beta", "delete alpha"}));
}

}  // namespace
