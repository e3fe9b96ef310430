#pragma once
// The link between the map transformation and the Document: while it lives,
// every change of the map view (map::Transformation::set) is told to the
// Document's views as the hint "transformation", so the tracks project again,
// the map panel follows and the view is stored. The listener registered
// before it is restored at its end.
#include "app/map/transformation.h"

namespace map {

class TransformationBroadcast : public TransformationListener {
public:
    TransformationBroadcast();
    ~TransformationBroadcast() override;
    TransformationBroadcast(const TransformationBroadcast&) = delete;
    TransformationBroadcast& operator=(const TransformationBroadcast&) = delete;

    void on_transformation_changed() override;

private:
    TransformationListener* previous_;
};

}  // namespace map
