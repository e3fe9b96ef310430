/*
 * Returns the index of the first table row whose minimums the screen meets in both sides, or the
 * fallback index when none does.
 */
#include "launcher/splash.h"

namespace launcher {

int splash_index(int screen_width, int screen_height) {
    int index = 0;
    for (const SplashRow& row : kSplashTable) {
        if (screen_width >= row.min_width && screen_height >= row.min_height) return index;
        ++index;
    }
    return kSplashFallback;
}

}  // namespace launcher
