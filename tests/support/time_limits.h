#pragma once
// Time limits of the tests' real-time waits. A test waits for an event (a
// fix arriving, a process ending), bounded by a limit; the sanitizer builds
// run several times slower, so each limit grows by the build's scale
// (WR_TIME_SCALE from CMake: 1, 3 under AddressSanitizer, 6 under
// ThreadSanitizer).
namespace wrtest {

#ifdef WR_TIME_SCALE
constexpr double kTimeScale = WR_TIME_SCALE;
#else
constexpr double kTimeScale = 1;
#endif

// The limit for a wait of `seconds` in the default build.
constexpr double time_limit(double seconds) { return seconds * kTimeScale; }

}  // namespace wrtest
