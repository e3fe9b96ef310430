#include "skinner/skinfile/skin_archive.h"

#include "util/stored_zip.h"
#include "util/utf.h"
#include "util/whole_file.h"

namespace skinner {

namespace {

// Entry names are UTF-8; names are compared in UTF-8 with ASCII letters folded.
std::string lower_narrow(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

SkinArchive::SkinArchive(const std::wstring& path) {
    if (util::read_whole_file(util::utf8_from_wide(path), bytes_))
        walk();
    else
        bytes_.clear();
}

SkinArchive SkinArchive::from_bytes(std::string bytes) {
    SkinArchive a;
    a.bytes_ = std::move(bytes);
    a.walk();
    return a;
}

void SkinArchive::walk() {
    util::MemorySource source(bytes_);
    entries_ = util::list_stored_entries(source);
    // Pictures are looked up by name many times while a skin loads: each
    // folded name maps to the first entry that carries it.
    by_name_.clear();
    by_name_.reserve(entries_.size());
    for (int i = 0; i < count(); ++i) by_name_.emplace(lower_narrow(entries_[i].name), i);
}

int SkinArchive::find_by_extension(const std::wstring& ext) const {
    std::string want = lower_narrow(util::utf8_from_wide(ext));
    for (int i = 0; i < count(); ++i) {
        const std::string& name = entries_[i].name;
        std::size_t slash = name.find_last_of("/\\");
        std::size_t dot = name.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) continue;
        if (lower_narrow(name.substr(dot + 1)) == want) return i;
    }
    return -1;
}

int SkinArchive::find(const std::wstring& name) const {
    const auto found = by_name_.find(lower_narrow(util::utf8_from_wide(name)));
    return found == by_name_.end() ? -1 : found->second;
}

bool SkinArchive::read(int index, std::string& out) const {
    out.clear();
    if (index < 0 || index >= count()) return false;
    const util::StoredEntry& e = entries_[index];
    out.assign(bytes_, static_cast<std::size_t>(e.data_offset), e.size);
    return true;
}

}  // namespace skinner
