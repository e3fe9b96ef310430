#pragma once
// The mark icon set: one picture per row of the mark icon table, cut from the
// icon picture "google.bmp" of the icons folder. The program builds the one
// set at start-up (a second one is the fatal report); the mark dialogs show
// its pictures, the icon picker lists its icons in the set's order.
#include <string>
#include <vector>

#include "base/document.h"
#include "gps/marks.h"
#include "skinner/core/picture.h"

namespace gps {

struct Icon {
    IconId id;
    skinner::Picture picture;
};

class Icons : public liba::Singleton<Icons> {
public:
    // The icons folder "%app_path%/icons".
    static std::wstring default_folder();

    // Registers the set (a second one ends the program through the fatal
    // report) and loads it from folder. A missing or unreadable icon picture
    // gives empty pictures; the set still has every icon.
    Icons();
    explicit Icons(const std::wstring& folder);
    ~Icons();

    // The picture of the first icon whose type and name equal the id's; the
    // empty picture when there is none.
    skinner::Picture& get_picture(const IconId& id);
    // The position of that icon in the set; -1 when there is none.
    int find(const IconId& id) const;
    // The width of the first icon's picture: the picker's cell size (32 when
    // the set is empty or that picture has no width).
    int cell_size() const;

    // In descending order of (type, name), names compared by their UTF-16
    // code units; an icon whose name is already there follows it.
    std::vector<Icon> icons;

private:
    void load(const std::wstring& folder);

    skinner::Picture empty_;
};

}  // namespace gps
