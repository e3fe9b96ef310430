#pragma once
// The painting model: a paint object is anything that can draw itself onto a
// paint; a paint is a drawing surface. A paint holds a memory device context
// of the platform with a back buffer selected, whose pixel memory is the
// surface that direct writers use:
//   24 bits per pixel, bytes blue, green, red; rows of ((w x 24 + 31) / 32) x 4
//   bytes, bottom row first, so pixel (x, y) of the rectangle (y down from its
//   top) begins at byte (h - 1 - y) x stride + 3 x; buffer (0, 0) is the
//   target point (rect.left, rect.top).
// Paints live on the stack or inside other objects, never on the free store.
#include <cstddef>
#include <vector>

#include "platform/core/geometry.h"
#include "slategfx/api.h"
#include "slategfx/object.h"

namespace plat {
class Bitmap;
class Dc;
}  // namespace plat

namespace telka_tech::slategfx {

class SLATEGFX_API paint : public object {
    SLATEGFX_DECLARE_DYNAMIC(paint);

public:
    // How a painter prepares its back buffer; other values leave it as made
    // (all zero, black).
    enum fill_type { fill_background = 2, fill_copy_target = 32 };

    class SLATEGFX_API paint_object : public object {
        SLATEGFX_DECLARE_DYNAMIC(paint_object);

    public:
        virtual bool draw(paint* p) const = 0;
        virtual bool is_valid(paint* p) const;
        const plat::Rect& get_rect() const { return rect_; }

    protected:
        plat::Rect rect_;  // where the object draws, in target coordinates
    };

    // A list that owns its objects.
    class SLATEGFX_API paint_object_list : public paint_object {
        SLATEGFX_DECLARE_DYNAMIC(paint_object_list);

    public:
        paint_object_list() = default;
        explicit paint_object_list(const plat::Rect& rect) { paint_object_list::create(rect); }
        ~paint_object_list() override;
        paint_object_list(const paint_object_list&) = delete;
        paint_object_list& operator=(const paint_object_list&) = delete;

        virtual bool create(const plat::Rect& rect);
        // False for a null object or one whose is_valid(nullptr) is false;
        // otherwise the list takes it.
        virtual bool push_back(paint_object* object);
        // Destroys every object (each once, also one held at several places)
        // and empties the list; false when it was empty.
        virtual bool clear();
        // Inserts the object count times at index (index == size appends).
        virtual bool insert(unsigned index, paint_object* object, unsigned count);
        // Drops count pointers from index on without destroying them: the
        // caller owns those objects again.
        virtual bool remove(unsigned index, unsigned count);
        // Asks every object to draw, in order; true only when all did.
        bool draw(paint* p) const override;
        bool is_valid(paint* p) const override;

        bool empty() const { return objects_.empty(); }
        unsigned size() const { return static_cast<unsigned>(objects_.size()); }
        paint_object* at(unsigned i) const { return i < objects_.size() ? objects_[i] : nullptr; }
        paint_object* operator[](unsigned i) const { return at(i); }

    protected:
        std::vector<paint_object*> objects_;
    };

    paint(plat::Dc* target, fill_type f);
    ~paint() override;
    paint(const paint&) = delete;
    paint& operator=(const paint&) = delete;

    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

    // Null object: false; else the object's draw on this paint.
    virtual bool draw(const paint_object* object);
    // Puts the back buffer on the target.
    virtual bool flush() = 0;

    const plat::Rect* get_rect() const { return &rect_; }
    unsigned char* get_surface() const { return surface_; }
    // Bytes per row of the surface.
    int get_stride() const { return ((rect_.width() * 24 + 31) / 32) * 4; }
    // The memory device context the back buffer is selected into.
    plat::Dc* get_dc() const { return dc_; }
    plat::Dc* get_target() const { return target_; }

protected:
    virtual bool create(fill_type f) = 0;
    void release_back_buffer();

    plat::Bitmap* bitmap_ = nullptr;
    plat::Bitmap* previous_ = nullptr;
    plat::Dc* target_;
    plat::Rect rect_;
    unsigned char* surface_ = nullptr;
    plat::Dc* dc_ = nullptr;
};

}  // namespace telka_tech::slategfx
