/*
 * Sends the framework's log text to the program log and then to an optional test observer. It also
 * forwards fatal reports and reads DWORD program settings.
 */
#include "skinner/core/ui_support.h"

#include "base/fatal.h"
#include "base/log.h"
#include "base/registry.h"
#include "skinner/core/settings_access.h"

namespace skinner {

namespace {
LogObserver& observer() {
    static auto* o = new LogObserver();  // leaked on purpose: used until exit
    return *o;
}
}  // namespace

void set_ui_log_observer(LogObserver o) { observer() = std::move(o); }

void ui_log(const std::wstring& text) {
    liba::log_stream() << text;
    if (observer()) observer()(text);
}

void ui_fatal(const std::wstring& where, const std::wstring& what) { liba::fatal_error(where, what); }

uint32_t read_program_setting(const std::wstring& name, uint32_t def) {
    // def is stored first, so a missing value or a failed read leaves the default in place.
    uint32_t value = def;
    liba::reg_read_dword(liba::kProgramKey, name, value);
    return value;
}

}  // namespace skinner
