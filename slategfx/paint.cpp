// The paint base, paint objects and the owning list.
#include "slategfx/paint.h"

#include <algorithm>
#include <unordered_set>

#include "platform/gdi/gdi.h"

namespace telka_tech::slategfx {

SLATEGFX_IMPLEMENT_DYNAMIC(paint, paint, "paint", object::classobject)
SLATEGFX_IMPLEMENT_DYNAMIC(paint::paint_object, paint_object, "paint::paint_object", object::classobject)
SLATEGFX_IMPLEMENT_DYNAMIC(paint::paint_object_list, paint_object_list, "paint::paint_object_list",
                           paint::paint_object::classpaint_object)

paint::paint(plat::Dc* target, fill_type) : target_(target) {}

// The back buffer goes first because releasing it selects the earlier bitmap back into the memory
// context, which must still exist then.
paint::~paint() {
    release_back_buffer();
    if (dc_) plat::delete_dc(dc_);
    dc_ = nullptr;
}

void paint::release_back_buffer() {
    if (!bitmap_) return;
    // The earlier bitmap is selected back before the back buffer is deleted, so the bitmap being
    // deleted is no longer the selected one.
    if (dc_ && previous_) plat::select_bitmap(dc_, previous_);
    plat::delete_object(bitmap_);
    bitmap_ = nullptr;
    previous_ = nullptr;
    // The surface lay in the back buffer's pixel memory, so it is cleared along with it.
    surface_ = nullptr;
}

bool paint::draw(const paint_object* object) { return object && object->draw(this); }

bool paint::paint_object::is_valid(paint*) const { return true; }

// ------------------------------------------------------------- object list

paint::paint_object_list::~paint_object_list() { paint_object_list::clear(); }

bool paint::paint_object_list::create(const plat::Rect& rect) {
    rect_ = rect;
    return true;
}

bool paint::paint_object_list::push_back(paint_object* object) {
    // Validity is checked with no paint, so an empty list, which is never valid, cannot be added
    // to another list.
    if (!object || !object->is_valid(nullptr)) return false;
    objects_.push_back(object);
    return true;
}

bool paint::paint_object_list::clear() {
    if (objects_.empty()) return false;
    // An object inserted at several places is destroyed once.
    std::unordered_set<paint_object*> done;
    for (paint_object* o : objects_)
        if (o && done.insert(o).second) delete o;
    objects_.clear();
    rect_ = plat::Rect{};
    return true;
}

bool paint::paint_object_list::insert(unsigned index, paint_object* object, unsigned count) {
    if (!object || !object->is_valid(nullptr) || index > objects_.size()) return false;
    // A count of 0 inserts nothing and still returns true.
    objects_.insert(objects_.begin() + index, count, object);
    return true;
}

bool paint::paint_object_list::remove(unsigned index, unsigned count) {
    if (index >= objects_.size()) return false;
    // The count is cut to what remains: with 5 pointers, index 3 and count 10, two are dropped.
    const size_t n = std::min<size_t>(count, objects_.size() - index);
    objects_.erase(objects_.begin() + index, objects_.begin() + static_cast<std::ptrdiff_t>(index + n));
    return true;
}

bool paint::paint_object_list::draw(paint* p) const {
    if (objects_.empty() || !p) return false;
    bool all = true;
    // Null entries are skipped and do not make the result false.
    for (const paint_object* o : objects_)
        if (o && !o->draw(p)) all = false;
    return all;
}

bool paint::paint_object_list::is_valid(paint*) const { return !objects_.empty(); }

}  // namespace telka_tech::slategfx
