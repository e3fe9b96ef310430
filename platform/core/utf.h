#pragma once
// UTF-8 <-> wide text inside the platform layer (which cannot use base's
// text helpers: base sits above it). Same rules as the rest of the program:
// a byte that is not part of valid UTF-8 widens to U+0080..U+00FF, so
// widening never fails; code points that cannot be encoded narrow to U+FFFD.
#include <string>

namespace plat {

std::string utf8_from_wide(const std::wstring& text);
std::wstring wide_from_utf8(const std::string& text);

}  // namespace plat
