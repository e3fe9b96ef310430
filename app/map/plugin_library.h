#pragma once
// The host's handle on one map plug-in: it loads the library, binds the
// twelve functions of plugins/abi/plugin_abi.h by name, says whether the
// plug-in is usable, and offers thin calls for the menu, state and drawing
// functions; the transformation functions are reached through the
// map::Transformation it holds. A plug-in that lacks any of the twelve is not
// valid, and none of its functions is ever called: every call here does
// nothing (answers 0) for it. The library is never unloaded.
#include <memory>
#include <string>

#include "app/map/transformation.h"
#include "platform/sys/module.h"
#include "plugins/abi/plugin_abi.h"

namespace plat {
class Dc;
}
namespace skinner {
class Canvas;
class Form;
class MenuItem;
}  // namespace skinner

namespace map {

class PluginLibrary {
public:
    // Loads the library at path (path macros expanded). Never fails: an
    // unusable library is told by is_valid(). The transformation tells
    // listener (not owned, may be null) of every change of the map view.
    explicit PluginLibrary(const std::wstring& path, TransformationListener* listener = nullptr);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The path exactly as given.
    std::wstring path() const { return path_; }
    // All twelve functions were found. Logs the answer.
    bool is_valid() const;
    // Why the library did not load ("" when it did).
    const std::string& load_error() const { return library_->error; }

    int restore_last_state();
    int free_state();
    // Non-zero: the plug-in now holds a new map. Dialogs are owned by the
    // form's window (or the given window).
    int do_menu_action(int index, const skinner::Form* form);
    int do_menu_action(int index, plat::Window owner);
    // Four zeros when there is no map, or when the plug-in wrote anything
    // other than four finite numbers.
    void get_bounding_box(double* longitude1, double* latitude1, double* longitude2, double* latitude2);
    void map_draw(const skinner::Canvas& canvas);
    void map_draw(plat::Dc* dc);
    // The name of a menu item, asked with a growing buffer: at most three
    // calls and 1024 characters; empty when the plug-in gives no steady name.
    std::wstring get_menu_item_name(int index, unsigned char* flag);
    // Appends one item per named menu item, id prefix + item index, checked
    // by the plug-in's flag. Nothing for a plug-in that is not valid.
    void add_menu_items(skinner::MenuItem& parent, const std::wstring& prefix);

    // The twelve functions as bound, for tools that call the plug-in
    // directly (the map host tool); null when the plug-in is not valid.
    struct Functions {
        WrMenuGetItemsCountFn menu_get_items_count;
        WrMenuGetItemNameFn menu_get_item_name;
        WrMenuDoActionFn menu_do_action;
        WrRestoreLastStateFn restore_last_state;
        WrFreeStateFn free_state;
        WrMapDrawFn map_draw;
        WrGetBoundingBoxFn get_bounding_box;
        WrTransformationSetFn transformation_set;
        WrTransformationGetFn transformation_get;
        WrTransformationConvertToScreenFn convert_to_screen;
        WrTransformationConvertFromScreenFn convert_from_screen;
        WrTransformationGetScaleFn get_scale;
    };
    const Functions* functions() const { return complete_ ? &functions_ : nullptr; }

    static constexpr int kMaxNameRounds = 3;
    static constexpr int kMaxNameLength = 1024;

private:
    struct Library {
        plat::Module module;
        std::string error;
    };
    struct Drawing {
        WrMapDrawFn map_draw = nullptr;
        WrGetBoundingBoxFn get_bounding_box = nullptr;
    };

    static std::unique_ptr<Library> load(const std::wstring& path);

    std::unique_ptr<Library> library_;
    WrMenuGetItemsCountFn menu_get_items_count_ = nullptr;
    WrMenuGetItemNameFn menu_get_item_name_ = nullptr;
    WrMenuDoActionFn menu_do_action_ = nullptr;
    WrRestoreLastStateFn restore_last_state_ = nullptr;
    WrFreeStateFn free_state_ = nullptr;
    std::wstring path_;

public:
    Transformation transformation;

private:
    Drawing drawing_;
    bool complete_ = false;
    Functions functions_{};
};

}  // namespace map
