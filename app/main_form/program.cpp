#include "app/main_form/program.h"

#include "app/main_form/form_main.h"
#include "skinner/core/screen.h"

void load_skin_for_screen(skinner::Properties& properties, const std::wstring& path) {
    skinner::Point origin, work_area;
    skinner::get_work_area(origin, work_area, false);
    properties.load_skin(path, skinner::get_screen_size(), work_area);
}

Program::Program() = default;

Program::~Program() = default;

void Program::load_look() {
    load_skin_for_screen(properties_, document_.settings().skin);
    properties_.load_language(document_.settings().get_language());
}

FormMain& Program::open_main_form(bool new_map) {
    if (!form_) form_ = std::make_unique<FormMain>(document_, &properties_, new_map);
    return *form_;
}

void Program::close_main_form() { form_.reset(); }
