#pragma once
// What the map view (the map panel and the map control) needs of the
// program's main form: the map plug-in in use. The main form owns the list of
// plug-ins and implements this; the map view demo and the tests implement it
// over one plug-in of their own.
namespace map {

class PluginLibrary;

class MapHost {
public:
    virtual ~MapHost() = default;
    // The plug-in that draws the map and owns the map view's transformation;
    // null while there is none. Asked again at every use, never kept.
    virtual PluginLibrary* current_plugin() = 0;
};

}  // namespace map
