// The twelve exported functions of a plug-in that keeps one state object:
// each passes its call, with C linkage, to the state's method of the same
// meaning. Use once, in the plug-in's entry_points.cpp:
//
//   WR_PLUGIN_STATE_EXPORTS(my_plugin::plugin_state())
//
// where the expression gives the state, whose class has menu_item_name,
// menu_do_action, restore_last_state, free_state, map_draw, bounding_box,
// transformation_set, transformation_get, to_screen, from_screen and
// scale_step. The item flag of MenuGetItemName is left to the host.
#pragma once

#include "plugins/abi/plugin_abi.h"

// Default visibility keeps each of these functions in the plug-in's dynamic symbol table even when
// the library is built with hidden visibility. The host's look-up by name depends on that.
#define WR_EXPORT __attribute__((visibility("default")))

// STATE is pasted into every function and evaluated anew on each call, so it should give the same
// object every time, such as a call returning a reference; the parentheses let it be any
// expression. MenuGetItemsCount answers 1 whatever the state holds, and the unnamed item flag is
// never written. Return values pass through unchanged. plugin_abi.h declares these names with C
// linkage, so a definition whose parameter types differ is rejected at compile time. The extern
// "C" block means the macro must be expanded at namespace scope.
#define WR_PLUGIN_STATE_EXPORTS(STATE)                                                                            \
    extern "C" {                                                                                                  \
    WR_EXPORT int MenuGetItemsCount(void) { return 1; }                                                           \
    WR_EXPORT int MenuGetItemName(int index, wchar_t* buffer, int buffer_length, unsigned char*) {                \
        return (STATE).menu_item_name(index, buffer, buffer_length);                                              \
    }                                                                                                             \
    WR_EXPORT int MenuDoAction(int index, WrHwnd owner) { return (STATE).menu_do_action(index, owner); }          \
    WR_EXPORT int RestoreLastState(void) { return (STATE).restore_last_state(); }                                 \
    WR_EXPORT int FreeState(void) { return (STATE).free_state(); }                                                \
    WR_EXPORT void MapDraw(WrHdc dc) { (STATE).map_draw(dc); }                                                    \
    WR_EXPORT void GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) { \
        (STATE).bounding_box(longitude1, latitude1, longitude2, latitude2);                                       \
    }                                                                                                             \
    WR_EXPORT int TransformationSet(double longitude, double latitude, double scale, double angle, double width,  \
                                    double height) {                                                              \
        return (STATE).transformation_set(longitude, latitude, scale, angle, width, height);                      \
    }                                                                                                             \
    WR_EXPORT void TransformationGet(double* longitude, double* latitude, double* scale, double* angle) {         \
        (STATE).transformation_get(longitude, latitude, scale, angle);                                            \
    }                                                                                                             \
    WR_EXPORT int TransformationConvertToScreen(double longitude, double latitude, double* x, double* y) {        \
        return (STATE).to_screen(longitude, latitude, x, y);                                                      \
    }                                                                                                             \
    WR_EXPORT int TransformationConvertFromScreen(double x, double y, double* longitude, double* latitude) {      \
        return (STATE).from_screen(x, y, longitude, latitude);                                                    \
    }                                                                                                             \
    WR_EXPORT double TransformationGetScale(double scale, int direction) {                                        \
        return (STATE).scale_step(scale, direction);                                                              \
    }                                                                                                             \
    }
