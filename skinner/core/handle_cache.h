#pragma once
// The process-wide caches behind the Picture and Font handles: an ordered map
// from key to {reference count, value}, which exists while at least one
// handle of its kind exists (also an empty one). UI thread only.
#include <cstddef>
#include <map>

namespace skinner {

template <class Key, class Value>
class HandleCache {
public:
    struct Entry {
        int refs = 0;
        Value value{};
    };
    using Node = std::pair<const Key, Entry>;

    void handle_born() {
        if (handles_++ == 0) map_ = new std::map<Key, Entry>;
    }
    void handle_died() {
        if (--handles_ == 0) {
            delete map_;
            map_ = nullptr;
        }
    }
    // The entry of key, made by make(stored) when absent, where stored is the
    // map's own copy of the key: it stays in place as long as the entry, so
    // the value may keep a reference to it. Its count + 1.
    template <class Make>
    Node* acquire(const Key& key, Make make) {
        auto it = map_->find(key);
        if (it == map_->end()) {
            it = map_->emplace(key, Entry{}).first;
            it->second.value = make(it->first);  // making may not reach the cache again
        }
        ++it->second.refs;
        return &*it;
    }
    static void add_ref(void* node) {
        if (node) ++static_cast<Node*>(node)->second.refs;
    }
    // Count - 1; at 0 destroy(value) runs and the entry goes.
    template <class Destroy>
    void release(void* node, Destroy destroy) {
        if (node == nullptr || map_ == nullptr) return;
        Node* n = static_cast<Node*>(node);
        if (--n->second.refs == 0) {
            destroy(n->second.value);
            map_->erase(n->first);
        }
    }
    static Node* node(void* entry) { return static_cast<Node*>(entry); }
    std::size_t entries() const { return map_ ? map_->size() : 0; }
    std::size_t handles() const { return handles_; }

private:
    std::map<Key, Entry>* map_ = nullptr;
    std::size_t handles_ = 0;
};

}  // namespace skinner
