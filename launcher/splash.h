#pragma once
// The splash picture that fits the screen: rows of (minimum width, minimum
// height), searched in order; the first row the screen reaches in both sides
// gives the picture's index, and a screen smaller than every row takes the
// last one. Row 0 asks for a width no screen has, so splash_0 is never shown.
namespace launcher {

struct SplashRow {
    int min_width;
    int min_height;
};

inline constexpr SplashRow kSplashTable[] = {{60160, 0}, {240, 268}, {240, 188}, {176, 180}};
inline constexpr int kSplashFallback = 3;

int splash_index(int screen_width, int screen_height);

}  // namespace launcher
