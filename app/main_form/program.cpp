#include "app/main_form/program.h"

#include "app/main_form/form_main.h"
#include "base/log.h"
#include "base/path.h"
#include "base/text.h"
#include "skinner/core/screen.h"

namespace {

// Whether the skin in properties can carry the program: it loaded whole and
// has a main form for this screen. Why not, in words; empty when it can.
std::string skin_unusable(skinner::Properties& properties) {
    skinner::PropertiesImpl& skin = properties.impl();
    if (!skin.has_header()) return skin.invalid_reason().empty() ? "it did not load" : skin.invalid_reason();
    if (!skin.select_form(L"FormMain")) return "it has no main form for this screen";
    return std::string();
}

}  // namespace

void load_skin_for_screen(skinner::Properties& properties, const std::wstring& path) {
    skinner::Point origin, work_area;
    skinner::get_work_area(origin, work_area, false);
    properties.load_skin(path, skinner::get_screen_size(), work_area);
}

Program::Program() = default;

Program::~Program() = default;

void Program::load_look() {
    // A chosen skin that no longer loads (damaged, or not a skin of this
    // program) must not keep the program from starting: the start goes on
    // with the shipped skin, and the setting keeps the user's choice until
    // they choose another. When the shipped skin fails too, the chosen one
    // is put back, and the first form ends the program through the fatal
    // report that names it.
    const std::wstring chosen = document_.settings().skin;
    load_skin_for_screen(properties_, chosen);
    const std::string why = skin_unusable(properties_);
    const std::wstring fallback = Settings::get_default_skin();
    if (!why.empty() && !liba::path_equal(chosen, fallback)) {
        load_skin_for_screen(properties_, fallback);
        if (skin_unusable(properties_).empty())
            liba::log_stream() << L"skin '" << chosen << L"' cannot be used (" << liba::to_wide(why)
                               << L"): the default skin '" << fallback << L"' is shown; the setting keeps '" << chosen
                               << L"'\n";
        else
            load_skin_for_screen(properties_, chosen);
    }
    properties_.load_language(document_.settings().get_language());
}

FormMain& Program::open_main_form(bool new_map) {
    if (!form_) form_ = std::make_unique<FormMain>(document_, &properties_, new_map);
    return *form_;
}

void Program::close_main_form() { form_.reset(); }
