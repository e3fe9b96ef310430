/*
 * Loads a skin into typed, scaled lookups and routes language texts. PropertiesImpl reads the
 * property file and its pictures from the skin archive and validates them. It builds the picture
 * and font lists that property records point into by index, then answers section lookups, caching
 * the last form, control and kind it found. Properties pairs one PropertiesImpl with a shared
 * translator and turns each (section, control, key, default) call into a section lookup plus a
 * typed read. After a skin or language swap it calls the process-wide form-reload hook; fallback
 * texts live in one process-wide map.
 */
#include "skinner/core/properties.h"

#include <map>

#include "base/fatal.h"
#include "base/log.h"
#include "base/path.h"
#include "base/translator.h"
#include "skinner/core/shared_language.h"
#include "skinner/core/skin_files.h"
#include "util/utf.h"

namespace skinner {

namespace {

// One hook for the whole process, kept in a function-local static; set_form_reloader replaces it
// and reload_forms calls it only when it holds a target.
Properties::FormReloader& reloader() {
    static Properties::FormReloader hook;
    return hook;
}

std::wstring wide(const std::u16string& units) { return util::wide_from_utf16(units); }

// A fallback text registered for a language key, with a flag so that its use is logged once per
// process rather than on every lookup.
struct FallbackText {
    std::wstring text;
    bool told = false;  // its first use was logged
};

// Keyed by language key and shared by every Properties holder; add_fallback_text writes it and
// translate_or reads and marks it.
std::map<std::wstring, FallbackText>& fallback_texts() {
    static std::map<std::wstring, FallbackText> texts;
    return texts;
}

}  // namespace

// ---- names ------------------------------------------------------------------

bool Cursor::parse(const std::wstring& text, Cursor& out) {
    static const struct {
        const wchar_t* name;
        int id;
    } table[] = {{L"ARROW", 32512},   {L"HAND", 32649},     {L"IBEAM", 32513},  {L"SIZENESW", 32643},
                 {L"SIZENS", 32645},  {L"SIZENWSE", 32642}, {L"SIZEWE", 32644}, {L"WAIT", 32514},
                 {L"SIZEALL", 32646}, {L"NO", 32648},       {L"HELP", 32651},   {L"APPSTARTING", 32650}};
    // A linear scan with exact, case-sensitive comparison; out keeps its value when no name
    // matches.
    for (const auto& row : table)
        if (text == row.name) {
            out.id = row.id;
            return true;
        }
    return false;
}

bool parse_anchor_mode(const std::wstring& text, AnchorMode& out) {
    static const struct {
        AnchorMode value;
        const wchar_t* name;
    } table[] = {{MIN_SIDE, L"MIN_SIDE"}, {BOTH_SIDE, L"BOTH_SIDE"}, {MAX_SIDE, L"MAX_SIDE"},
                 {RATIO, L"RATIO"},       {CENTER, L"CENTER"},       {MIN_SIDE, L""}};
    // The row with an empty name ends the scan, so its value is never returned.
    for (const auto& row : table) {
        if (row.name[0] == 0) break;
        if (text == row.name) {
            out = row.value;
            return true;
        }
    }
    return false;
}

// ---- PropertiesImpl -----------------------------------------------------------

PropertiesImpl::PropertiesImpl() { log_record_sizes(); }

PropertiesImpl::PropertiesImpl(const std::wstring& path, Point screen, Point work_area)
    : work_area_(work_area), screen_(screen), path_(path) {
    log_record_sizes();
    // A zero work area means the caller gave none, so the device's own work area is used before
    // any form is chosen against it.
    if (work_area_.x == 0 && work_area_.y == 0) work_area_ = device_work_area_size();
    // load records any failure in invalid_reason_ rather than stopping construction; the later
    // section lookups then report the invalid skin.
    load(path);
}

PropertiesImpl::~PropertiesImpl() = default;

void PropertiesImpl::log_record_sizes() {
    auto& log = liba::log_stream();
    log << "sizeof(IntegerNode)=" << static_cast<int>(kIntegerNodeSize) << "\n";
    log << "IntegerNode::Size=" << static_cast<int>(kIntegerNodeSize) << "\n";
    log << "sizeof(PointNode)=" << static_cast<int>(kPointNodeSize) << "\n";
    log << "PointNode::Size=" << static_cast<int>(kPointNodeSize) << "\n";
    log << "sizeof(ColorNode)=" << static_cast<int>(kColorNodeSize) << "\n";
    log << "ColorNode::Size=" << static_cast<int>(kColorNodeSize) << "\n";
    log << "sizeof(StringNode)=" << static_cast<int>(kStringNodeSize) << "\n";
    log << "StringNode::Size=" << static_cast<int>(kStringNodeSize) << "\n";
    log << "sizeof(PictureNode)=" << static_cast<int>(kPictureNodeSize) << "\n";
    log << "PictureNode::Size=" << static_cast<int>(kPictureNodeSize) << "\n";
}

void PropertiesImpl::load(const std::wstring& path) {
    std::string bytes;
    bool from_archive = false;
    // The skin's archive is walked once, for its property file and all its
    // pictures.
    const std::wstring expanded = liba::path_expanded(path);
    // The one SkinFiles is handed to every Picture below, so all of them read from the same opened
    // archive.
    const std::shared_ptr<const SkinFiles> files = open_skin_files(expanded);
    if (!read_property_file(files->archive(), expanded, bytes, &from_archive)) {
        liba::log_stream() << "Error: skin [" << path
                           << (from_archive ? "] failed to load from archive\n" : "] failed to load\n");
        invalid_reason_ = "the file could not be read";
        return;
    }
    // On failure data_ holds no valid header, which the find_* lookups detect through
    // data_.valid().
    if (!data_.load(std::move(bytes))) {
        invalid_reason_ = data_.reason();
        liba::log_stream() << "Error: skin [" << path << "] is invalid: " << invalid_reason_ << "\n";
        return;
    }
    Point variant;
    // The scale is settled here, before any picture or font is made, since each of them is built
    // with scale_.
    choose_screen_variant(&data_.header(), L"", screen_, scale_, variant);
    pictures_.reserve(data_.picture_names().size());
    std::uint64_t picture_bytes = 0;
    // Pictures are appended in the order of the picture name table, because read_picture uses a
    // record's stored position in that table as its index into pictures_.
    for (const std::u16string& name : data_.picture_names()) {
        pictures_.emplace_back(files, path, wide(name), 0, scale_);
        // Found with a size that reads; the pixels are decoded when first drawn.
        const Image* image = pictures_.back().get_image();
        if (image == nullptr || !image->is_found()) {
            liba::log_stream() << "PropertiesImpl::PropertiesImpl picture failed to load {" << wide(name) << "}\n";
            invalid_reason_ = "picture " + units_to_narrow(name) + " failed to load";
            // Resetting data_ makes the whole skin invalid: one missing picture fails the skin
            // instead of leaving records that point at nothing.
            data_ = SkinData();
            return;
        }
        // The skin's pictures together stay within their budget, counted
        // before any is decoded (an invalid skin, as one that fails to load).
        picture_bytes += image->decoded_bytes();
        // The running total is checked after each picture, so the skin fails at the first picture
        // that pushes it past kMaxSkinPictureBytes; the reason quotes the limit in MiB, the shift
        // by 20 dividing by 1048576.
        if (picture_bytes > kMaxSkinPictureBytes) {
            liba::log_stream() << "PropertiesImpl::PropertiesImpl pictures take more than "
                               << static_cast<unsigned long long>(kMaxSkinPictureBytes) << " bytes at {" << wide(name)
                               << "}\n";
            invalid_reason_ = "its pictures take more than " + std::to_string(kMaxSkinPictureBytes >> 20) + " MiB";
            data_ = SkinData();
            pictures_.clear();
            return;
        }
    }
    // Fonts keep the order of the description table, because read_font uses a record's stored
    // index into fonts_.
    for (const std::u16string& text : data_.font_descriptions()) {
        FontDescription d(scale_);
        d.parse(wide(text));
        fonts_.emplace_back(d);
    }
}

std::string PropertiesImpl::units_to_narrow(const std::u16string& units) { return liba::to_narrow(wide(units)); }

void PropertiesImpl::report_no_skin() const {
    liba::fatal_error(L"report_no_skin", L"Skin file {" + path_ + L"} was invalid, but no check_version performed");
}

// Judges one node of the form tree as a variant of the requested form, and notes it in form_list_
// ("+" for a name match, "-" otherwise) for the fatal report of find_form_section.
void PropertiesImpl::choose_form(uint32_t node, const std::u16string& name, Point& best) {
    const std::u16string n = data_.node_name(node);
    // A variant's name only has to start with the requested name, so asking for "Main" also weighs
    // a node named "Main_Wide".
    if (n.size() < name.size() || n.compare(0, name.size(), name) != 0) {
        form_list_ += L"-" + wide(n) + L"\n";
        return;
    }
    form_list_ += L"+" + wide(n);
    Point size{0, 0};
    // Without a Size record the size stays 0 by 0, which fits any area and is kept only when no
    // larger matching variant fits.
    if (read_point(node, L"Size", size)) size = Point{size.x * scale_, size.y * scale_};
    std::wstring devices;
    read_string(node, L"Devices", devices);
    int fullscreen = 0;
    read_int(node, L"Fullscreen", fullscreen);
    form_list_ += L" Size=" + std::to_wstring(size.x) + L" " + std::to_wstring(size.y) + L" Devices=" + devices;
    // A fullscreen variant is measured against the whole screen, any other against the work area.
    const Point area = fullscreen != 0 ? screen_ : work_area_;
    if (devices_match(devices)) {
        form_list_ += L" good_for_device";
        // Among matching variants that fit, the widest wins, then the taller; on an equal size the
        // later node in pre-order wins. Example: in a 1024 by 768 area, 1280 by 720 is too wide
        // and 800 by 600 is kept.
        if (size.x <= area.x && size.y <= area.y && (size.x > best.x || (size.x == best.x && size.y >= best.y))) {
            selected_form_ = node;
            best = size;
        }
    }
    form_list_ += L"\n";
}

bool PropertiesImpl::select_form(const std::wstring& name) {
    // A repeat of the last successful name answers from the cache without walking the tree; after
    // a failure the cached name is empty, so that name is searched again next time.
    if (name == selected_form_name_) return selected_form_ != 0;
    // Changing form also forgets the cached control, since a control node belongs to the form it
    // was found under.
    selected_form_ = 0;
    selected_form_name_.clear();
    selected_control_ = 0;
    selected_control_name_.clear();
    // When the skin is invalid or the name empty, no walk happens and form_list_ keeps the text of
    // the previous walk.
    if (name.empty() || !data_.valid()) return false;
    form_list_.clear();
    Point best{0, 0};
    const std::u16string units = util::utf16_from_wide(name);
    for (uint32_t node : data_.pre_order(data_.header().form_root)) choose_form(node, units, best);
    if (selected_form_ != 0) selected_form_name_ = name;
    return selected_form_ != 0;
}

// Two caches serve the lookups, the last control of the selected form and the last kind section;
// each is compared by name before the tree is searched.
uint32_t PropertiesImpl::find_control_section(const std::wstring& section, const std::wstring& control) {
    // report_no_skin does not return, so nothing below runs against an invalid skin.
    if (!data_.valid()) report_no_skin();
    if (!section.empty()) {
        if (select_form(section)) {
            if (control == selected_control_name_ && selected_control_ != 0) return selected_control_;
            selected_control_ = 0;
            selected_control_name_.clear();
            uint32_t node = data_.find_section(data_.form_control_root(selected_form_), util::utf16_from_wide(control));
            if (node != 0) {
                selected_control_ = node;
                selected_control_name_ = control;
                return node;
            }
        }
        // Reached when the form has no variant for this device and area, or the chosen variant
        // lacks the control; both end in the same fatal report.
        liba::fatal_error(L"report_no_control",
                          L"Skin file {" + path_ + L"} form {" + section + L"} has no control {" + control + L"}");
    }
    // An empty section with an empty control name gives 0, which every getter turns into the
    // caller's default.
    if (control.empty()) return 0;
    if (control == selected_kind_name_ && selected_kind_ != 0) return selected_kind_;
    selected_kind_ = 0;
    selected_kind_name_.clear();
    uint32_t node = data_.find_section(data_.header().kind_root, util::utf16_from_wide(control));
    if (node == 0) liba::fatal_error(L"report_no_form", L"Skin file {" + path_ + L"} has no kind {" + control + L"}");
    selected_kind_ = node;
    selected_kind_name_ = control;
    return node;
}

uint32_t PropertiesImpl::find_form_section(const std::wstring& form) {
    if (!data_.valid()) report_no_skin();
    if (select_form(form)) return selected_form_;
    liba::fatal_error(L"report_no_form", L"Skin file {" + path_ + L"} has no form {" + form + L"} for workarea_size=" +
                                             std::to_wstring(work_area_.x) + L" " + std::to_wstring(work_area_.y) +
                                             L". list of all forms:\n" + form_list_);
}

// Records are read at fixed offsets from their start; here the integer is the signed 32-bit value
// at offset 4. A missing key gives false and leaves out unchanged.
bool PropertiesImpl::read_int(uint32_t node, const std::wstring& key, int& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::Integer, util::utf16_from_wide(key));
    if (rec == 0) return false;
    out = data_.i32(rec + 4);
    return true;
}

