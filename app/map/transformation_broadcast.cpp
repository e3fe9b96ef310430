#include "app/map/transformation_broadcast.h"

#include "app/document/document.h"

namespace map {

TransformationBroadcast::TransformationBroadcast() : previous_(set_transformation_listener(this)) {}

TransformationBroadcast::~TransformationBroadcast() { set_transformation_listener(previous_); }

void TransformationBroadcast::on_transformation_changed() {
    if (Document* document = Document::instance()) document->notify_views(Hint::of(Hint::kTransformation));
}

}  // namespace map
