#pragma once
// The program's assembly: the mark icon set, the skin and language holder,
// the Document (settings, marks and tracks of the program folder) and the
// main form, made in the order a start needs them and ended in reverse (the
// main form first, the icon set last). The program's start builds itself
// through it, and so do the main form and dashboard tests, the dashboard
// demo and the document benchmark: the start does its own steps between
// (the map path of the command line, the GPS driver), the demo and the
// dashboard tests put a stand-in of the main form on what it holds.
#include <memory>
#include <string>

#include "app/document/document.h"
#include "gps/controls/icons.h"
#include "skinner/core/properties.h"

class FormMain;

// Loads the skin at path into properties for the screen and its work area
// as they are now; the forms of properties take it up at once.
void load_skin_for_screen(skinner::Properties& properties, const std::wstring& path);

class Program {
public:
    // The icon set of the program folder, an empty skin and language holder,
    // then the Document.
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The skin the settings name, for the screen as it is now, then the
    // language the settings name. When the chosen skin cannot be used (it
    // does not load, or has no main form for the screen), the shipped skin
    // (Settings::get_default_skin) is loaded instead and the log says so;
    // the setting still names the chosen skin.
    void load_look();
    // Builds the main form on the Document and the look (new_map: the start
    // names a map of its own, see FormMain); the one main form stays until
    // close_main_form() or the end.
    FormMain& open_main_form(bool new_map = false);
    // The main form goes; its views and listeners leave the Document.
    void close_main_form();

    gps::Icons& icons() { return icons_; }
    skinner::Properties& properties() { return properties_; }
    Document& document() { return document_; }
    // The main form, or null before open_main_form().
    FormMain* main_form() { return form_.get(); }

private:
    gps::Icons icons_;
    skinner::Properties properties_;
    Document document_;
    std::unique_ptr<FormMain> form_;
};