bool PropertiesImpl::read_point(uint32_t node, const std::wstring& key, Point& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::Point, util::utf16_from_wide(key));
    if (rec == 0) return false;
    // Two signed 16-bit values at offsets 2 and 4, returned unscaled; the callers multiply by the
    // scale.
    out = Point{data_.i16(rec + 2), data_.i16(rec + 4)};
    return true;
}

bool PropertiesImpl::read_string(uint32_t node, const std::wstring& key, std::wstring& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::String, util::utf16_from_wide(key));
    if (rec == 0) return false;
    // The record holds only a 16-bit index into the skin's string table, at offset 2.
    out = wide(data_.string_at(data_.u16(rec + 2)));
    return true;
}

bool PropertiesImpl::read_color(uint32_t node, const std::wstring& key, Color& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::Color, util::utf16_from_wide(key));
    if (rec == 0) return false;
    // Four 8-bit channels at offsets 2 to 5, in the order Color's initializer takes them.
    out = Color{data_.u8(rec + 2), data_.u8(rec + 3), data_.u8(rec + 4), data_.u8(rec + 5)};
    return true;
}

bool PropertiesImpl::read_picture(uint32_t node, const std::wstring& key, Picture& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::Picture, util::utf16_from_wide(key));
    if (rec == 0) return false;
    // Byte 18 is the position in pictures_; an index past the list is treated like a missing key.
    uint32_t index = data_.u8(rec + 18);
    if (index >= pictures_.size()) return false;
    // The shared picture is copied, then its corners and stretch mode are set from this record, so
    // one image serves many records with different slices.
    out = pictures_[index];
    // Corners are unsigned 16-bit pairs at offsets 2, 6, 10 and 14, scaled here: (12, 5) at scale
    // 2 gives (24, 10).
    auto point = [&](uint32_t at) { return Point{data_.u16(at) * scale_, data_.u16(at + 2) * scale_}; };
    out.set_source_top_left(point(rec + 2));
    out.set_inner_top_left(point(rec + 6));
    out.set_inner_bottom_right(point(rec + 10));
    out.set_source_bottom_right(point(rec + 14));
    out.set_stretch(data_.u8(rec + 19));
    return true;
}

