// Registry access over the text-file store.
#include <gtest/gtest.h>

#include "base/registry.h"
#include "platform/sys/registry.h"
#include "test_util.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace liba;

namespace {

const std::wstring kTelka = L"HKEY_CURRENT_USER\\Software\\Telka";

// The fixture gives each test a store of its own. store() returns the raw text of registry.reg in
// the temporary directory.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { dir.use_as_environment(); }
    std::string store() const { return wrtest::read_file(dir.file("registry.reg")); }
    wrtest::TempDir dir;
};

// Root names match only in their exact upper case. A bare root leaves an empty remainder. A
// lower-case or unknown root gives RegRoot::none and "".
TEST_F(Registry, SplitKeyNamesTheRoot) {
    RegRoot root;
    EXPECT_EQ(reg_split_key(L"HKEY_LOCAL_MACHINE\\Drivers\\Active", root), L"Drivers\\Active");
    EXPECT_EQ(root, RegRoot::local_machine);
    EXPECT_EQ(reg_split_key(L"HKEY_CURRENT_USER", root), L"");
    EXPECT_EQ(root, RegRoot::current_user);
    EXPECT_EQ(reg_split_key(L"hkey_current_user\\x", root), L"");
    EXPECT_EQ(root, RegRoot::none);
    EXPECT_EQ(reg_split_key(L"HKEY_CURRENT_CONFIG\\x", root), L"");
    EXPECT_EQ(root, RegRoot::none);
}

// The value's quotes and backslashes, an empty string, non-ASCII text, a name holding a newline
// and a value holding CRLF all read back unchanged.
TEST_F(Registry, RoundTripsStringsAndDwords) {
    EXPECT_TRUE(reg_write_dword(kTelka, L"Log", 1));
    EXPECT_TRUE(reg_write_string(kTelka + L"\\GPS", L"port", L"/dev/serial/by-id/usb-\"GPS\"\\x"));
    EXPECT_TRUE(reg_write_dword(kTelka + L"\\GPS", L"baudrate", 4800));
    EXPECT_TRUE(reg_write_string(kTelka, L"empty", L""));
    EXPECT_TRUE(reg_write_string(kTelka, L"umlaut", L"Straße ✓"));
    uint32_t v = 0;
    // Value names match in any case.
    EXPECT_TRUE(reg_read_dword(kTelka, L"log", v));  // names are case-insensitive
    EXPECT_EQ(v, 1u);
    std::wstring s;
    // Key paths are matched regardless of case ("telka") and also accept "/" as a separator.
    EXPECT_TRUE(reg_read_string(L"HKEY_CURRENT_USER/Software/telka/GPS", L"port", s));
    EXPECT_EQ(s, L"/dev/serial/by-id/usb-\"GPS\"\\x");
    s = L"x";
    // s is set to "x" first, so reading back "" proves an empty value overwrites the output.
    EXPECT_TRUE(reg_read_string(kTelka, L"empty", s));
    EXPECT_EQ(s, L"");
    EXPECT_TRUE(reg_read_string(kTelka, L"umlaut", s));
    EXPECT_EQ(s, L"Straße ✓");
    EXPECT_TRUE(reg_write_string(kTelka, L"two\nlines", L"a\r\nb"));
    EXPECT_TRUE(reg_read_string(kTelka, L"two\nlines", s));
    EXPECT_EQ(s, L"a\r\nb");
    // A key holding "]" and a newline cannot be written as a section header, so the write is
    // refused.
    EXPECT_FALSE(reg_write_dword(kTelka + L"\\bad]\nkey", L"x", 1));
    // A dword is stored as eight hex digits: 4800 = 0x12c0 gives "000012c0".
    EXPECT_NE(store().find("\"baudrate\"=dword:000012c0"), std::string::npos);
    EXPECT_NE(store().find("[HKEY_CURRENT_USER\\Software\\Telka\\GPS]"), std::string::npos);
}

