#pragma once
// Walking a text held in memory line by line, without a stream.
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Reads the line of `text` starting at `at` into `line` (without its '\n')
// and moves `at` past it. False at the end of the text. Lines come out as
// std::getline gives them: a last line without '\n' still counts, and a text
// ending in '\n' has no empty line after it.
inline bool next_line(std::string_view text, std::size_t& at, std::string& line) {
    if (at >= text.size()) return false;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text, at, end - at);
    at = end + 1;
    return true;
}

}  // namespace util
