#pragma once
// Menu providers: what a form carries of its menu. Each provider gives one
// top-level entry of the form's menu bar, soft keys or pop-up menu; the menus
// (skinner/menus) build their trees from the form's provider list.
#include <string>
#include <vector>

namespace skinner {

class MenuItem;

class MenuManager {
public:
    // A menu provider: one top-level entry of a form's menu.
    class Item {
    public:
        virtual ~Item() = default;
        virtual void get_menu_item(MenuItem& out) = 0;
        virtual bool is_popup() = 0;
        virtual std::wstring get_command_id() = 0;
        virtual int get_priority() = 0;
    };
};

using ProviderList = std::vector<MenuManager::Item*>;

// Inserts a provider keeping the list sorted by ascending priority (stable).
void insert_provider_sorted(ProviderList& list, MenuManager::Item* provider);
// Removes every occurrence.
void remove_provider(ProviderList& list, MenuManager::Item* provider);

}  // namespace skinner
