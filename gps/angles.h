#pragma once
// Angle constants of the GPS library and the fold of a course into one turn.
#include <cmath>

namespace gps {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kTwoPi = 6.283185307179586;

// A course in radians folded into [0, 2π); what is not a finite number is 0.
inline double fold_course(double radians) {
    if (radians >= 0.0 && radians < kTwoPi) return radians;  // what fmod gives it
    if (!std::isfinite(radians)) return 0.0;
    double c = std::fmod(radians, kTwoPi);
    if (c < 0) c += kTwoPi;
    if (c >= kTwoPi) c = 0.0;
    return c;
}

}  // namespace gps
