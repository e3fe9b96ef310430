#pragma once
// The link between the map view and the Document: told of a change of the
// map view (map::Transformation::set), it sends the Document's views the hint
// "transformation", so the tracks project again, the map panel follows and
// the view is stored. The main form gives it to every plug-in it loads; a
// form over a plug-in it does not own (the map view demo's) has it listen to
// that plug-in's transformation while it lives.
#include "app/map/transformation.h"

class Document;

namespace map {

class TransformationBroadcast : public TransformationListener {
public:
    explicit TransformationBroadcast(Document& document);
    // Listens to transformation from now on; at its end the listener the
    // transformation had before is given back.
    TransformationBroadcast(Document& document, Transformation& transformation);
    ~TransformationBroadcast() override;
    TransformationBroadcast(const TransformationBroadcast&) = delete;
    TransformationBroadcast& operator=(const TransformationBroadcast&) = delete;

    void on_transformation_changed() override;

private:
    Document& document_;
    Transformation* watched_ = nullptr;
    TransformationListener* previous_ = nullptr;
};

}  // namespace map
