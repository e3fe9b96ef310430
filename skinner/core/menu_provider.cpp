/*
 * Keeps a form's menu provider list in ascending priority order as providers are added, and takes
 * providers out of it.
 */
#include "skinner/core/menu_provider.h"

#include <algorithm>

namespace skinner {

void insert_provider_sorted(ProviderList& list, MenuManager::Item* provider) {
    list.push_back(provider);
    // The stable sort keeps equal priorities in insertion order, so a new provider lands after
    // those already there with its priority.
    std::stable_sort(list.begin(), list.end(),
                     [](MenuManager::Item* a, MenuManager::Item* b) { return a->get_priority() < b->get_priority(); });
}

void remove_provider(ProviderList& list, MenuManager::Item* provider) {
    // Erase-remove drops every copy of the pointer; a provider not in the list leaves it
    // unchanged.
    list.erase(std::remove(list.begin(), list.end(), provider), list.end());
}

}  // namespace skinner
