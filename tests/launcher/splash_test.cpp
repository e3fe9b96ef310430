// The splash picture by screen size.
#include <gtest/gtest.h>

#include "launcher/splash.h"

namespace {

struct Case {
    int width, height, index;
};

TEST(SplashIndex, FirstRowTheScreenReachesInBothSides) {
    const Case cases[] = {
        {240, 320, 1}, {480, 640, 1}, {240, 268, 1},  // portrait screens
        {640, 480, 1},                                // a large landscape screen is high enough for row 1
        {320, 240, 2}, {240, 240, 2},                 // landscape and square: not high enough for row 1
        {240, 267, 2}, {240, 188, 2},                 // just under row 1, exactly row 2
        {176, 220, 3}, {239, 320, 3}, {176, 180, 3},  // not wide enough for rows 1 and 2
        {128, 160, 3}, {0, 0, 3},                     // below every row: the last picture
        {60160, 0, 0},                                // only a screen that wide takes picture 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::splash_index(c.width, c.height), c.index) << c.width << "x" << c.height;
}

}  // namespace
