#pragma once
// The skin and language holder. One Properties object carries the loaded skin
// (PropertiesImpl: the validated property file, its pictures and fonts, the
// chosen scale) and the loaded language file, answers typed lookups addressed
// by (section, control, key, default), picks the form variant that fits the
// work area, and has every form of the holder reload when a new skin or
// language file is loaded.
//
// Sections: a non-empty section name is a form (chosen by variant), the
// control name a control of it; an empty section name looks the control name
// up among the kind sections. A missing section is the fatal report; a missing
// key gives the caller's default. The scale multiplies only stored values.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "skinner/core/canvas.h"
#include "skinner/core/font.h"
#include "skinner/core/picture.h"
#include "skinner/skinfile/skin_file.h"

namespace liba {
class StringTranslator;
}

namespace skinner {

// (key, default) -> the language text, or the default.
using Translate = std::function<std::wstring(const std::wstring& key, const std::wstring& def)>;

// A system cursor named in a skin. id 0 is the empty value (the arrow).
struct Cursor {
    int id = 0;  // the system cursor number, e.g. 32512 for ARROW
    // One of ARROW, HAND, IBEAM, SIZENESW, SIZENS, SIZENWSE, SIZEWE, WAIT,
    // SIZEALL, NO, HELP, APPSTARTING (exact case); false for anything else.
    static bool parse(const std::wstring& text, Cursor& out);
    bool empty() const { return id == 0; }
    bool operator==(const Cursor&) const = default;
};

// Layout anchors of a control side.
enum AnchorMode { MIN_SIDE = 0, BOTH_SIDE = 1, MAX_SIDE = 2, RATIO = 3, CENTER = 4 };
// Exact names MIN_SIDE, BOTH_SIDE, MAX_SIDE, RATIO, CENTER; false (and out
// unchanged) otherwise.
bool parse_anchor_mode(const std::wstring& text, AnchorMode& out);

class PropertiesImpl {
public:
    PropertiesImpl();
    PropertiesImpl(const std::wstring& path, Point screen, Point work_area);
    virtual ~PropertiesImpl();
    PropertiesImpl(const PropertiesImpl&) = delete;
    PropertiesImpl& operator=(const PropertiesImpl&) = delete;

    bool has_header() const { return data_.valid(); }
    const SkinData& data() const { return data_; }
    const std::wstring& path() const { return path_; }
    int scale() const { return scale_; }
    Point work_area() const { return work_area_; }
    Point screen() const { return screen_; }
    const std::wstring& form_list() const { return form_list_; }
    const std::vector<Picture>& pictures() const { return pictures_; }
    const std::vector<Font>& fonts() const { return fonts_; }
    // Why the skin is invalid (empty when valid).
    const std::string& invalid_reason() const { return invalid_reason_; }

    // Section lookups; 0 for an empty section and control name. A missing
    // section is the fatal report.
    uint32_t find_control_section(const std::wstring& section, const std::wstring& control);
    uint32_t find_form_section(const std::wstring& form);

    bool select_form(const std::wstring& name);

    // Typed readers of one record kind of a node; false when absent.
    bool read_int(uint32_t node, const std::wstring& key, int& out) const;
    bool read_point(uint32_t node, const std::wstring& key, Point& out) const;  // unscaled
    bool read_string(uint32_t node, const std::wstring& key, std::wstring& out) const;
    bool read_color(uint32_t node, const std::wstring& key, Color& out) const;
    bool read_picture(uint32_t node, const std::wstring& key, Picture& out) const;  // scaled corners
    bool read_font(uint32_t node, const std::wstring& key, Font& out) const;

private:
    void log_record_sizes();
    void load(const std::wstring& path);
    void choose_form(uint32_t node, const std::u16string& name, Point& best);
    static std::string units_to_narrow(const std::u16string& units);
    [[noreturn]] void report_no_skin() const;

    Point work_area_{0, 0};
    Point screen_{0, 0};
    SkinData data_;
    std::vector<Picture> pictures_;
    std::vector<Font> fonts_;
    uint32_t selected_form_ = 0;
    std::wstring selected_form_name_;
    uint32_t selected_control_ = 0;
    std::wstring selected_control_name_;
    uint32_t selected_kind_ = 0;
    std::wstring selected_kind_name_;
    std::wstring path_;
    int scale_ = 1;
    std::wstring form_list_;
    std::string invalid_reason_;
};

class Properties {
public:
    Properties();
    Properties(const std::wstring& path, Point screen, Point work_area);
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Replaces the skin (even by an invalid one), then reloads the forms.
    void load_skin(const std::wstring& path, Point screen, Point work_area);
    // Replaces the language texts when the file loads, then reloads the forms.
    bool load_language(const std::wstring& path);
    std::wstring get_skin_file() const;
    std::wstring get_language_file() const;
    // The language text of key; when the language file has none, the text
    // registered for it with add_fallback_text, else the default.
    std::wstring translate_or(const std::wstring& key, const std::wstring& default_text) const;
    std::wstring translate(const std::wstring& key) const;
    // A text that language files made before it may lack, and what to show
    // for it then (not the key: "frmNorth" in a frame sized for "N"). The
    // module that added the key registers it once; the first use of the
    // fallback is logged. Process-wide, UI thread.
    static void add_fallback_text(const std::wstring& key, const std::wstring& text);
    // Every live form of this holder reloads its properties (through the hook
    // the form module installs with set_form_reloader).
    void reload_forms();

    Color get_color(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                    const Color& default_value);
    std::wstring get_string(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                            const std::wstring& default_value);
    int get_int(const std::wstring& section, const std::wstring& control, const std::wstring& key, int default_value);
    int get_scaled_int(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                       int default_value);
    Point get_point(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                    Point default_value);
    Cursor get_cursor(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                      const Cursor& default_value);
    Picture get_picture(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                        const Picture& default_value);
    Font get_font(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                  const Font& default_value);

    int get_form_int(const std::wstring& form, const std::wstring& key, int default_value);
    Point get_form_point(const std::wstring& form, const std::wstring& key, Point default_value);
    Picture get_form_picture(const std::wstring& form, const std::wstring& key, const Picture& default_value);

    int get_auto_control_count(const std::wstring& form);
    std::pair<std::wstring, std::wstring> get_auto_control(const std::wstring& form, int index);

    int get_scale() const;
    // The language file's translator (never null once constructed).
    const liba::StringTranslator* get_translator() const { return translator_.get(); }
    PropertiesImpl& impl() const { return *impl_; }

    // The form module's walk over its live forms; called by reload_forms with
    // this holder. One hook for the process.
    using FormReloader = std::function<void(Properties&)>;
    static void set_form_reloader(FormReloader reloader);

private:
    std::unique_ptr<PropertiesImpl> impl_;
    std::shared_ptr<const liba::StringTranslator> translator_;  // shared with other holders of its file
};

}  // namespace skinner
