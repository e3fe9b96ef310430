#pragma once
// Singleton and document/view templates.
//
// Singleton<T>: one process-wide instance of T (one per copy of this library:
// a plug-in with its own copy has its own). A second construction is the
// fatal report "Singleton is already instantiated" at "Singleton::Singleton()".
//
// Document<D, H>: the document side of document/view. Views attach themselves
// to the document they are given (normally in their constructor) and leave
// its list in their destructor; a view that outlives its document has
// nothing to leave. notify_views(hint) calls update(hint) on every view in
// attach order. The broadcast walks a snapshot of the list and skips views
// that left it in the meantime, so a view may be destroyed (its own or
// another) inside update().
#include <algorithm>
#include <vector>

#include "base/fatal.h"

namespace liba {

template <class T>
class Singleton {
public:
    // Turned into a T only when asked: while this base is being built the T
    // around it does not exist yet (for a T with virtual functions, not even
    // its type), so it is kept as the base until then.
    static T* instance() { return static_cast<T*>(instance_); }

protected:
    Singleton() {
        if (instance_) fatal_error(L"Singleton::Singleton()", L"Singleton is already instantiated");
        instance_ = this;
    }
    ~Singleton() { instance_ = nullptr; }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline Singleton* instance_ = nullptr;
};

template <class D, class H>
class Document : public Singleton<D> {
public:
    class View {
    public:
        View() = default;
        virtual ~View() {
            if (document_) document_->detach_view(this);
        }
        virtual void update(const H& /*hint*/) {}
        View(const View&) = delete;
        View& operator=(const View&) = delete;

    private:
        friend Document;
        // The document the view is attached to; none before and after.
        Document* document_ = nullptr;
    };

    Document() = default;
    ~Document() {
        for (View* v : views_) v->document_ = nullptr;
        views_.clear();
    }

    void attach_view(View* view) {
        if (!view) return;
        views_.push_back(view);
        view->document_ = this;
    }

    void detach_view(View* view) {
        views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
        if (view && view->document_ == this) view->document_ = nullptr;
    }

    void notify_views(const H& hint) {
        const std::vector<View*> snapshot = views_;
        for (View* v : snapshot) {
            if (std::find(views_.begin(), views_.end(), v) == views_.end()) continue;
            v->update(hint);
        }
    }

    const std::vector<View*>& views() const { return views_; }

private:
    std::vector<View*> views_;
};

}  // namespace liba
