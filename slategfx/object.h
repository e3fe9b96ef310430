#pragma once
// The root of the library's classes: a run-time class record per class, so a
// caller can ask whether an object is of a given class or derived from it
// (the layers' body handling and the raster cache rely on that test).
#include "slategfx/api.h"

namespace telka_tech::slategfx {

class archive;

// One record per class that carries run-time information: its name and the
// record of its base class (null for the root).
struct SLATEGFX_API runtime_class {
    const char* name;
    const runtime_class* base;

    // True when this class is `other` or derives from it.
    bool is_derived_from(const runtime_class* other) const;
};

class SLATEGFX_API object {
public:
    object() = default;
    virtual ~object();
    object(const object&) = default;
    object& operator=(const object&) = default;

    virtual const runtime_class* get_runtime_class() const;
    // True when the object's class is `cls` or derives from it.
    bool is_kind_of(const runtime_class* cls) const;
    // Reads or writes the object's stored form; the root stores nothing.
    virtual void Serialize(archive& ar);

    static const runtime_class classobject;
};

}  // namespace telka_tech::slategfx

// Inside a class body: the class's run-time record `class<name>` and its getter.
#define SLATEGFX_DECLARE_DYNAMIC(cls)      \
public:                                    \
    static const runtime_class class##cls; \
    const runtime_class* get_runtime_class() const override

// In one source file: defines the record with its name and its base record.
#define SLATEGFX_IMPLEMENT_DYNAMIC(qualified, cls, name, base_record)   \
    const runtime_class qualified::class##cls { name, &(base_record) }; \
    const runtime_class* qualified::get_runtime_class() const { return &class##cls; }
