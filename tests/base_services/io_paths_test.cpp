// Paths and path macros.
#include <gtest/gtest.h>

#include "base/path.h"
#include "platform/sys/folders.h"
#include "test_util.h"

#include <sys/stat.h>

using namespace liba;

namespace {

class Paths : public ::testing::Test {
protected:
    void SetUp() override { dir.use_as_environment(); }
    wrtest::TempDir dir;
};

// Each case checks one rule. A macro counts only at the very start and only in lower case.
// Backslashes become forward slashes in every expanded result, plain paths included. %windows%
// expands to nothing, so "%windows%\\x" gives "/x". An empty input stays empty.
TEST_F(Paths, MacrosExpandOnlyAtTheStartAndOnlyInTheirOwnCase) {
    const std::wstring app = dir.wpath();
    struct Case {
        std::wstring in, out;
    } cases[] = {
        {L"%app_path%/skins\\Default.skin", app + L"/skins/Default.skin"},
        {L"%APP_PATH%/x", L"%APP_PATH%/x"},
        {L"a/%app_path%/x", L"a/%app_path%/x"},
        {L"plain\\path/x", L"plain/path/x"},
        {L"%windows%\\x", L"/x"},
        {L"%program_files%/Wayrune", L"/opt/Wayrune"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_path_macros(c.in), c.out) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(path_file_name(expand_path_macros(L"%app_full_name%")), path_file_name(module_file_name()));
    // %app_name% is the bare file name of the module, with no directory.
    EXPECT_EQ(expand_path_macros(L"%app_name%"), path_file_name(module_file_name()));
    EXPECT_EQ(path_directory(expand_path_macros(L"%app_full_name%")), app + L"/");
}

// The documents folder is read from user-dirs.dirs under XDG_CONFIG_HOME, with $HOME replaced, and
// the folder is made if it is missing. A XDG_DOCUMENTS_DIR variable in the environment takes the
// place of the file's entry.
TEST_F(Paths, DocumentsFolderComesFromXdgAndIsCreated) {
    setenv("XDG_CONFIG_HOME", dir.file("cfg").c_str(), 1);
    // With the variable unset, the entry in user-dirs.dirs is the one that is used.
    unsetenv("XDG_DOCUMENTS_DIR");
    mkdir(dir.file("cfg").c_str(), 0700);
    const std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    // $HOME in the file then resolves into the temporary directory, giving <dir>/Dokumente.
    setenv("HOME", dir.path.c_str(), 1);
    wrtest::write_file(dir.file("cfg/user-dirs.dirs"), "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(expand_path_macros(L"%my_documents%/marks.kmz"), dir.wfile("Dokumente/marks.kmz"));
    struct stat st;
    // stat succeeds only because expanding the macro created the folder.
    EXPECT_EQ(stat(dir.file("Dokumente").c_str(), &st), 0);
    // The file still names Dokumente, so this result shows the environment variable takes
    // precedence.
    setenv("XDG_DOCUMENTS_DIR", dir.file("docs").c_str(), 1);
    EXPECT_EQ(expand_path_macros(L"%my_documents%"), dir.wfile("docs"));
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", old_home.c_str(), 1);
}

// A dot in a directory name is not an extension. path_extension_dot gives -1 when a backslash
// follows the last dot, so backslash counts as a separator. path_directory keeps the trailing
// separator as written. path_join turns a trailing backslash into "/" and adds nothing after "" or
// "/". path_drop_trailing_slash removes only one slash and keeps a bare root.
TEST(PathText, SplittingJoiningAndExtensions) {
    EXPECT_EQ(path_extension(L"/a.b/noext"), L"");
    EXPECT_EQ(path_extension(L"track.0"), L"0");
    EXPECT_EQ(path_extension_dot(L"a.b\\c"), -1);
    EXPECT_EQ(path_without_extension(L"x/Night.skin"), L"x/Night");
    EXPECT_EQ(path_base_name(L"x\\Night.skin"), L"Night");
    EXPECT_EQ(path_directory(L"name"), L"");
    EXPECT_EQ(path_file_name(L"name"), L"name");
    EXPECT_EQ(path_directory(L"a/b\\c"), L"a/b\\");
    EXPECT_EQ(path_parent(L"/a/skins/"), L"/a/");
    EXPECT_EQ(path_join(L"dir/", L"x"), L"dir/x");
    EXPECT_EQ(path_join(L"dir\\", L"x"), L"dir/x");
    EXPECT_EQ(path_join(L"", L"x"), L"x");
    EXPECT_EQ(path_join(L"/", L"x"), L"/x");
    EXPECT_EQ(path_drop_trailing_slash(L"/"), L"/");
    EXPECT_EQ(path_drop_trailing_slash(L""), L"");
    EXPECT_EQ(path_drop_trailing_slash(L"a//"), L"a/");
    EXPECT_EQ(path_to_forward_slashes(L"a\\b\\c"), L"a/b/c");
    EXPECT_EQ(to_lower_copy(L"ÄBC-Straße"), L"äbc-straße");
}

// The last component, taken as the file, is dropped. The first element keeps its leading
// separators: "/" for a rooted path, "//" for a server path, "a/" for a relative one. A name with
// no separator gives an empty list.
TEST(PathText, SplitFollowsTheFirstSeparatorRule) {
    using V = std::vector<std::wstring>;
    EXPECT_EQ(path_split(L"/a/b/file"), (V{L"/", L"a", L"b"}));
    EXPECT_EQ(path_split(L"//srv/share/f"), (V{L"//", L"srv", L"share"}));
    EXPECT_EQ(path_split(L"a/b/f"), (V{L"a/", L"b"}));
    EXPECT_EQ(path_split(L"file"), V{});
}

// Both sides are macro-expanded, lower-cased and compared with either slash and no trailing
// separator. A different extension still makes the paths unequal.
TEST_F(Paths, EqualComparesExpandedLowerCasedWithoutTrailingSeparator) {
    EXPECT_TRUE(path_equal(L"%app_path%/Skins/", dir.wpath() + L"\\skins"));
    EXPECT_TRUE(path_equal(L"Skin/Main.BMP", L"skin\\main.bmp"));
    EXPECT_FALSE(path_equal(L"skin/main.bmp", L"skin/main.png"));
}

// Example: base "/Home/My Documents/marks.kmz" loses its file name. It shares "/home/" with the
// target when case is ignored, so one "../" is needed. Paths on different drive letters give "".
TEST(PathText, RelativeKeepsTheTargetsCase) {
    struct Case {
        std::wstring base, target, out;
    } cases[] = {
        {L"/a/skins/", L"/a/skins/Night/Night.skin", L"Night/Night.skin"},
        {L"/a/skins/", L"/a/skins/Default.skin", L"Default.skin"},
        {L"/Home/My Documents/marks.kmz", L"/home/Storage Card/Maps/City.qzr", L"../Storage Card/Maps/City.qzr"},
        {L"C:/x/f", L"D:/y/g", L""},
        {L"/A/skins/", L"/a/SKINS/n/x.skin", L"n/x.skin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_relative(c.base, c.target), c.out) << std::string(c.target.begin(), c.target.end());
}

TEST_F(Paths, OpenUrlStartsTheBrowserWithTheAddressAsOneArgument) {
    // A stand-in xdg-open that records its arguments.
    std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0700);
    std::string rec = dir.file("argv.txt");
    wrtest::write_file(bin + "/xdg-open",
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + rec + "'; done\n");
    chmod((bin + "/xdg-open").c_str(), 0700);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The recording script goes first in PATH, so it runs in place of any system xdg-open.
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);

    // These three are refused: file: addresses, javascript: addresses, and any address holding a
    // control character such as a newline.
    EXPECT_FALSE(open_url(L"file:///etc/passwd"));
    EXPECT_FALSE(open_url(L"javascript:alert(1)"));
    EXPECT_FALSE(open_url(L"http://x\n-y"));
    const std::wstring url = L"https://example.org/a?b=1;touch${IFS}/tmp/pwned&c=$(id)";
    ASSERT_TRUE(open_url(url));
    std::string got;
    // The browser starts without being waited for, so the record is polled for up to 200 × 10 ms =
    // 2 s.
    for (int i = 0; i < 200 && got.empty(); ++i) {
        usleep(10000);
        got = wrtest::read_file(rec);
    }
    setenv("PATH", old_path.c_str(), 1);
    // The script writes one line per argument. A single line therefore shows the address arrived
    // as one argument, with ";", "${IFS}" and "$(id)" left unexpanded.
    EXPECT_EQ(got, "https://example.org/a?b=1;touch${IFS}/tmp/pwned&c=$(id)\n");
}

}  // namespace
