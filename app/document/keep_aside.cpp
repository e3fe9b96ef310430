#include "app/document/keep_aside.h"

#include <cstdio>

#include "base/file.h"
#include "base/log.h"
#include "base/path.h"

bool file_exists(const std::wstring& path) {
    const os::PathStatus st = os::path_status(path);
    return st.found && !st.directory;
}

std::wstring keep_aside(const std::wstring& path) {
    const std::wstring expanded = liba::path_expanded(path);
    const std::string from = liba::path_expanded_narrow(path);
    // A bounded search for a free name: a folder full of ".bad" files must
    // not make this loop for long.
    for (int n = 1; n <= 100; ++n) {
        const std::wstring suffix = n == 1 ? std::wstring(L".bad") : L".bad." + std::to_wstring(n);
        const std::string to = from + liba::to_narrow(suffix);
        if (os::path_exists(to, false)) continue;
        if (std::rename(from.c_str(), to.c_str()) != 0) break;
        liba::log_stream() << L"file '" << expanded << L"' could not be read; kept as '" << expanded + suffix << L"'\n";
        return expanded + suffix;
    }
    liba::log_stream() << L"file '" << expanded << L"' could not be read nor moved aside; it is left untouched\n";
    return std::wstring();
}
