// skinlint on the staged program folder and on copies of it with one fault
// each: the staged skins and language file meet every requirements list, and
// each kind of fault is found and named.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "../skinner_skins/skin_test_util.h"

namespace fs = std::filesystem;

namespace {

// Result of one shell command: stdout and stderr together in output, and status -1 when the pipe
// could not be opened or closed.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the command through the shell with " 2>&1" appended, so the tool's error messages land in
// output as well. Output is read in 512-byte pieces until end of file.
ToolRun run(const std::string& command) {
    ToolRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (p && fgets(buffer, sizeof buffer, p)) r.output += buffer;
    r.status = p ? pclose(p) : -1;
    // pclose gives a wait status. Only a positive status from a normal exit is turned into the
    // exit code, so 0 stays 0 and -1 stays -1. A status for a killed child is kept raw.
    if (r.status > 0 && WIFEXITED(r.status)) r.status = WEXITSTATUS(r.status);
    return r;
}

ToolRun lint(const fs::path& stage) {
    // Runs skinlint with the folder to check and the requirements lists, both paths pasted into
    // the command line as they are.
    return run(std::string(WR_SKINLINT) + " " + stage.string() + " " + WR_SKIN_LISTS);
}

// Binary mode writes the text byte for byte, with no newline translation. The temporary stream is
// flushed and closed at the end of the statement.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A copy of the staged folder to break.
struct Stage {
    // dir is declared before path, so it is already built when path's initializer reads dir.path.
    wrtest::TempDir dir;
    fs::path path = fs::path(dir.path) / "stage";
    // Each Stage copies the whole staged folder, so every damaged case starts from an intact copy.
    Stage() { fs::copy(WR_STAGE_DIR, path, fs::copy_options::recursive); }

    // Rewrites a skin through its canonical text.
    void edit_skin(const std::string& file, const std::function<std::string(std::string)>& change) {
        // The skin is dumped to text with skindump, changed, and compiled back with skinc over the
        // same file, taking its pictures from WR_ART_DIR.
        const fs::path skin = path / "skins" / file;
        const fs::path text = fs::path(dir.path) / "skin.sks";
        // An ASSERT in this void member returns only from edit_skin. If the dump fails, the skin
        // stays as it was and the test goes on.
        ASSERT_EQ(run(std::string(WR_SKINDUMP) + " " + skin.string() + " > " + text.string()).status, 0);
        write(text, change(wrtest::read_text(text)));
        const ToolRun r =
            run(std::string(WR_SKINC) + " " + text.string() + " --pictures " + WR_ART_DIR + " -o " + skin.string());
        ASSERT_EQ(r.status, 0) << r.output;
    }
    void edit_text(const std::string& file, const std::function<std::string(std::string)>& change) {
        // Plain text files such as the language file are changed in place, with no tool run.
        const fs::path p = path / file;
        write(p, change(wrtest::read_text(p)));
    }
};

// The canonical text without the control sections of that name in the forms
// whose names begin with form.
std::string remove_control(std::string text, const std::string& form, const std::string& control) {
    // A "form " or "kind " line starts a new section and sets in_form by prefix. So form
    // "DialogMarks" also matches DialogMarksLow and DialogMarksPhone, which the test at 114 relies
    // on.
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool in_form = false, skipping = false;
    while (std::getline(in, line)) {
        if (line.rfind("form ", 0) == 0 || line.rfind("kind ", 0) == 0) in_form = line.rfind("form " + form, 0) == 0;
        // Skipping starts at the exact line "  control <name>", with two spaces of indent.
        if (in_form && line == "  control " + control) skipping = true;
        if (!skipping) out += line + "\n";
        // This check comes after the line is kept or dropped, so the closing "  end" of the
        // control is dropped too. Skipping then ends at that first "  end".
        if (skipping && line == "  end") skipping = false;
    }
    return out;
}

// The canonical text without the whole sections of that exact name.
std::string remove_section(std::string text, const std::string& head) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool skipping = false;
    while (std::getline(in, line)) {
        // Only an exact match of the head starts skipping. Skipping ends at the first unindented
        // "end", so the indented "  end" lines of controls inside the section do not end it.
        if (line == head) skipping = true;
        if (!skipping) out += line + "\n";
        if (skipping && line == "end") skipping = false;
    }
    return out;
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced.
    const size_t at = text.find(from);
    // A missing "from" is a non-fatal failure that names it. The text comes back unchanged, and
    // the case then also fails on the lint result.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(Skinlint, TheStagedFolderMeetsEveryList) {
    const ToolRun r = lint(WR_STAGE_DIR);
    EXPECT_EQ(r.status, 0) << r.output;
    // The summary line must carry exactly these counts: 4 skins, 1 language file and no problems.
    EXPECT_NE(r.output.find("4 skins, 1 language files, 0 problems"), std::string::npos) << r.output;
}

TEST(Skinlint, ARequiredControlRemovedFailsAndIsNamed) {
    Stage s;
    s.edit_skin("Default.skin", [](std::string t) { return remove_control(t, "DialogMarks", "btnEdit"); });
    const ToolRun r = lint(s.path);
    // Exit status 1 means problems were found in the skins. A wrong list gives 2, as the last test
    // expects.
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* variant : {"DialogMarks has", "DialogMarksLow has", "DialogMarksPhone has"})
        EXPECT_NE(r.output.find(std::string(variant) + " no control btnEdit"), std::string::npos) << r.output;
}

