/* The map plug-in interface: the twelve functions every map plug-in exports
 * with C linkage, and nothing else. The host (app/map) looks them up by name
 * after loading the plug-in; a plug-in that lacks one is never called.
 *
 * Units: longitude and latitude in degrees (east and north positive), scale
 * in metres on the ground per screen pixel, angle in radians (the map turns
 * clockwise on the screen for a positive angle), screen x and y in pixels
 * from the top-left corner of the map view (y downwards), view width and
 * height in whole pixels; every one of them passed as a double.
 *
 * The two handle types are the platform layer's: a device context (plat::Dc)
 * and a window (plat::Window, a 32-bit value). libwrplat is shared by the
 * host and every plug-in, so a plug-in draws into the device context and
 * opens dialogs owned by the window with the platform's own calls.
 *
 * Valid C and C++; a C++ translation unit sees the platform's own types. */
#ifndef WAYRUNE_PLUGIN_ABI_H
#define WAYRUNE_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
#include "platform/core/window.h"
namespace plat {
class Dc;
}
typedef plat::Dc* WrHdc;
typedef plat::Window WrHwnd;
extern "C" {
#else
typedef struct WrPlatDc* WrHdc;
typedef struct {
    uint32_t value;
} WrHwnd;
#endif

/* The registry value naming the last map file (REG_SZ): written by the host
 * when it is handed a map file, read by a plug-in in RestoreLastState. */
#define WR_PLUGIN_REGISTRY_KEY L"HKEY_CURRENT_USER\\Software\\Telka\\QZRPlugin"
#define WR_PLUGIN_REGISTRY_VALUE L"path"

/* Number of menu items the plug-in offers (0 or more). */
int MenuGetItemsCount(void);
/* Length in characters of item index's name (0: no such item or an empty
 * name). Copies the characters, without a terminator, into buffer only when
 * buffer_length is at least that length and the length is not 0. item_flag
 * points to the check mark byte of the item (non-zero: checked). */
int MenuGetItemName(int index, wchar_t* buffer, int buffer_length, unsigned char* item_flag);
/* Performs item index, owner being the parent of any dialog. Non-zero: the
 * plug-in becomes the current one (it holds a new map). */
int MenuDoAction(int index, WrHwnd owner);
/* Reloads the state the plug-in had last; non-zero when a map was loaded. */
int RestoreLastState(void);
/* Drops the map and every resource held for drawing; returns non-zero. */
int FreeState(void);
/* Draws the map for the current transformation into dc, whose (0, 0) is the
 * top-left corner of the map view. */
void MapDraw(WrHdc dc);
/* The two corners of the area the map covers; four zeros without a map. */
void GetBoundingBox(double* longitude1, double* latitude1, double* longitude2, double* latitude2);
/* Centre, scale, rotation and size of the view; non-zero when applied. */
int TransformationSet(double longitude, double latitude, double scale, double angle, double width, double height);
/* The centre, scale and angle in force (they may differ from those set). */
void TransformationGet(double* longitude, double* latitude, double* scale, double* angle);
/* Screen position of a geographic point; non-zero on success. The host
 * initialises x and y before the call and counts values the plug-in left
 * unwritten, or that are not finite, as a failure. */
int TransformationConvertToScreen(double longitude, double latitude, double* x, double* y);
/* Geographic position of a screen point (taps on the map); as above. */
int TransformationConvertFromScreen(double x, double y, double* longitude, double* latitude);
/* The scale step: direction 0 the step nearest to scale, +1 the next larger
 * step (zoom out), -1 the next smaller one (zoom in). */
double TransformationGetScale(double scale, int direction);

/* The same functions as pointer types, for the host's look-up. */
typedef int (*WrMenuGetItemsCountFn)(void);
typedef int (*WrMenuGetItemNameFn)(int, wchar_t*, int, unsigned char*);
typedef int (*WrMenuDoActionFn)(int, WrHwnd);
typedef int (*WrRestoreLastStateFn)(void);
typedef int (*WrFreeStateFn)(void);
typedef void (*WrMapDrawFn)(WrHdc);
typedef void (*WrGetBoundingBoxFn)(double*, double*, double*, double*);
typedef int (*WrTransformationSetFn)(double, double, double, double, double, double);
typedef void (*WrTransformationGetFn)(double*, double*, double*, double*);
typedef int (*WrTransformationConvertToScreenFn)(double, double, double*, double*);
typedef int (*WrTransformationConvertFromScreenFn)(double, double, double*, double*);
typedef double (*WrTransformationGetScaleFn)(double, int);

#ifdef __cplusplus
}
#endif

#endif /* WAYRUNE_PLUGIN_ABI_H */