bool PropertiesImpl::read_font(uint32_t node, const std::wstring& key, Font& out) const {
    uint32_t rec = data_.find_property(node, RecordKind::Font, util::utf16_from_wide(key));
    if (rec == 0) return false;
    int32_t index = data_.i32(rec + 4);
    // A negative or too large index is treated like a missing key.
    if (index < 0 || static_cast<std::size_t>(index) >= fonts_.size()) return false;
    out = fonts_[static_cast<std::size_t>(index)];
    return true;
}

// ---- Properties -------------------------------------------------------------------

Properties::Properties()
    : impl_(std::make_unique<PropertiesImpl>()), translator_(std::make_shared<const liba::StringTranslator>()) {}

Properties::Properties(const std::wstring& path, Point screen, Point work_area)
    : impl_(std::make_unique<PropertiesImpl>(path, screen, work_area)),
      translator_(std::make_shared<const liba::StringTranslator>()) {}

Properties::~Properties() {
    translator_.reset();
    impl_.reset();
}

void Properties::set_form_reloader(FormReloader hook) { reloader() = std::move(hook); }

void Properties::load_skin(const std::wstring& path, Point screen, Point work_area) {
    // The new skin's pictures and fonts are made before the old ones go, so
    // what both share stays loaded.
    auto fresh = std::make_unique<PropertiesImpl>(path, screen, work_area);
    impl_.swap(fresh);
    fresh.reset();
    reload_forms();
}

