/*
 * Expands a skin source line by line before it is parsed. An include line recurses into
 * expand_file with a path relative to the including file. Lines between define and enddef are
 * collected into a named group in the shared State, and a use line replays a group through
 * expand_use. Every other line goes through append_line, which stores the text and, at the same
 * index, where the line came from, so locate can map a parser's "line N" back to it. Groups live
 * in State across includes, so a group defined in an included file stays usable after that include
 * returns.
 */
#include "preprocess.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace skinc {

namespace {

namespace fs = std::filesystem;

// Depth is 0 for the top file and an include is refused at depth 8 or more, so includes nest at
// most 8 levels below the top file.
constexpr int kMaxIncludeDepth = 8;
// A use in a file starts at depth 1 and each nested use adds one; a depth above 16 is refused, so
// 16 levels of use are allowed.
constexpr int kMaxUseDepth = 16;
// What the expansion may grow to: groups that use groups multiply, so a few
// lines can ask for billions.
constexpr std::size_t kMaxExpandedBytes = std::size_t{64} << 20;
// Checked against the number of origin entries, which is one per expanded line.
constexpr std::size_t kMaxExpandedLines = 200000;
// The largest source file read (an include).
constexpr std::uintmax_t kMaxSourceFile = std::uintmax_t{16} << 20;

// A group line kept verbatim with the place it was written, so an expanded use reports the
// define's line, not the use's.
struct Line {
    std::string text;
    std::string origin;
};

// open_group is non-empty exactly while lines are being collected; open_origin is kept only to
// name the define that never got its enddef.
struct State {
    std::map<std::string, std::vector<Line>> groups;
    std::string open_group;  // non-empty while a define is open
    std::vector<Line> open_lines;
    std::string open_origin;
};

// The first word of a line and the rest (a quoted word loses its quotes).
void words(const std::string& line, std::string& first, std::string& rest) {
    // `in >> first` skips leading blanks. Only rest is unquoted, so a first word written in quotes
    // keeps them and never matches a keyword. For `  use "a b"  ` first is use and rest is a b.
    std::istringstream in(line);
    first.clear();
    rest.clear();
    in >> first;
    std::getline(in, rest);
    // A rest that is all blanks becomes empty, which the include and define checks treat as a
    // missing name.
    const size_t a = rest.find_first_not_of(" \t\r");
    rest = a == std::string::npos ? std::string() : rest.substr(a);
    const size_t b = rest.find_last_not_of(" \t\r");
    if (b != std::string::npos) rest.resize(b + 1);
    // The quotes go only when both ends are quotes, so a rest that is a single quote mark stays as
    // it is.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
}

// Appends one expanded line; false (with the error) once the expansion
// passes its bounds.
bool append_line(Expanded& out, const std::string& text, const std::string& origin, std::string& error) {
    // The check comes before the append, and the 1 counts the newline. Using >= on the line count
    // lets at most 200000 lines in.
    if (out.text.size() + text.size() + 1 > kMaxExpandedBytes || out.origin.size() >= kMaxExpandedLines) {
        // Shifting by 20 turns the byte bound into MiB, here 64.
        error = origin + ": the expanded source passes " + std::to_string(kMaxExpandedBytes >> 20) + " MiB or " +
                std::to_string(kMaxExpandedLines) + " lines (groups used too often within each other?)";
        return false;
    }
    out.text += text;
    out.text += '\n';
    // Index n-1 holds the origin of expanded line n, which is the form locate reads.
    out.origin.push_back(origin);
    return true;
}

// The group is looked up before the depth is tested, so a use of an undefined name fails at any
// depth.
bool expand_use(State& st, const std::string& name, const std::string& origin, int depth, Expanded& out,
                std::string& error) {
    auto it = st.groups.find(name);
    if (it == st.groups.end()) {
        error = origin + ": no group named '" + name + "' is defined before this use";
        return false;
    }
    if (depth > kMaxUseDepth) {
        error = origin + ": groups used more than " + std::to_string(kMaxUseDepth) + " deep (a group using itself?)";
        return false;
    }
    // Group lines are expanded only when used, so a group may use a group defined after it, as
    // long as that one exists by the time the outer use runs. A group that uses itself recurses
    // until the depth bound fails.
    for (const Line& l : it->second) {
        std::string first, rest;
        words(l.text, first, rest);
        if (first == "use") {
            if (!expand_use(st, rest, l.origin, depth + 1, out, error)) return false;
            continue;
        }
        if (!append_line(out, l.text, l.origin, error)) return false;
    }
    return true;
}

// The same State carries across files, so an include sees and adds groups of its parent.
bool expand_file(State& st, const fs::path& path, int depth, Expanded& out, std::string& error) {
    std::error_code ec;
    // `file_size` with an error code returns the largest uintmax_t on failure, which also fails
    // the size bound. A missing path fails is_regular_file first.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxSourceFile || ec) {
        error = path.string() + ": not a source file of at most " + std::to_string(kMaxSourceFile >> 20) + " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path.string() + ": cannot read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Lines of the top file keep the parser's own "line N" form.
        const std::string origin =
            (depth == 0 ? std::string() : path.string() + " ") + "line " + std::to_string(number);
        std::string first, rest;
        words(line, first, rest);
        // Inside an open group every line except enddef is kept raw, including use lines and blank
        // lines. A define or an include there is an error.
        if (!st.open_group.empty()) {
            if (first == "enddef") {
                // The group gets its entry only here, at enddef.
                st.groups[st.open_group] = st.open_lines;
                st.open_group.clear();
                st.open_lines.clear();
            } else if (first == "define" || first == "include") {
                error = origin + ": '" + first + "' inside the group '" + st.open_group + "'";
                return false;
            } else {
                st.open_lines.push_back(Line{line, origin});
            }
            continue;
        }
        if (first == "include") {
            if (rest.empty()) {
                error = origin + ": include needs a file name";
                return false;
            }
            if (depth >= kMaxIncludeDepth) {
                error = origin + ": includes nest more than " + std::to_string(kMaxIncludeDepth) + " deep";
                return false;
            }
            // The name is resolved against the directory of the including file. An include cycle
            // ends with the depth error.
            if (!expand_file(st, path.parent_path() / rest, depth + 1, out, error)) return false;
        } else if (first == "define") {
            // Quotes are already stripped, so a quoted name with a blank in it is also refused.
            if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) {
                error = origin + ": define needs one group name";
                return false;
            }
            // A group name may be defined only once across the whole expansion, including every
            // included file.
            if (st.groups.count(rest)) {
                error = origin + ": the group '" + rest + "' is defined twice";
                return false;
            }
            st.open_group = rest;
            st.open_origin = origin;
        } else if (first == "enddef") {
            error = origin + ": enddef without define";
            return false;
        } else if (first == "use") {
            // Starts the use depth at 1 for a use written directly in a file.
            if (!expand_use(st, rest, origin, 1, out, error)) return false;
        } else if (!append_line(out, line, origin, error)) {
            return false;
        }
    }
    // Only the top file checks for an open group at its end. A define left open at the end of an
    // included file therefore goes on collecting lines of the including file.
    if (depth == 0 && !st.open_group.empty()) {
        error = st.open_origin + ": the group '" + st.open_group + "' has no enddef";
        return false;
    }
    return true;
}

}  // namespace

// `out` is reset and a fresh State is used, so nothing carries over between calls.
bool preprocess(const std::string& path, Expanded& out, std::string& error) {
    State st;
    out = Expanded();
    return expand_file(st, fs::path(path), 0, out, error);
}

std::string locate(const Expanded& e, const std::string& message) {
    if (message.rfind("line ", 0) != 0) return message;
    size_t end = 5;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end == 5 || end + 1 >= message.size() || message[end] != ':') return message;
    const unsigned long n = std::stoul(message.substr(5, end - 5));
    // A line number outside the expanded lines leaves the message as it was.
    if (n == 0 || n > e.origin.size()) return message;
    return e.origin[n - 1] + message.substr(end);  // "[FILE ]line L: ..."
}

}  // namespace skinc
