#pragma once
// The fatal report: the program's last resort for a state it cannot continue
// from. It writes "Gluck: " + what + " @ " + where to stderr and ends the
// process at once with exit status 70, without any teardown.
#include <string>

namespace liba {

[[noreturn]] void fatal_error(std::wstring where, std::wstring what);

}  // namespace liba
