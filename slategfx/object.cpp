/*
 * Gives every class a run-time record linked to its base's record, and answers kind-of questions
 * by following those links from an object's own record up to the root.
 */
#include "slategfx/object.h"

namespace telka_tech::slategfx {

bool runtime_class::is_derived_from(const runtime_class* other) const {
    for (const runtime_class* c = this; c; c = c->base)
        if (c == other) return true;
    return false;
}

const runtime_class object::classobject{"object", nullptr};

object::~object() = default;

const runtime_class* object::get_runtime_class() const { return &classobject; }

bool object::is_kind_of(const runtime_class* cls) const { return cls && get_runtime_class()->is_derived_from(cls); }

void object::Serialize(archive&) {}

}  // namespace telka_tech::slategfx
