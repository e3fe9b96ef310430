/*
 * Builds menu trees from a list of providers, where the smartphone marker ids decide where each
 * provider's item goes under the left and right soft keys. merge_provider_items adds one
 * provider's item, filled by its listener when it is a pop-up, either as a submenu or flattened
 * into the destination. The builders walk a copy of the provider list, and a listener is passed
 * down to every child that has none.
 */
#include "skinner/menus/menu_item.h"

#include <algorithm>

#include "skinner/core/ui_support.h"

namespace skinner {

const wchar_t* const kSmartphoneOk = L"#smartphone_ok#";
const wchar_t* const kSmartphoneMenu = L"#smartphone_menu#";
const wchar_t* const kSmartphoneTab = L"#smartphone_tab#";

void VBCollection::append(const MenuItem& item) { items_.push_back(item); }

MenuItem& VBCollection::operator[](int pos) {
    // An index out of range is a fatal report and does not return.
    if (pos < 0 || pos >= size()) ui_fatal(L"VBCollection::operator[]", L"pos is invalid");
    return items_[static_cast<size_t>(pos)];
}

const MenuItem& VBCollection::operator[](int pos) const {
    if (pos < 0 || pos >= size()) ui_fatal(L"VBCollection::operator[]", L"pos is invalid");
    return items_[static_cast<size_t>(pos)];
}

MenuItem::MenuItem(const std::wstring& id_, const std::wstring& text_) : id(id_), text(text_) {}

void MenuItem::set_default_listener(Listener* l) {
    // A child's own listener is kept; only items without one take l, all the way down the tree.
    if (!listener) listener = l;
    for (auto& child : children) child.set_default_listener(l);
}

void MenuItem::add_separator() {
    // Marks the last existing child, so it does nothing on an empty menu and repeated calls mark
    // the same child only once.
    if (!children.empty()) children[children.size() - 1].separator_after = true;
}

void collect_popup_items(const ProviderList& list, MenuItem& popup) {
    // A copy: a provider's fill_menu may add or remove providers.
    const ProviderList snapshot = list;
    for (auto* provider : snapshot) {
        MenuItem entry;
        provider->get_menu_item(entry);
        // Only providers whose item has the pop-up's id and a listener fill it; several matching
        // providers may each add items.
        if (entry.id != popup.id || !entry.listener) continue;
        entry.listener->fill_menu(popup);
        popup.set_default_listener(entry.listener);
    }
}

void merge_provider_items(MenuManager::Item* provider, MenuItem& destination, bool as_submenu) {
    MenuItem entry;
    provider->get_menu_item(entry);
    if (!provider->is_popup()) {
        destination.append(entry);
        return;
    }
    // A pop-up provider without a listener has nobody to fill it.
    if (entry.listener) entry.listener->fill_menu(entry);
    if (as_submenu) {
        destination.append(entry);
    } else {
        // When flattened, the children go straight into the destination, and the destination takes
        // the provider's text only when it has none.
        for (const auto& child : entry.children) destination.append(child);
        if (destination.text.empty()) destination.text = entry.text;
    }
    destination.set_default_listener(entry.listener);
}

namespace {

void finish_soft_key(MenuItem& key, const Translate& translate, const wchar_t* caption_key,
                     const wchar_t* caption_default) {
    // A single child replaces the key itself, so the key runs that item directly; two or more
    // children with no text get the translated caption, or the default when there is no
    // translator; no children leave the key unchanged.
    if (key.children.size() == 1) {
        MenuItem only = key.children[0];
        key = only;
    } else if (key.children.size() >= 2 && key.text.empty()) {
        key.text = translate ? translate(caption_key, caption_default) : std::wstring(caption_default);
    }
}

}  // namespace

void build_left_soft_key(const ProviderList& list, MenuItem& left, const Translate& translate) {
    const ProviderList snapshot = list;
    for (auto* provider : snapshot)
        if (provider->get_command_id() == kSmartphoneOk) merge_provider_items(provider, left, false);
    finish_soft_key(left, translate, L"menuSoftButtonOk", L"Action");
}

void build_right_soft_key(const ProviderList& list, MenuItem& right, const Translate& translate) {
    const ProviderList snapshot = list;
    for (auto* provider : snapshot) {
        const std::wstring id = provider->get_command_id();
        // Right key order: each ordinary provider as a submenu, then the menu providers flattened,
        // then each tab provider flattened between separators.
        if (id != kSmartphoneOk && id != kSmartphoneMenu && id != kSmartphoneTab)
            merge_provider_items(provider, right, true);
    }
    for (auto* provider : snapshot)
        if (provider->get_command_id() == kSmartphoneMenu) merge_provider_items(provider, right, false);
    for (auto* provider : snapshot) {
        if (provider->get_command_id() != kSmartphoneTab) continue;
        right.add_separator();
        merge_provider_items(provider, right, false);
        right.add_separator();
    }
    finish_soft_key(right, translate, L"menuSoftButtonMenu", L"Menu");
}

}  // namespace skinner
