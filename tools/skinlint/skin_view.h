#pragma once
// A staged skin as the program sees it: the validated property file, the
// form-variant choice for a screen, the typed property reads, and the checks
// of its pictures and fonts.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "requirements.h"
#include "skinner/skinfile/skin_archive.h"
#include "skinner/skinfile/skin_file.h"

namespace skinlint {

// One screen a skin is checked on: the size the screen variant is chosen for
// and the work area the forms must fit.
struct Place {
    Screen screen;
    liba::Point work_area{0, 0};
    int scale = 1;
    std::string label;  // how messages name it
};

class SkinView {
public:
    // Loads and validates the skin; false with a reason.
    bool load(const std::string& path, std::string& reason);
    const std::string& path() const { return path_; }
    const skinner::SkinData& data() const { return data_; }

    // The screen-variant choice for a screen; false when none fits.
    bool place_for(const Screen& screen, liba::Point work_area, Place& out) const;

    // The form variant the program selects for a name on a place: the widest,
    // then tallest, fitting variant for the device, the later one on a tie.
    // 0 when none fits. name_out is the chosen section's name.
    uint32_t select_form(const std::string& name, const Place& place, std::string& name_out) const;
    uint32_t find_control(uint32_t form, const std::string& name) const;
    uint32_t find_kind(const std::string& name) const;

    bool has(uint32_t node, const std::string& key, skinner::RecordKind kind) const;
    std::optional<std::string> read_string(uint32_t node, const std::string& key) const;
    std::optional<int> read_int(uint32_t node, const std::string& key) const;
    std::optional<liba::Point> read_point(uint32_t node, const std::string& key) const;
    // The auto controls of a form node: (name, kind).
    std::vector<std::pair<std::string, std::string>> autos(uint32_t form) const;
    // Every "Text" string of every section.
    std::vector<std::string> texts() const;

    // Each picture of the table is found and decodes; each picture entry of
    // the archive decodes; masks, alpha and pre-doubled pictures have the
    // matching size. Problems go to out.
    void check_pictures(std::vector<std::string>& out) const;
    // Each font description parses; with a face given, every font uses it.
    void check_fonts(const std::vector<std::pair<std::string, Where>>& faces, std::vector<std::string>& out) const;

private:
    std::string path_;
    skinner::SkinData data_;
};

// "FOLDER/NAME.ext" of the first picture file beside a path that exists
// (png, bmp, gif, jpg, the order the program tries); empty when none.
std::string picture_beside(const std::string& folder, const std::string& name);
// Decodes a picture file or bytes; the size when it decodes.
std::optional<liba::Point> decode_size(const std::string& bytes, std::string& error);

std::string narrow(const std::u16string& units);
std::u16string units(const std::string& utf8);

}  // namespace skinlint
