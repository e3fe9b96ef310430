#include "base/fatal.h"

#include <unistd.h>

#include <cstdio>

#include "base/text.h"

namespace liba {

void fatal_error(std::wstring where, std::wstring what) {
    std::string line = "Gluck: " + to_narrow(what) + " @ " + to_narrow(where) + "\n";
    ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
    _exit(70);
}

}  // namespace liba
