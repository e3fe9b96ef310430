#pragma once
// Language files read once for every skin that loads them: each skin of a
// program (its own, the dashboard's gadgets, the dialogs') loads the same
// language file, and one copy of its texts serves them all while the file is
// unchanged on disk.
#include <memory>
#include <string>

#include "base/translator.h"

namespace skinner {

// The texts of the language file at path (path macros allowed): the copy
// another holder still uses when the file is the same (same file, size and
// modification time), else read afresh; null when it cannot be read.
std::shared_ptr<const liba::StringTranslator> load_shared_language(const std::wstring& path);

}  // namespace skinner
