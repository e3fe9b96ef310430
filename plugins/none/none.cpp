// The empty map plug-in: no map, a white view, and a plain transformation so
// that tracks, marks and the position can be drawn on an empty background.
// It opens no file, touches no registry value, writes no log and starts no
// thread; its one menu item is "None".
#include "platform/gdi/gdi.h"
#include "plugins/abi/plugin_abi.h"
#include "plugins/none/plain_transformation.h"

#define WR_EXPORT __attribute__((visibility("default")))

namespace {

constinit none::PlainTransformation state;

constexpr wchar_t kItemName[] = L"None";
constexpr int kItemNameLength = 4;

}  // namespace

extern "C" {

WR_EXPORT int MenuGetItemsCount(void) { return 1; }

WR_EXPORT int MenuGetItemName(int index, wchar_t* buffer, int buffer_length, unsigned char* /*item_flag*/) {
    if (index != 0) return 0;
    if (buffer && buffer_length >= kItemNameLength)
        for (int i = 0; i < kItemNameLength; ++i) buffer[i] = kItemName[i];
    return kItemNameLength;
}

WR_EXPORT int MenuDoAction(int /*index*/, WrHwnd /*owner*/) { return 1; }

// There is no map to restore.
WR_EXPORT int RestoreLastState(void) { return 0; }

WR_EXPORT int FreeState(void) { return 1; }

WR_EXPORT void MapDraw(WrHdc dc) {
    if (!dc) return;
    const plat::Rect view{0, 0, static_cast<int>(state.width), static_cast<int>(state.height)};
    if (view.right <= 0 || view.bottom <= 0) return;
    plat::Brush* white = plat::create_brush(plat::rgb(255, 255, 255));
    plat::fill_rect(dc, view, white);
    plat::delete_object(white);
}

WR_EXPORT void GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2) {
    for (double* p : {longitude1, latitude1, longitude2, latitude2})
        if (p) *p = 0.0;
}

WR_EXPORT int TransformationSet(double longitude, double latitude, double scale, double angle, double width,
                                double height) {
    state.set(longitude, latitude, scale, angle, width, height);
    return 1;
}

WR_EXPORT void TransformationGet(double* longitude, double* latitude, double* scale, double* angle) {
    if (longitude) *longitude = state.longitude;
    if (latitude) *latitude = state.latitude;
    if (scale) *scale = state.scale;
    if (angle) *angle = state.angle;
}

// Both conversions answer 1 also when they wrote nothing (a latitude off the
// globe), as the host's other plug-ins do; the host initialises its outputs
// and checks them.
WR_EXPORT int TransformationConvertToScreen(double longitude, double latitude, double* x, double* y) {
    double sx, sy;
    if (x && y && state.to_screen(longitude, latitude, sx, sy)) {
        *x = sx;
        *y = sy;
    }
    return 1;
}

WR_EXPORT int TransformationConvertFromScreen(double x, double y, double* longitude, double* latitude) {
    double lon, lat;
    if (longitude && latitude && state.from_screen(x, y, lon, lat)) {
        *longitude = lon;
        *latitude = lat;
    }
    return 1;
}

WR_EXPORT double TransformationGetScale(double scale, int direction) { return none::scale_step(scale, direction); }

}  // extern "C"
