#pragma once
// The map control ("map" inside the map panel): the current map plug-in draws
// the map, then the control draws the background track, the current track,
// the marks with their icons and the arrow at the last GPS position turned by
// its course. Dragging the stylus and the arrow keys move the view; a
// tap-and-hold on a mark opens the mark's menu, one on empty map (or Enter)
// asks for a new mark.
//
// One coordinate rule: the plug-in's screen coordinates are the map
// control's own pixels, (0, 0) its top-left corner. Every pointer position
// the control receives (form coordinates) has the control's position taken
// off before it reaches the plug-in; the plug-in draws into the control's
// rectangle with its (0, 0) there; tracks, marks and the arrow are drawn
// translated by the control's position.
//
// Skin keys of the control: "Track" (colour, and an integer whose tenth,
// scaled by the skin and at least 1, is the current track's half-width),
// "TrackBackground" (the same for the background track), "object" (the
// position arrow; its pivot is the middle of the picture's inner rectangle).
#include <memory>
#include <string>

#include "skinner/core/canvas.h"
#include "skinner/core/control.h"
#include "skinner/core/picture.h"

class Document;

namespace gps {
struct Mark;
}

namespace map {

class MapHost;
class PluginLibrary;

class ControlMap : public skinner::Control {
public:
    // Draws the tracks and marks of document and the last position its
    // settings hold.
    ControlMap(Document& document, MapHost* host, skinner::Container* owner, const std::wstring& name, int mode);
    ~ControlMap() override;

    void paint(skinner::Canvas& canvas, skinner::Point dirty_pos, skinner::Point dirty_size) override;
    void on_button_down(skinner::Point p, bool double_click) override;
    // A release 3 pixels or more from the press in x or y pans the view by
    // the drag (and switches follow off); a shorter one is a tap.
    void on_button_up(skinner::Point p, bool double_click) override;
    // The end of a tap-and-hold: the menu of the mark under the point, or a
    // new mark there.
    void on_context_up(skinner::Point p, bool double_click) override;
    // Enter: a new mark at the view centre; the arrows: half a view.
    bool on_key_down(skinner::Key key) override;
    void reload_properties() override;
    // A new size is handed to the plug-in at once as the view's size.
    void set_rect(skinner::Point pos, skinner::Point size) override;

    void load_properties();
    // Makes the point (control coordinates) the view centre, switches follow
    // off and tells the views "transformation". Nothing without a plug-in.
    void move_view_to(int x, int y);
    // The first mark (in list order) whose screen point lies less than 15
    // pixels from (x, y) (control coordinates) in both x and y; -1 for none.
    int find_mark_at(int x, int y);
    // Asks for a new mark at the view centre, or at (x, y) (control
    // coordinates), and adds it when the dialog is confirmed.
    void add_mark(bool at_centre, int x, int y);

    const skinner::Color& track_colour() const { return track_colour_; }
    double track_width() const { return track_width_; }
    const skinner::Color& background_colour() const { return background_colour_; }
    double background_width() const { return background_width_; }

    static constexpr int kDragThreshold = 3;
    static constexpr int kMarkHitHalfSize = 15;

private:
    PluginLibrary* plugin() const;
    void paint_map(skinner::Canvas& canvas, PluginLibrary& plugin);
    void paint_marks(skinner::Canvas& canvas, PluginLibrary& plugin);
    void paint_arrow(skinner::Canvas& canvas, PluginLibrary& plugin);
    void show_mark_menu(int index, skinner::Point form_point, skinner::Point point);
    void edit_mark(int old_index, const gps::Mark& mark);
    void remove_mark(int old_index, const gps::Mark& mark);

    Document& document_;
    MapHost* host_;
    skinner::Color track_colour_{};
    double track_width_ = 1.0;
    skinner::Color background_colour_{};
    double background_width_ = 1.0;
    skinner::Picture arrow_picture_;
    std::unique_ptr<skinner::Bitmap32> arrow_bitmap_;
    skinner::Point press_point_;
};

}  // namespace map
