#pragma once
// Menu entries and menu providers. Menus are trees of plain entries built
// afresh from the form's providers whenever a bar, soft key or pop-up is
// shown, and thrown away afterwards.
#include <functional>
#include <string>
#include <vector>

#include "skinner/core/listener.h"
#include "skinner/core/menu_provider.h"
#include "skinner/core/properties.h"

namespace skinner {

class MenuItem;

// The ordered child entries of a menu entry. Indexing outside it is the fatal
// report "pos is invalid".
class VBCollection {
public:
    // The members that need MenuItem whole are defined behind it.
    void append(const MenuItem& item);
    int size() const;
    bool empty() const;
    MenuItem& operator[](int pos);
    const MenuItem& operator[](int pos) const;
    void clear();
    std::vector<MenuItem>::iterator begin();
    std::vector<MenuItem>::iterator end();
    std::vector<MenuItem>::const_iterator begin() const;
    std::vector<MenuItem>::const_iterator end() const;

private:
    std::vector<MenuItem> items_;
};

class MenuItem {
public:
    MenuItem(const std::wstring& id_ = std::wstring(), const std::wstring& text_ = std::wstring());

    VBCollection children;
    std::wstring id;
    Listener* listener = nullptr;
    std::wstring text;
    std::wstring shortcut;
    bool enabled = true;
    bool separator_after = false;
    bool checked = false;
    int image_index = -1;

    void set_listener(Listener* l) { listener = l; }
    // Gives the listener to this entry and every descendant that has none.
    void set_default_listener(Listener* l);
    // Marks a separator after the last child; nothing without children.
    void add_separator();
    void append(const MenuItem& child) { children.append(child); }
};

inline int VBCollection::size() const { return static_cast<int>(items_.size()); }
inline bool VBCollection::empty() const { return items_.empty(); }
inline void VBCollection::clear() { items_.clear(); }
inline std::vector<MenuItem>::iterator VBCollection::begin() { return items_.begin(); }
inline std::vector<MenuItem>::iterator VBCollection::end() { return items_.end(); }
inline std::vector<MenuItem>::const_iterator VBCollection::begin() const { return items_.begin(); }
inline std::vector<MenuItem>::const_iterator VBCollection::end() const { return items_.end(); }

// Ids of the soft-key placement.
extern const wchar_t* const kSmartphoneOk;    // "#smartphone_ok#"
extern const wchar_t* const kSmartphoneMenu;  // "#smartphone_menu#"
extern const wchar_t* const kSmartphoneTab;   // "#smartphone_tab#"

// Every provider whose entry id equals the pop-up's id fills it.
void collect_popup_items(const ProviderList& list, MenuItem& popup);
void merge_provider_items(MenuManager::Item* provider, MenuItem& destination, bool as_submenu);
void build_left_soft_key(const ProviderList& list, MenuItem& left, const Translate& translate);
void build_right_soft_key(const ProviderList& list, MenuItem& right, const Translate& translate);

}  // namespace skinner
