#pragma once
// The host's copy of the map view: centre, scale, rotation and the size of
// the map view, kept in step with the current map plug-in. Every change goes
// through set(), which hands the view to the plug-in (TransformationSet),
// reads back what it applied (TransformationGet) and tells the listener it
// was given (in the program, the Document's "transformation" hint to its
// views).
//
// Every value a plug-in hands back is checked: outputs are initialised before
// each call, and a value left unwritten or not finite counts as a failure.
#include "gps/transformation.h"
#include "platform/sys/module.h"
#include "plugins/abi/plugin_abi.h"

namespace map {

class PluginLibrary;

// Told after the map view changed.
class TransformationListener {
public:
    virtual ~TransformationListener() = default;
    virtual void on_transformation_changed() = 0;
};

class Transformation : public gps::Transformation {
public:
    // Looks up the five transformation functions of the loaded plug-in;
    // listener (not owned, may be null) is told of every change of the view.
    explicit Transformation(plat::Module library, TransformationListener* listener = nullptr);

    int convert_to_screen(double longitude, double latitude, double* x, double* y) override;
    int convert_from_screen(double x, double y, double* longitude, double* latitude) override;
    void set_scale(double scale) override;
    void set_position(double longitude, double latitude) override;
    void set_angle(double angle) override;
    double angle() const override { return angle_; }

    void set(double longitude, double latitude, double scale, double angle, int width, int height);
    // Hands the view as it is to the plug-in again (after it took up a state
    // of its own, such as a map it reopened) and reads back what it applied.
    void reapply();
    // Makes the geographic position under a screen point the new centre;
    // nothing changes when the plug-in gives no position for it.
    void centre_on_screen_point(double x, double y);
    // The plug-in's step nearest to scale; the next larger (out) or smaller
    // one. The scale itself when the plug-in answers no finite number.
    double normalize_scale(double scale);
    double zoom(double scale, bool out);
    // Ground distance in metres covered by the longer side of the view.
    double get_extent() const override;
    // Shows the box whole: the smallest step it fits in, centred on it.
    // False, with nothing changed, for an empty box or an empty view.
    bool fit_with_box(double longitude1, double latitude1, double longitude2, double latitude2, int width, int height);

    double scale() const { return scale_; }
    double longitude() const override { return longitude_; }
    double latitude() const override { return latitude_; }
    double width() const { return width_; }
    double height() const { return height_; }
    // All five functions were found and the plug-in as a whole is usable.
    bool is_usable() const { return usable_; }
    // Another listener (or none); returns the one told until now.
    TransformationListener* set_listener(TransformationListener* listener);

private:
    friend class PluginLibrary;

    double scale_ = 1.0;
    double longitude_ = 0.0;
    double latitude_ = 0.0;
    double angle_ = 0.0;
    plat::Module library_;
    TransformationListener* listener_;
    double width_ = 0.0;
    double height_ = 0.0;
    WrTransformationSetFn transformation_set_ = nullptr;
    WrTransformationGetFn transformation_get_ = nullptr;
    WrTransformationConvertToScreenFn convert_to_screen_ = nullptr;
    WrTransformationConvertFromScreenFn convert_from_screen_ = nullptr;
    WrTransformationGetScaleFn get_scale_ = nullptr;
    bool usable_ = false;
};

}  // namespace map
