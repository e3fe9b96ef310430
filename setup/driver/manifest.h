#pragma once
// What an installation added to its folder, kept in that folder so that the
// removal takes away exactly that: one line per entry, "d PATH" for a folder
// it made and "f PATH" for a file it wrote, PATH relative to the install
// folder, "/"-separated, UTF-8. The file is read back as outside input: a
// path that would leave the folder is refused.
#include <string>
#include <vector>

namespace setup {

inline constexpr char kManifestName[] = "wayrune-setup.list";

struct Manifest {
    std::vector<std::string> folders;  // parents before children
    std::vector<std::string> files;
};

// Adds entry to list unless the list holds it already (an entry is listed once).
void add_unique(std::vector<std::string>& list, const std::string& entry);

// Whether a relative path stays inside its folder: not empty, not absolute, no
// empty, "." or ".." part, no control character.
bool stays_inside(const std::string& relative);

// Reads folder/kManifestName. False with a reason when it is missing,
// unreadable, too large or holds a line that is not an entry inside the folder.
bool read_manifest(const std::string& folder, Manifest& out, std::string* error);
// Writes it safely (a temporary file renamed over the old one).
bool write_manifest(const std::string& folder, const Manifest& manifest, std::string* error);

}  // namespace setup
