/*
 * Forwards each map view change to the Document's views as the transformation hint, optionally
 * taking one transformation's listener slot while it lives.
 */
#include "app/map/transformation_broadcast.h"

#include "app/document/document.h"

namespace map {

TransformationBroadcast::TransformationBroadcast(Document& document) : document_(document) {}

TransformationBroadcast::TransformationBroadcast(Document& document, Transformation& transformation)
    : document_(document), watched_(&transformation), previous_(transformation.set_listener(this)) {}

TransformationBroadcast::~TransformationBroadcast() {
    // Only the watching constructor sets watched_; its earlier listener is restored.
    if (watched_) watched_->set_listener(previous_);
}

void TransformationBroadcast::on_transformation_changed() { document_.notify_views(Hint::of(Hint::kTransformation)); }

}  // namespace map
