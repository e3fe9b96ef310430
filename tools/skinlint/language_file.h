#pragma once
// A language file read as the program reads it (UTF-16LE with its byte-order
// mark, or 8-bit text), entry by entry, with the places where the format
// lets a mistake through: a key alone on its line (the next line becomes its
// text) and a key given twice (the later text wins).
#include <map>
#include <string>
#include <vector>

namespace skinlint {

struct LanguageFile {
    std::map<std::string, std::string> texts;  // key -> text, UTF-8
    std::vector<std::string> problems;
};

// Reads the file at path; a file that cannot be read is one problem.
LanguageFile read_language_file(const std::string& path);

}  // namespace skinlint
