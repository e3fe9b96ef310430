/*
 * Loads the plug-in at WR_NONE_PLUGIN when constructed and resolves six of its exports by name
 * into typed function pointers, so a test can call its menu and transformation entry points
 * directly. A failed load or a missing symbol is recorded as a test failure without stopping the
 * test, and that symbol's pointer is left null.
 */
#pragma once
// The staged empty plug-in, loaded once, with its twelve functions.
#include <gtest/gtest.h>

#include "platform/sys/module.h"
#include "plugins/abi/plugin_abi.h"

namespace nonetest {

struct NonePlugin {
    NonePlugin() {
        module = plat::load_module(WR_NONE_PLUGIN);
        EXPECT_TRUE(module) << plat::module_error();
        find(menu_get_item_name, "MenuGetItemName");
        find(set, "TransformationSet");
        find(get, "TransformationGet");
        find(to_screen, "TransformationConvertToScreen");
        find(from_screen, "TransformationConvertFromScreen");
        find(get_scale, "TransformationGetScale");
    }
    // Fn is deduced from the field passed in, so the cast's target type always matches the pointer
    // being filled.
    template <class Fn>
    void find(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(plat::module_symbol(module, name));
        EXPECT_NE(fn, nullptr) << name;
    }
    plat::Module module;
    WrMenuGetItemNameFn menu_get_item_name = nullptr;
    WrTransformationSetFn set = nullptr;
    WrTransformationGetFn get = nullptr;
    WrTransformationConvertToScreenFn to_screen = nullptr;
    WrTransformationConvertFromScreenFn from_screen = nullptr;
    WrTransformationGetScaleFn get_scale = nullptr;
};

}  // namespace nonetest
