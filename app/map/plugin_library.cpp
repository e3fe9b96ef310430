/*
 * PluginLibrary loads one library, binds its functions by name and gates every call on complete_,
 * which is true only when the load worked and all twelve functions were found. Its public
 * Transformation shares the module, and its usable_ flag is overwritten with complete_ once
 * binding ends, so a plug-in missing only a menu function also gets an inert transformation.
 * functions_ is a copy of the bound pointers, exposed only while complete_ is true.
 */
#include "app/map/plugin_library.h"

#include <cmath>

#include "base/log.h"
#include "base/path.h"
#include "skinner/core/canvas.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_item.h"

namespace map {

// This never returns null, even when the load fails, so library_ is always set and load_error()
// can dereference it; a failed load keeps a null module and the logged error text.
std::unique_ptr<PluginLibrary::Library> PluginLibrary::load(const std::wstring& path) {
    auto library = std::make_unique<Library>();
    library->module = plat::load_module(liba::path_expanded_narrow(path));
    if (!library->module) {
        library->error = plat::module_error();
        liba::log_stream() << L"PluginLibrary::PluginLibrary cannot load '" << path << L"': " << library->error
                           << L"\n";
    }
    return library;
}

PluginLibrary::PluginLibrary(const std::wstring& path, TransformationListener* listener)
    : library_(load(path)), path_(path), transformation(library_->module, listener) {
    const plat::Module m = library_->module;
    drawing_.map_draw = plat::module_function<WrMapDrawFn>(m, "MapDraw");
    drawing_.get_bounding_box = plat::module_function<WrGetBoundingBoxFn>(m, "GetBoundingBox");
    menu_get_items_count_ = plat::module_function<WrMenuGetItemsCountFn>(m, "MenuGetItemsCount");
    menu_get_item_name_ = plat::module_function<WrMenuGetItemNameFn>(m, "MenuGetItemName");
    menu_do_action_ = plat::module_function<WrMenuDoActionFn>(m, "MenuDoAction");
    restore_last_state_ = plat::module_function<WrRestoreLastStateFn>(m, "RestoreLastState");
    free_state_ = plat::module_function<WrFreeStateFn>(m, "FreeState");
    // transformation.usable_ here reflects only the transformation's own binding, done in its
    // constructor; the next line narrows it to the whole plug-in.
    complete_ = transformation.usable_ && drawing_.map_draw && drawing_.get_bounding_box && menu_get_items_count_ &&
                menu_get_item_name_ && menu_do_action_ && restore_last_state_ && free_state_;
    // The transformation of an incomplete plug-in calls nothing either.
    transformation.usable_ = complete_;
    functions_ = Functions{menu_get_items_count_,
                           menu_get_item_name_,
                           menu_do_action_,
                           restore_last_state_,
                           free_state_,
                           drawing_.map_draw,
                           drawing_.get_bounding_box,
                           transformation.transformation_set_,
                           transformation.transformation_get_,
                           transformation.convert_to_screen_,
                           transformation.convert_from_screen_,
                           transformation.get_scale_};
}

bool PluginLibrary::is_valid() const {
    // Every call logs, and add_menu_items and PluginList ask it often, so the log grows with each
    // menu build and each choice.
    liba::log_stream() << L"PluginLibrary::is_valid path = '" << path_ << L"' VALID = '"
                       << (complete_ ? L"true" : L"false") << L"'\n";
    return complete_;
}

int PluginLibrary::restore_last_state() { return complete_ ? restore_last_state_() : 0; }

int PluginLibrary::free_state() { return complete_ ? free_state_() : 0; }

int PluginLibrary::do_menu_action(int index, const skinner::Form* form) {
    // With no form, a default window is passed as the owner of the plug-in's dialogs.
    return do_menu_action(index, form ? form->get_window() : plat::Window{});
}

int PluginLibrary::do_menu_action(int index, plat::Window owner) {
    return complete_ ? menu_do_action_(index, owner) : 0;
}

void PluginLibrary::get_bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2) {
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (complete_) {
        drawing_.get_bounding_box(&box[0], &box[1], &box[2], &box[3]);
        // A single non-finite value zeroes all four; for example, a NaN written to latitude2 gives
        // (0, 0, 0, 0). Null output pointers are skipped.
        for (double v : box)
            if (!std::isfinite(v)) {
                box[0] = box[1] = box[2] = box[3] = 0.0;
                break;
            }
    }
    double* out[4] = {longitude1, latitude1, longitude2, latitude2};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = box[i];
}

void PluginLibrary::map_draw(const skinner::Canvas& canvas) { map_draw(canvas.get_dc()); }

void PluginLibrary::map_draw(plat::Dc* dc) {
    // A null device context draws nothing, and so does an incomplete plug-in.
    if (complete_ && dc) drawing_.map_draw(dc);
}

std::wstring PluginLibrary::get_menu_item_name(int index, unsigned char* flag) {
    if (!complete_) return std::wstring();
    std::wstring buffer;
    // A plug-in answers the length first and copies the name once the buffer
    // is long enough; one whose answer keeps changing, or whose name is
    // longer than the cap, gives no name.
    for (int round = 0; round < kMaxNameRounds; ++round) {
        // Trace: the buffer starts empty, so the first call with size 0 answers, say, 5; the
        // buffer becomes 5 characters, the second call answers 5 and the name is returned. An
        // answer that changes again uses the third round, then the name is abandoned.
        const int n = menu_get_item_name_(index, buffer.data(), static_cast<int>(buffer.size()), flag);
        if (n <= 0) return std::wstring();
        if (n == static_cast<int>(buffer.size())) return buffer;
        // An answer above kMaxNameLength (1024) stops the loop before any allocation of that size.
        if (n > kMaxNameLength) break;
        buffer.assign(static_cast<size_t>(n), L'\0');
    }
    liba::log_stream() << L"PluginLibrary::get_menu_item_name path = '" << path_ << L"' index = '" << index
                       << L"' no steady name\n";
    return std::wstring();
}

void PluginLibrary::add_menu_items(skinner::MenuItem& parent, const std::wstring& prefix) {
    if (!is_valid()) return;
    const int count = menu_get_items_count_();
    // A negative count gives no items. Items with no name are skipped, but ids keep the plug-in's
    // own index; for example, prefix "mit" and item 2 give "mit2" even when item 1 was skipped.
    for (int i = 0; i < count; ++i) {
        unsigned char flag = 0;
        const std::wstring name = get_menu_item_name(i, &flag);
        if (name.empty()) continue;
        skinner::MenuItem item(prefix + std::to_wstring(i), name);
        // Any non-zero flag from the plug-in marks the item checked.
        item.checked = flag != 0;
        parent.append(item);
    }
}

}  // namespace map
