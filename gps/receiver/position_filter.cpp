/*
 * Holds each fix back until its successor arrives, then judges it against that successor and the
 * last accepted fix; accepted fixes wait in order for pop. Every bound in test scales with the
 * seconds between the fixes it compares.
 */
#include "gps/receiver/position_filter.h"

#include <algorithm>
#include <cmath>

#include "gps/angles.h"

namespace gps {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The angle between two courses, folded into [0, pi]: heading across north
// (6.2 rad then 0.1 rad) is a small turn, not a large one.
double course_difference(double a, double b) {
    // Example: 6.2 and 0.1 give fmod 6.1, then min(6.1, 0.18) = 0.18.
    double d = std::fmod(std::fabs(a - b), kTwoPi);
    return std::min(d, kTwoPi - d);
}

}  // namespace

void PositionFilter::push(const GPSPoint& point) {
    raw_.push_back(point);
    if (raw_.size() > 2) raw_.pop_front();
    // Only the front is judged, so the newest point waits for the next push; last_ is what later
    // tests compare against.
    if (raw_.size() == 2 && test()) {
        last_ = raw_.front();
        accepted_.push_back(last_);
    }
}

bool PositionFilter::pop(GPSPoint& out) {
    if (accepted_.empty()) return false;
    out = accepted_.front();
    accepted_.pop_front();
    return true;
}

bool PositionFilter::is_plausible(const GPSPoint& p) const {
    return !(p == GPSPoint()) && p.n_satellites >= 3 && !(p.pdop > 8.0) && !(p.speed > 100.0);
}

bool PositionFilter::test() const {
    if (raw_.size() < 2) return false;
    const GPSPoint& P = raw_[0];
    const GPSPoint& N = raw_[1];
    const GPSPoint& L = last_;
    if (!is_plausible(P)) return false;
    double v = N.date_time.seconds_between(P.date_time);
    double u = P.date_time.seconds_between(L.date_time);
    double w = N.date_time.seconds_between(L.date_time);
    // A successor out of order or more than a minute away cannot judge P, so P passes on
    // plausibility alone.
    if (v < 0.0 || v > 60.0) return true;
    bool recent = u > 0.0 && u < 60.0;
    double s = L.distance(P);
    double t = N.distance(P);
    if (recent && s > 100.0 * u) return false;
    if (t > 100.0 * v) return false;
    if (recent) {
        if (std::fabs(s - t) > 15.0 * w) return false;
        double ln = L.distance(N);
        // By the law of cosines, ln² < s² + t² means the angle at P is under 90°, a spike out and
        // back; for example L and N together, P 20 away, w = 2: 20 > 10 and 0 < 800, so P is
        // rejected.
        if (std::max(t, s) > 5.0 * w && ln * ln < t * t + s * s) return false;
    }
    if (P.speed > 100.0) return false;
    if (recent && std::fabs(P.speed - L.speed) > 15.0 * u) return false;
    if (std::fabs(P.speed - N.speed) > 15.0 * v) return false;
    if (P.speed > 5.0) {
        if (recent && u < 2.0 && course_difference(L.course, P.course) > kHalfPi) return false;
        if (v < 2.0 && course_difference(N.course, P.course) > kHalfPi) return false;
    }
    if (recent && std::fabs(P.height - L.height) > 50.0 * u) return false;
    if (std::fabs(N.height - P.height) > 50.0 * v) return false;
    if (recent && u < 2.0 && v < 2.0 && std::fabs(N.height - 2.0 * P.height + L.height) > 15.0 * w) return false;
    return true;
}

}  // namespace gps
