#pragma once
// Registry access: single values and sub-key lists, each call naming the whole
// key as one text such as "HKEY_CURRENT_USER\Software\Telka\GPS" ("/" is
// accepted as a separator). The root names HKEY_CLASSES_ROOT,
// HKEY_LOCAL_MACHINE, HKEY_USERS and HKEY_CURRENT_USER are case-sensitive; a
// path with another root fails without touching the store. The values live in
// the text-file store of platform/sys/registry.h.
//
// Reading never creates anything: a missing key reads like a key without the
// value. A value of another type than the one asked for counts as missing.
#include <cstdint>
#include <string>
#include <vector>

namespace liba {

enum class RegRoot { none, classes_root, local_machine, users, current_user };

// The program's own key: every setting it keeps in the registry lives under it.
inline constexpr const wchar_t* kProgramKey = L"HKEY_CURRENT_USER\\Software\\Telka";
// The key of the GPS receiver's port settings, below the program's key.
inline constexpr const wchar_t* kGpsSubKey = L"GPS";
// kProgramKey followed by "\" and sub (kProgramKey alone for an empty sub).
std::wstring program_key(const std::wstring& sub = std::wstring());

// The sub-key after the root name and its separator (empty for a root alone);
// root is none, and the result empty, when no root name matches.
std::wstring reg_split_key(const std::wstring& path, RegRoot& root);

// Stores a REG_SZ text. True when stored.
bool reg_write_string(const std::wstring& key, const std::wstring& name, const std::wstring& text);
// True when a text was read; out unchanged otherwise.
bool reg_read_string(const std::wstring& key, const std::wstring& name, std::wstring& out);
// Stores a REG_DWORD. True when stored.
bool reg_write_dword(const std::wstring& key, const std::wstring& name, uint32_t value);
// Reads a REG_DWORD into value when there is one (value unchanged otherwise).
// True whenever the key path names a root, whether or not the value was there:
// callers set their default first.
bool reg_read_dword(const std::wstring& key, const std::wstring& name, uint32_t& value);
// The names of the key's direct sub-keys; empty for a missing key.
std::vector<std::wstring> reg_list_subkeys(const std::wstring& key);

bool starts_with(const std::wstring& text, const std::wstring& prefix);

}  // namespace liba