bool Properties::load_language(const std::wstring& path) {
    auto fresh = load_shared_language(path);
    // A file that fails to load keeps the current translator, and the forms are not reloaded.
    if (!fresh) return false;
    translator_.swap(fresh);
    fresh.reset();
    reload_forms();
    return true;
}

void Properties::reload_forms() {
    if (reloader()) reloader()(*this);
}

std::wstring Properties::get_skin_file() const { return impl_->path(); }
std::wstring Properties::get_language_file() const { return translator_->file_name(); }

// Registering a key again replaces its text but keeps its logged flag.
void Properties::add_fallback_text(const std::wstring& key, const std::wstring& text) {
    fallback_texts()[key].text = text;
}

std::wstring Properties::translate_or(const std::wstring& key, const std::wstring& default_text) const {
    // Only the few keys with a fall-back are looked up twice.
    const auto it = fallback_texts().find(key);
    // The fallback is used only for a registered key that the current language file lacks; any
    // other key goes to the translator with the caller's default.
    if (it != fallback_texts().end() && !translator_->contains(key)) {
        if (!it->second.told)
            liba::log_stream() << L"language file '" << translator_->file_name() << L"' has no text for '" << key
                               << L"': '" << it->second.text << L"' is shown\n";
        // Set on the first use, so each key is logged once per process, even after another
        // language file is loaded.
        it->second.told = true;
        return it->second.text;
    }
    return translator_->translate(key, default_text);
}

