/*
 * Maps registry-style key paths onto the text-file store of platform/sys/registry.h. reg_split_key
 * finds which root name starts a path, and store_key rebuilds the store's key from that root's
 * name and the sub-key, then narrows it with narrow_string. Each read, write and list call goes
 * through store_key first and returns false or an empty list when the root is unknown or a text
 * cannot be narrowed. Values travel as a plat::RegValue tagged string or dword.
 */
#include "base/registry.h"

#include "base/text.h"
#include "platform/sys/registry.h"

namespace liba {

namespace {

struct Root {
    const wchar_t* name;
    RegRoot root;
};

const Root roots[] = {
    {L"HKEY_CLASSES_ROOT", RegRoot::classes_root},
    {L"HKEY_LOCAL_MACHINE", RegRoot::local_machine},
    {L"HKEY_USERS", RegRoot::users},
    {L"HKEY_CURRENT_USER", RegRoot::current_user},
};

// The store's key text for a key path: the root name, then the sub-key.
bool store_key(const std::wstring& path, std::string& out) {
    RegRoot root = RegRoot::none;
    std::wstring sub = reg_split_key(path, root);
    if (root == RegRoot::none) return false;
    std::wstring name;
    for (const Root& r : roots)
        if (r.root == root) name = r.name;
    std::wstring key = sub.empty() ? name : name + L"\\" + sub;
    return narrow_string(key, out);
}

}  // namespace

std::wstring program_key(const std::wstring& sub) {
    return sub.empty() ? std::wstring(kProgramKey) : std::wstring(kProgramKey) + L"\\" + sub;
}

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::wstring reg_split_key(const std::wstring& path, RegRoot& root) {
    root = RegRoot::none;
    for (const Root& r : roots) {
        std::wstring name = r.name;
        if (!starts_with(path, name)) continue;
        // The root name must end at a separator or at the end of the text.
        if (path.size() > name.size() && path[name.size()] != L'\\' && path[name.size()] != L'/') continue;
        root = r.root;
        // A path that is a root followed by only its separator, such as "HKEY_USERS\", gives an
        // empty sub-key.
        return path.size() > name.size() ? path.substr(name.size() + 1) : std::wstring();
    }
    return std::wstring();
}

bool reg_write_string(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    std::string k, n;
    plat::RegValue v;
    v.type = plat::RegType::string;
    // All three texts must narrow before anything is written, so a failed conversion leaves the
    // store untouched.
    if (!store_key(key, k) || !narrow_string(name, n) || !narrow_string(text, v.text)) return false;
    return plat::reg_store_write(k, n, v);
}

bool reg_read_string(const std::wstring& key, const std::wstring& name, std::wstring& out) {
    std::string k, n;
    if (!store_key(key, k) || !narrow_string(name, n)) return false;
    plat::RegValue v;
    if (!plat::reg_store_read(k, n, v) || v.type != plat::RegType::string) return false;
    std::wstring text = to_wide(v.text);
    // A REG_SZ ends at its first terminator.
    size_t zero = text.find(L'\0');
    // Text after the first zero character is dropped, so an embedded terminator cuts the value
    // short.
    if (zero != std::wstring::npos) text.resize(zero);
    out = text;
    return true;
}

bool reg_write_dword(const std::wstring& key, const std::wstring& name, uint32_t value) {
    std::string k, n;
    if (!store_key(key, k) || !narrow_string(name, n)) return false;
    plat::RegValue v;
    v.type = plat::RegType::dword;
    v.dword = value;
    return plat::reg_store_write(k, n, v);
}

bool reg_read_dword(const std::wstring& key, const std::wstring& name, uint32_t& value) {
    std::string k, n;
    if (!store_key(key, k) || !narrow_string(name, n)) return false;
    plat::RegValue v;
    // When the store has no dword under that name, value keeps the caller's default.
    if (plat::reg_store_read(k, n, v) && v.type == plat::RegType::dword) value = v.dword;
    return true;
}

std::vector<std::wstring> reg_list_subkeys(const std::wstring& key) {
    std::vector<std::wstring> out;
    std::string k;
    if (!store_key(key, k)) return out;
    for (const std::string& s : plat::reg_store_subkeys(k)) out.push_back(to_wide(s));
    return out;
}

}  // namespace liba