// The store is written by hand with a string, a dword and a hex value under the same key.
TEST_F(Registry, WrongTypeOrMissingReadsAsMissingAndCreatesNothing) {
    wrtest::write_file(dir.file("registry.reg"),
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Telka]\r\n"
                       "\"Log\"=\"1\"\r\n"
                       "\"Flicker\"=dword:00000001\r\n"
                       "\"blob\"=hex:01,02\r\n");
    uint32_t v = 7;
    // A dword read of a string value returns true and leaves v at 7, as if the value were absent.
    // A string read of a dword or hex value instead returns false.
    EXPECT_TRUE(reg_read_dword(kTelka, L"Log", v));
    EXPECT_EQ(v, 7u);
    std::wstring s = L"keep";
    EXPECT_FALSE(reg_read_string(kTelka, L"Flicker", s));
    EXPECT_FALSE(reg_read_string(kTelka, L"blob", s));
    EXPECT_EQ(s, L"keep");
    // A missing key reads as true with nothing changed, while an unknown root fails. Neither read
    // adds "Nope" to the file.
    EXPECT_TRUE(reg_read_dword(kTelka + L"\\Nope", L"x", v));  // a missing key reads like an empty one
    EXPECT_FALSE(reg_read_dword(L"HKEY_NOWHERE\\x", L"x", v));
    EXPECT_TRUE(reg_list_subkeys(kTelka).empty());
    EXPECT_EQ(store().find("Nope"), std::string::npos);
    // Lines of other types survive a rewrite.
    EXPECT_TRUE(reg_write_dword(kTelka, L"Flicker", 0));
    EXPECT_NE(store().find("\"blob\"=hex:01,02"), std::string::npos);
    EXPECT_TRUE(reg_read_dword(kTelka, L"Flicker", v));
    EXPECT_EQ(v, 0u);
}

// Only direct children are listed, in the order their sections first appear. "01\\Deep" comes
// before "01", yet "01" is listed once after "05", and "Deep" is not listed.
TEST_F(Registry, ListsDirectSubkeysInFileOrder) {
    wrtest::write_file(dir.file("registry.reg"),
                       "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\05]\n\"Name\"=\"COM5:\"\n"
                       "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\01\\Deep]\n"
                       "[HKEY_LOCAL_MACHINE\\Drivers\\Active\\01]\n\"Name\"=\"COM1:\"\n");
    std::vector<std::wstring> want = {L"05", L"01"};
    EXPECT_EQ(reg_list_subkeys(L"HKEY_LOCAL_MACHINE\\Drivers\\Active"), want);
    EXPECT_TRUE(reg_list_subkeys(L"HKEY_LOCAL_MACHINE\\Drivers\\Active\\05").empty());
    std::wstring name;
    EXPECT_TRUE(reg_read_string(L"HKEY_LOCAL_MACHINE\\Drivers\\Active\\01", L"Name", name));
    EXPECT_EQ(name, L"COM1:");
}

TEST_F(Registry, SeesAChangeMadeByAnotherWriterAtTheNextRead) {
    uint32_t v = 0;
    reg_write_dword(kTelka, L"Log", 0);
    EXPECT_TRUE(reg_read_dword(kTelka, L"Log", v));
    EXPECT_EQ(v, 0u);
    // Rewritten by hand (another process): same size, new inode.
    std::string text = store();
    size_t at = text.find("dword:00000000");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "dword:00000000", so exactly that value text is replaced.
    text.replace(at, 14, "dword:00000001");
    wrtest::write_file(dir.file("other.reg"), text);
    ASSERT_EQ(rename(dir.file("other.reg").c_str(), dir.file("registry.reg").c_str()), 0);
    EXPECT_TRUE(reg_read_dword(kTelka, L"Log", v));
    EXPECT_EQ(v, 1u);
}

TEST_F(Registry, TwoWriterProcessesLoseNothing) {
    const int kPerProcess = 40;
    pid_t kids[2];
    for (int k = 0; k < 2; ++k) {
        // Each child writes 40 names of its own under Stress and reads Log after every write.
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            bool ok = true;
            for (int i = 0; i < kPerProcess; ++i) {
                std::wstring name = L"p" + std::to_wstring(k) + L"_" + std::to_wstring(i);
                // The call comes before "&& ok", so every write still happens after an earlier
                // failure.
                ok = reg_write_dword(kTelka + L"\\Stress", name, static_cast<uint32_t>(i)) && ok;
                // Every read in between sees a whole file.
                uint32_t dummy = 0;
                ok = reg_read_dword(kTelka, L"Log", dummy) && ok;
            }
            // _exit ends the child without running atexit handlers or static destructors inherited
            // from the test process. Status 0 means every call returned true.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(kid, &status, 0), kid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kPerProcess; ++i) {
            // v starts at 9999, so a lost value fails the comparison instead of passing by chance.
            uint32_t v = 9999;
            std::wstring name = L"p" + std::to_wstring(k) + L"_" + std::to_wstring(i);
            reg_read_dword(kTelka + L"\\Stress", name, v);
            EXPECT_EQ(v, static_cast<uint32_t>(i)) << k << " " << i;
        }
}

}  // namespace