std::wstring Properties::translate(const std::wstring& key) const { return translate_or(key, key); }

int Properties::get_scale() const { return impl_->scale(); }

Color Properties::get_color(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                            const Color& def) {
    Color out;
    uint32_t node = impl_->find_control_section(section, control);
    return node != 0 && impl_->read_color(node, key, out) ? out : def;
}

std::wstring Properties::get_string(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                                    const std::wstring& def) {
    std::wstring out;
    uint32_t node = impl_->find_control_section(section, control);
    // The stored string is itself a language key, translated with itself as the default, so a skin
    // text missing from the language file shows as written.
    return node != 0 && impl_->read_string(node, key, out) ? translate_or(out, out) : def;
}

int Properties::get_int(const std::wstring& section, const std::wstring& control, const std::wstring& key, int def) {
    int out = 0;
    uint32_t node = impl_->find_control_section(section, control);
    return node != 0 && impl_->read_int(node, key, out) ? out : def;
}

int Properties::get_scaled_int(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                               int def) {
    int out = 0;
    uint32_t node = impl_->find_control_section(section, control);
    // Only the stored value is multiplied by the scale; the default is returned as given.
    return node != 0 && impl_->read_int(node, key, out) ? out * impl_->scale() : def;
}

Point Properties::get_point(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                            Point def) {
    Point out;
    uint32_t node = impl_->find_control_section(section, control);
    if (node == 0 || !impl_->read_point(node, key, out)) return def;
    // Both coordinates are scaled, so (10, 4) at scale 2 gives (20, 8); the default is not.
    return Point{out.x * impl_->scale(), out.y * impl_->scale()};
}

Cursor Properties::get_cursor(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                              const Cursor& def) {
    std::wstring name;
    Cursor out;
    uint32_t node = impl_->find_control_section(section, control);
    // A string that names no known cursor gives the default, as a missing key does.
    if (node != 0 && impl_->read_string(node, key, name) && Cursor::parse(name, out)) return out;
    return def;
}

Picture Properties::get_picture(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                                const Picture& def) {
    Picture out;
    uint32_t node = impl_->find_control_section(section, control);
    return node != 0 && impl_->read_picture(node, key, out) ? out : def;
}

Font Properties::get_font(const std::wstring& section, const std::wstring& control, const std::wstring& key,
                          const Font& def) {
    Font out;
    uint32_t node = impl_->find_control_section(section, control);
    return node != 0 && impl_->read_font(node, key, out) ? out : def;
}

int Properties::get_form_int(const std::wstring& form, const std::wstring& key, int def) {
    int out = 0;
    // A missing form is the fatal report inside find_form_section; only a missing key gives def.
    return impl_->read_int(impl_->find_form_section(form), key, out) ? out : def;
}

Point Properties::get_form_point(const std::wstring& form, const std::wstring& key, Point def) {
    Point out;
    if (!impl_->read_point(impl_->find_form_section(form), key, out)) return def;
    return Point{out.x * impl_->scale(), out.y * impl_->scale()};
}

Picture Properties::get_form_picture(const std::wstring& form, const std::wstring& key, const Picture& def) {
    Picture out;
    return impl_->read_picture(impl_->find_form_section(form), key, out) ? out : def;
}

int Properties::get_auto_control_count(const std::wstring& form) {
    return static_cast<int>(impl_->data().form_auto_count(impl_->find_form_section(form)));
}

std::pair<std::wstring, std::wstring> Properties::get_auto_control(const std::wstring& form, int index) {
    uint32_t node = impl_->find_form_section(form);
    // An index outside 0 to count - 1 gives a pair of empty strings.
    if (index < 0 || static_cast<uint32_t>(index) >= impl_->data().form_auto_count(node)) return {};
    auto entry = impl_->data().form_auto(node, static_cast<uint32_t>(index));
    return {wide(entry.first), wide(entry.second)};
}

}  // namespace skinner
