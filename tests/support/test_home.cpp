// Every test process has a home of its own in the build tree, so that what
// the program keeps in the user's folders (the system text engine's font
// choices, fontconfig's cache, the map plug-in's log, the documents folder a
// file dialog opens, the registry store) never lands in the user's own. It is
// set before any other test file's static objects run, so a test file that
// wants a folder of its own per process still sets it afterwards; tests that
// need one set it themselves (TempDir::use_as_environment).
#include <stdlib.h>

#include <string>

namespace {

struct TestHome {
    TestHome() {
        const std::string home = WR_TEST_HOME_DIR;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
};

__attribute__((init_priority(101))) TestHome test_home;

}  // namespace
