#pragma once
// Conversions of doubles to 32-bit integers that never leave the range: a
// value beyond it saturates and NaN gives 0, where a plain cast would be
// undefined. Inside the range they truncate toward zero like the cast.
#include <climits>
#include <cmath>
#include <cstdint>

namespace telka_tech::slategfx::detail {

inline int32_t trunc_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t clamp_i32(long long v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace telka_tech::slategfx::detail
