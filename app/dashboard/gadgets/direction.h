#pragma once
// The way to the destination mark: an arrow turned toward it (relative to
// the course of the last fix), the distance in the user's unit system, and
// the mark's icon and name. Without a destination, or before the first fix,
// it says so instead. While no receiver is heard (none, or one taken for
// gone, until its next fix) the last fix's course is no longer so: the arrow
// then points as from a course of 0, north up, as the compass rests.
#include <string>

#include "app/dashboard/gadget.h"
#include "app/document/document.h"
#include "gps/marks.h"
#include "gps/receiver/control_group.h"

namespace skinner {
class ControlArrow;
class ControlFrame;
class ControlPicture;
}  // namespace skinner

class GadgetDirection : public Gadget, public gps::Control, public liba::Document<Document, Hint>::View {
public:
    // A view of document, showing the destination and last position of its
    // settings, and a listener of its GPS group (whether a receiver is heard).
    GadgetDirection(Document& document, skinner::Form* form, skinner::Properties* properties,
                    const std::wstring& section, int mode, skinner::Listener* parent_listener);
    ~GadgetDirection() override;

    std::wstring get_name() const override { return L"direction"; }
    // Redraws on a new destination, unit system or last position.
    void update(const Hint& hint) override;
    // Recomputes everything it shows from the settings.
    void update();
    // A fix: the course counts (again).
    void on_position(gps::Driver* driver, const gps::GPSPoint& point, const liba::DateTime& time) override;
    // A receiver taken for gone, or none: the course no longer counts.
    void on_state(gps::Driver* driver) override;

    // The arrow's angle in radians, clockwise, from a fix (with its course)
    // toward a point: the longitude difference, taken the short way round, is
    // scaled by the cosine of the fix's latitude, so the bearing is true on
    // the ground and not on the plain degree grid.
    static double bearing(const gps::GPSPoint& from, const gps::GPSPoint& to);
    // Whether there is a way to show: a destination other than the empty mark
    // and a stored fix other than the empty point.
    static bool available(const gps::Mark& destination, const gps::GPSPoint& last);

private:
    Document& document_;
    // A fix was heard since the start or since the receiver was last gone.
    bool course_heard_ = false;
    std::unique_ptr<skinner::ControlArrow> direction_;
    std::unique_ptr<skinner::ControlFrame> distance_;
    std::unique_ptr<skinner::ControlFrame> name_;
    std::unique_ptr<skinner::ControlFrame> no_direction_;
    std::unique_ptr<skinner::ControlPicture> icon_;
};
