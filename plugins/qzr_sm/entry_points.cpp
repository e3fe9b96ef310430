// The twelve functions the host calls, with C linkage; each passes its call
// to the plug-in's one state. The scale steps are the empty plug-in's.
#include "plugins/abi/plugin_abi.h"
#include "plugins/none/plain_transformation.h"
#include "plugins/qzr_sm/plugin_state.h"

// Default visibility keeps these symbols exported from the shared library even when the rest is
// built with hidden visibility, so the host can find them by name.
#define WR_EXPORT __attribute__((visibility("default")))

using qzr_sm::plugin_state;

extern "C" {

// The plug-in offers a single menu item; its name and action are served for index 0.
WR_EXPORT int MenuGetItemsCount(void) { return 1; }

// The item flag is left untouched; the state copies the name and returns its length.
WR_EXPORT int MenuGetItemName(int index, wchar_t* buffer, int buffer_length, unsigned char* /*item_flag*/) {
    return plugin_state().menu_item_name(index, buffer, buffer_length);
}

WR_EXPORT int MenuDoAction(int index, WrHwnd owner) { return plugin_state().menu_do_action(index, owner); }

WR_EXPORT int RestoreLastState(void) { return plugin_state().restore_last_state(); }

WR_EXPORT int FreeState(void) { return plugin_state().free_state(); }

// Draws the cached picture, first rendering it again when a transformation was set since the last
// draw.
WR_EXPORT void MapDraw(WrHdc dc) { plugin_state().map_draw(dc); }

WR_EXPORT void GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) {
    plugin_state().bounding_box(longitude1, latitude1, longitude2, latitude2);
}

WR_EXPORT int TransformationSet(double longitude, double latitude, double scale, double angle, double width,
                                double height) {
    return plugin_state().transformation_set(longitude, latitude, scale, angle, width, height);
}

WR_EXPORT void TransformationGet(double* longitude, double* latitude, double* scale, double* angle) {
    plugin_state().transformation_get(longitude, latitude, scale, angle);
}

WR_EXPORT int TransformationConvertToScreen(double longitude, double latitude, double* x, double* y) {
    return plugin_state().to_screen(longitude, latitude, x, y);
}

WR_EXPORT int TransformationConvertFromScreen(double x, double y, double* longitude, double* latitude) {
    return plugin_state().from_screen(x, y, longitude, latitude);
}

// Scale steps skip the state and go straight to the empty plug-in's step function, the same one
// PluginState::scale_step calls.
WR_EXPORT double TransformationGetScale(double scale, int direction) { return none::scale_step(scale, direction); }

}  // extern "C"
