#pragma once
// Lower case of characters, the same for every user whatever their locale:
// names (paths, file extensions, marks) compare without case through it
// (to_lower_copy in base/path.h).

namespace liba {

// The lower-case form of one character (Unicode's simple mapping); every
// other value, a surrogate or a byte escape among them, is returned as it is.
wchar_t lower_case(wchar_t c);

}  // namespace liba
