/*
 * Computes the arrow, distance, icon and name from the document's settings. Three events trigger
 * that recomputation: a document hint, the first fix after a silence, and the loss of the
 * receiver.
 */
#include "app/dashboard/gadgets/direction.h"

#include <cmath>

#include "gps/controls/mark_editor.h"
#include "skinner/controls/arrow.h"
#include "skinner/controls/frame.h"

namespace {
// Used to turn the latitude from degrees into radians for std::cos.
constexpr double kPi = 3.14159265358979323846;
}

GadgetDirection::GadgetDirection(Document& document, skinner::Form* form, skinner::Properties* properties,
                                 const std::wstring& section, int mode, skinner::Listener* parent_listener)
    : Gadget(form, properties, section, mode, parent_listener), gps::Control(&document.group()), document_(document),
      direction_(std::make_unique<skinner::ControlArrow>(this, L"frmDirection", skinner::kModeNormal)),
      distance_(std::make_unique<skinner::ControlFrame>(this, L"frmDistance", skinner::kModeNormal)),
      name_(std::make_unique<skinner::ControlFrame>(this, L"frmName", skinner::kModeNormal)),
      no_direction_(std::make_unique<skinner::ControlFrame>(this, L"frmNoDirection", skinner::kModeNormal)),
      icon_(std::make_unique<skinner::ControlPicture>(this, L"frmIcon", skinner::kModeNormal)) {
    // Attached before the first update, so no hint sent after construction is missed.
    document_.attach_view(this);
    update();
}

GadgetDirection::~GadgetDirection() = default;

void GadgetDirection::update(const Hint& hint) {
    // Hints without these three flags leave the display as it is.
    if (hint.direction || hint.measure || hint.position) update();
}

void GadgetDirection::on_position(gps::Driver*, const gps::GPSPoint&, const liba::DateTime&) {
    // Only the first fix after the start or after a silence redraws here; later fixes return at
    // once.
    if (course_heard_) return;
    course_heard_ = true;
    update();
}

void GadgetDirection::on_state(gps::Driver* driver) {
    // Redraws only on the change from heard to not heard.
    if (gps::receiver_heard(driver) || !course_heard_) return;
    course_heard_ = false;
    update();
}

bool GadgetDirection::available(const gps::Mark& destination, const gps::GPSPoint& last) {
    // Both are compared with their default-constructed values.
    return destination != gps::Mark() && last != gps::GPSPoint();
}

double GadgetDirection::bearing(const gps::GPSPoint& from, const gps::GPSPoint& to) {
    // std::remainder takes the short way: a difference of 350 becomes -10. Example: from latitude
    // 60, longitude 10, course 0, to latitude 60, longitude 12: east = 2 * cos(60°) = 1, north =
    // 0, and atan2(1, 0) = pi/2, which points east.
    double east = std::remainder(to.longitude - from.longitude, 360.0);
    east *= std::cos(from.latitude * kPi / 180.0);
    const double north = to.latitude - from.latitude;
    return std::atan2(east, north) - from.course;
}

void GadgetDirection::update() {
    Settings& settings = document_.settings();
    const gps::GPSPoint last = settings.get_last_position();
    const gps::Mark destination = settings.get_direction();
    if (available(destination, last)) {
        const double metres = last.distance(destination.position);
        distance_->set_text(gps::format_distance(metres, get_properties()->get_translator(), settings.measure, 0.5, 1));
        icon_->set_picture(gps::controls::icon_picture(destination.icon));
        name_->set_text(destination.name.shown());
        // A copy, so the stored last position keeps its course.
        gps::GPSPoint from = last;
        if (!course_heard_) from.course = 0.0;
        direction_->set_angle(bearing(from, destination.position));
        // Invalidated explicitly after the angle changes.
        direction_->invalidate();
        no_direction_->set_visible(false);
    } else {
        // With no way to show, the texts and icon are emptied and the placeholder frame is shown.
        distance_->set_text(std::wstring());
        name_->set_text(std::wstring());
        icon_->set_picture(skinner::Picture());
        no_direction_->set_visible(true);
    }
}
