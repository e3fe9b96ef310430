#pragma once
// The shared parts of several skin sources: "include" of another source file
// and named groups of lines ("define NAME" ... "enddef", inserted by
// "use NAME"). They are expanded before the text is parsed, so the skin text
// form itself stays as the reader knows it.
//
//   include "styles.sksi"   the file's lines, path relative to the including file
//   define NAME             starts a group; its lines up to "enddef" are kept
//   enddef
//   use NAME                the group's lines in place of this line
//
// A line whose first word is one of these four is a preprocessor line (a key
// named so must be written in quotes). Groups may use other groups; includes
// nest up to 8 deep, uses up to 16, and the expanded source holds at most
// 64 MiB in 200,000 lines (an error past that: groups that use groups
// multiply). A source file (an include) is a regular file of at most 16 MiB.
#include <string>
#include <vector>

namespace skinc {

struct Expanded {
    std::string text;  // the expanded source
    // Where each expanded line comes from (index 0 = line 1): "line L" in the
    // top file, "FILE line L" in an included one.
    std::vector<std::string> origin;
};

// Expands the file at path. False with a message ("[FILE ]line L: ...") on an error.
bool preprocess(const std::string& path, Expanded& out, std::string& error);

// Replaces a leading "line N" of a parser message by the origin of line N.
std::string locate(const Expanded& e, const std::string& message);

}  // namespace skinc
