// Singleton and document/view.
#include <gtest/gtest.h>

#include "base/document.h"

#include <string>
#include <vector>

namespace {

struct Hint {
    int value;
};

// Doc passes itself as the first argument of the Document base; Doc::instance() then returns the
// live document.
struct Doc : liba::Document<Doc, Hint> {};

// A log shared by all views; each test clears it first.
std::vector<std::string> calls;

struct View : Doc::View {
    // Every View attaches itself to the current document when built, so a Doc must exist before
    // any View.
    explicit View(std::string n) : name(std::move(n)) { Doc::instance()->attach_view(this); }
    void update(const Hint& h) override {
        calls.push_back(name + std::to_string(h.value));
        if (on_update) on_update(this);
    }
    std::string name;
    // A plain function pointer, not a capturing lambda. A view to delete from outside is therefore
    // reached through the global victim.
    void (*on_update)(View*) = nullptr;
};

TEST(DocumentView, HintsGoInAttachOrderAndSkipViewsThatLeft) {
    calls.clear();
    Doc doc;
    // c0 is built before B, so the hints go to A, x, B, C in attach order.
    View a("A"), c0("x");
    View* b = new View("B");
    View c("C");
    (void)c0;
    calls.clear();
    doc.notify_views(Hint{1});
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "x1", "B1", "C1"}));
    // A deleted view no longer gets hints.
    delete b;
    calls.clear();
    doc.notify_views(Hint{2});
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "x2", "C2"}));
}

TEST(DocumentView, ViewDestroyedInsideItsOwnUpdate) {
    calls.clear();
    Doc doc;
    View a("A");
    View* b = new View("B");
    View c("C");
    // B deletes itself inside its own update. The broadcast must still reach C, and B must be gone
    // for the next one.
    b->on_update = [](View* self) { delete self; };
    doc.notify_views(Hint{1});
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B1", "C1"}));
    calls.clear();
    doc.notify_views(Hint{2});
    EXPECT_EQ(calls, (std::vector<std::string>{"A2", "C2"}));
}

View* victim = nullptr;

TEST(DocumentView, ViewDestroyingALaterViewDuringTheBroadcast) {
    calls.clear();
    Doc doc;
    View a("A");
    victim = new View("B");
    View c("C");
    // A deletes B before B's turn, so B must get no hint at all.
    a.on_update = [](View*) {
        delete victim;
        victim = nullptr;
    };
    doc.notify_views(Hint{1});
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "C1"}));
}

TEST(DocumentView, DocumentGoneLeavesViewsAlone) {
    View* v = nullptr;
    {
        Doc doc;
        v = new View("V");
    }
    // Once the document is destroyed, instance() is nullptr again, and a new Doc becomes the
    // instance.
    EXPECT_EQ(Doc::instance(), nullptr);
    delete v;  // no document: nothing to leave
    Doc again;
    EXPECT_EQ(Doc::instance(), &again);
}

TEST(Singleton, SecondInstanceIsTheFatalReport) {
    struct Icons : liba::Singleton<Icons> {};
    EXPECT_EXIT(
        {
            Icons one;
            Icons two;
        },
        ::testing::ExitedWithCode(70), "Gluck: Singleton is already instantiated @ Singleton::Singleton\\(\\)");
}

}  // namespace
