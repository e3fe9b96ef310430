/*
 * Reads and writes the install list described in manifest.h. read_manifest parses the text line by
 * line into a local Manifest, checks each path with stays_inside, and assigns to out only when
 * every line passed. write_manifest emits the folders before the files and hands the whole text to
 * replace_file.
 */
#include "setup/driver/manifest.h"

#include <cstring>

#include "util/replace_file.h"
#include "util/whole_file.h"

namespace setup {
namespace {

// 4 MiB; a larger list fails to read.
constexpr std::size_t kMaxManifest = 4u << 20;

}  // namespace

// This is a linear scan, so adding n entries costs O(n²) comparisons.
void add_unique(std::vector<std::string>& list, const std::string& entry) {
    for (const std::string& e : list)
        if (e == entry) return;
    list.push_back(entry);
}

bool stays_inside(const std::string& relative) {
    if (relative.empty() || relative[0] == '/') return false;
    for (unsigned char c : relative)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find('/', start);
        const std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Splitting on '/' yields an empty part for "a//b" and for a trailing "a/", and both are
        // refused; "..foo" is an ordinary name and passes.
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool read_manifest(const std::string& folder, Manifest& out, std::string* error) {
    const std::string path = folder + "/" + kManifestName;
    std::string text;
    int err = 0;
    if (!util::read_whole_file(path, text, kMaxManifest, &err)) {
        if (error) *error = "can't read " + path + ": " + std::strerror(err);
        return false;
    }
    Manifest m;
    std::size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (line.empty()) continue;
        // A valid line needs at least three characters: the kind letter, a space and one path
        // character, as in "f x". Empty lines are still counted in line_number.
        const std::string entry = line.size() > 2 ? line.substr(2) : std::string();
        const bool ok = line.size() > 2 && (line[0] == 'd' || line[0] == 'f') && line[1] == ' ' && stays_inside(entry);
        if (!ok) {
            if (error) *error = path + " line " + std::to_string(line_number) + " is not an entry inside the folder";
            return false;
        }
        // A duplicate line is dropped, so the removal visits each path only once.
        add_unique(line[0] == 'd' ? m.folders : m.files, entry);
    }
    out = std::move(m);
    return true;
}

bool write_manifest(const std::string& folder, const Manifest& manifest, std::string* error) {
    std::string text;
    // Folders are written in the order held, which keeps parents before children as make_parents
    // recorded them.
    for (const std::string& d : manifest.folders) text += "d " + d + "\n";
    for (const std::string& f : manifest.files) text += "f " + f + "\n";
    const std::string path = folder + "/" + kManifestName;
    int err = 0;
    if (util::replace_file(path, text, 0644, &err)) return true;
    if (error) *error = "can't write " + path + ": " + std::strerror(err);
    return false;
}

}  // namespace setup