// Damages of one file of the staged copy.
using Damage = std::function<void(Stage&)>;
Damage in_language(const std::string& from, const std::string& to) {
    // The outer lambda captures from and to by value because the Damage outlives this call. The
    // inner lambda may capture by reference because edit_text uses it only during the call.
    return [=](Stage& s) { s.edit_text("languages/English.lng", [&](std::string t) { return replace(t, from, to); }); };
}
Damage in_skin(const std::string& file, const std::function<std::string(std::string)>& change) {
    // change is copied into the returned Damage, so a temporary lambda passed in may be destroyed
    // afterwards.
    return [=](Stage& s) { s.edit_skin(file, change); };
}
Damage in_skin(const std::string& file, const std::string& from, const std::string& to) {
    // Text replacement in a skin goes through the skin's canonical text, as edit_skin does.
    return in_skin(file, [=](std::string t) { return replace(t, from, to); });
}
Damage without_section(const std::string& file, const std::string& head) {
    // The head must match a whole line exactly, for example "form DialogMarksPhone".
    return in_skin(file, [=](std::string t) { return remove_section(t, head); });
}

TEST(Skinlint, EachKindOfFaultIsFoundAndNamed) {
    struct Case {
        const char* what;
        Damage damage;
        const char* message;
    } cases[] = {
        {"a language key missing", in_language("mitExit Exit\n", ""),
         "languages/English.lng: no text for the key mitExit"},
        {"a Text of a skin missing from the language file", in_language("btnScan Search\n", ""),
         "no text for the key btnScan, a Text of the skins"},
        {"a key alone on its line", in_language("mitExit Exit", "mitExit\nExit"),
         "the key mitExit has no text on its line"},
        {"a key and its text run together", in_language("mitAbout About", "mitAbout=About"),
         "the key mitAbout=About holds an \"=\""},
        {"a logo that does not decode", [](Stage& s) { write(s.path / "about_logo_m.bmp", "BM not a picture"); },
         "the picture of Telka_LOGO_M: about_logo_m does not decode"},
        {"a splash picture larger than its screens",
         [](Stage& s) {
             // splash_1 is copied over splash_3. The expected message gives the copied picture as
             // 240x320 against screens of 176x220.
             fs::copy_file(s.path / "splash_1.bmp", s.path / "splash_3.bmp", fs::copy_options::overwrite_existing);
         },
         "splash_3.bmp is 240x320, larger than 176x220"},
        {"a key the program refuses",
         in_skin("Default.skin", "  control btnYes\n", "  control btnYes\n    Visible int 1\n"),
         ", control btnYes has the key Visible (int), which the program refuses"},
        {"no variant for the small Smartphone", without_section("Default.skin", "form DialogMarksPhone"),
         "no variant of form DialogMarks fits smartphone 176x220"},
        {"no gadget for the small slots of the small Smartphone",
         without_section("Gadgets.skin", "form GadgetWatchSmall"),
         "no variant of form GadgetWatch fits ToolDownLeft (88x92) on smartphone 176x220"},
        {"a scroll bar kind missing", without_section("dialog.skin", "kind ScrollV"),
         "names the kind ScrollV, which is missing"},
        {"a font of another face", in_skin("Gadgets.skin", "font \"9 0 0 0 DejaVu Sans\"", "font \"9 0 0 0 Tahoma\""),
         "font \"9 0 0 0 Tahoma\" is not of the face \"DejaVu Sans\""},
        {"the yes/no question showing the yes/no/cancel form",
         in_skin("Default.skin",
                 [](std::string t) {
                     // The capture runs from the MessageYesNoCancelLow header, lazily over its
                     // two-space-indented lines, to the first "  Size point 240" line. Only the "
                     // 185" after that line becomes " 187"; $1 puts the captured text back
                     // unchanged.
                     const std::regex low("(form MessageYesNoCancelLow\n(?:  .*\n)*?  Size point 240) 185");
                     return std::regex_replace(t, low, "$1 187");
                 }),
         "form MessageYesNo on pocketpc 240x240 shows MessageYesNoCancelLow"},
        {"a skin missing", [](Stage& s) { fs::remove(s.path / "skins" / "GadgetsBig.skin"); },
         "skins/GadgetsBig.skin: missing or invalid"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every failure in this pass with the case's "what".
        SCOPED_TRACE(c.what);
        // Each case gets its own fresh copy, so the damages never add up.
        Stage s;
        c.damage(s);
        const ToolRun r = lint(s.path);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// A list that is itself wrong is refused with exit status 2.
TEST(Skinlint, AWrongListIsRefusedWithItsLine) {
    wrtest::TempDir t;
    const fs::path list = fs::path(t.path) / "skin_requirements.txt";
    write(list, "skin Default.skin\nform F\n  control c\n    key K colour\n");
    const ToolRun r = run(std::string(WR_SKINLINT) + " " + WR_STAGE_DIR + " " + list.string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("skin_requirements.txt:4: expected in a control"), std::string::npos) << r.output;
}
