/*
 * Runs a single-line text field that draws itself when the impl reports self_drawn, and otherwise
 * leaves drawing and keys to the impl. The text lives in text_. The selection is selection_start_
 * (the anchor) and caret_ (the moving end), which may be in either order, so every edit first
 * takes their min and max. Each change of text, selection, rect or visibility is copied to impl_.
 * char_right_edges_ caches each character's running right edge; clicks, dragging and painting use
 * it, and paint and button presses rebuild it. A timer blinks the caret, and keys, typed text,
 * pointer and context-menu commands all end in set_selection, insert_text or delete_selection.
 */
#include "skinner/controls/edit.h"

#include <algorithm>
#include <cwctype>

#include "platform/shell/clipboard.h"
#include "skinner/core/container.h"
#include "skinner/core/form.h"
#include "skinner/menus/menu_item.h"
#include "skinner/menus/popup_menu.h"
#include "skinner/core/screen.h"
#include "skinner/core/ui_support.h"

namespace skinner {

namespace {
// The default asked for when reading PasswordChar; getting it back means the skin does not set
// that property.
const wchar_t* const kProbeText = L"199901";

bool is_space(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
}  // namespace

// Drops every character below 32, so tabs and line breaks are removed too and the text stays on
// one line.
std::wstring filter_pasted_text(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        if (static_cast<unsigned>(c) >= 32) out += c;
    return out;
}

ControlEdit::ControlEdit(Container* owner, const std::wstring& name, int mode) : Control(owner, name, mode) {
    text_ = get_string_property(L"Text", L"");
    set_gestures(true);
    load_properties();
    // Calls the base version by qualification because load_properties has already given impl_ the
    // rect.
    Control::set_rect(get_position(), get_size());
    // Only a self-drawn field needs the timer, which drives the caret blink in on_timer.
    if (impl_ && impl_->self_drawn) start_timer(0.05);
}

ControlEdit::~ControlEdit() = default;

std::unique_ptr<ControlEditImpl> ControlEdit::create_impl() {
    // Drawn by the framework on every device kind.
    return std::make_unique<ControlEditImpl>();
}

void ControlEdit::load_properties() {
    // The old impl is dropped first; a reload always builds a new one.
    impl_.reset();
    border_min_ = get_point_property(L"BorderMin", Point{0, 0});
    // Each fallback below names an earlier value: a missing BorderMax repeats BorderMin, and
    // HighlightedFocused falls back to Highlighted, which in turn falls back to Normal.
    border_max_ = get_point_property(L"BorderMax", border_min_);
    report_unsupported_string(L"InputMode");
    caret_width_ = 1;
    normal_picture_ = get_picture_property(L"Normal", Picture());
    highlighted_picture_ = get_picture_property(L"Highlighted", normal_picture_);
    disabled_picture_ = get_picture_property(L"Disabled", normal_picture_);
    selection_picture_ = get_picture_property(L"Selection", Picture());
    highlighted_focused_picture_ = get_picture_property(L"HighlightedFocused", highlighted_picture_);
    normal_focused_picture_ = get_picture_property(L"NormalFocused", normal_picture_);
    Properties* props = get_properties();
    // The default font uses the properties' scale, or 1 when there are no properties.
    normal_font_ = get_font_property(L"Normal", Font(FontDescription(props ? props->get_scale() : 1)));
    disabled_font_ = get_font_property(L"Disabled", normal_font_);
    normal_colour_ = get_color_property(L"Normal", Color());
    disabled_colour_ = get_color_property(L"Disabled", normal_colour_);
    selection_colour_ = get_color_property(L"Selection", normal_colour_);
    selection_focused_colour_ = get_color_property(L"SelectionFocused", selection_colour_);
    report_unsupported_count(L"Readonly");
    // Any value other than the probe means the skin sets PasswordChar, which is only reported as
    // unsupported and has no effect here.
    if (get_string_property(L"PasswordChar", kProbeText) != kProbeText)
        Form::message_box(get_form(), L"Unsupported", L"PasswordChar");
    // The new impl is given the current text and visibility, so a reload keeps what the user
    // typed.
    impl_ = create_impl();
    impl_->set_rect(get_position(), get_size());
    impl_->set_input_mode(L"");
    impl_->set_readonly(false);
    impl_->set_text(text_);
    impl_->set_shown(is_visible());
    // The cached edges may come from an older font, so they are cleared and rebuilt on the next
    // paint or press.
    char_right_edges_.clear();
}

void ControlEdit::reload_properties() {
    Control::reload_properties();
    load_properties();
}

void ControlEdit::notify_text_changed() { on_text_changed(this); }
void ControlEdit::click(const ClickInfo& info) { on_click(this, info); }

// --- text and selection ----------------------------------------------------------

void ControlEdit::set_text(const std::wstring& text) {
    // Setting the same text does nothing and sends no notification.
    if (text == text_) return;
    const int old_length = static_cast<int>(text_.size());
    int start = selection_start_, end = caret_;
    text_ = text;
    if (impl_) impl_->set_text(text_);
    const int length = static_cast<int>(text_.size());
    // An end at the old end stays at the end. Example: "abc" with the caret at 3 set to "abcdef"
    // moves the caret to 6; other ends are clamped by set_selection.
    if (start == old_length) start = length;
    if (end == old_length) end = length;
    set_selection(start, end);
    notify_text_changed();
    invalidate();
}

void ControlEdit::set_selection(int start, int end) {
    // Bound first: a shorter text must not leave the ends past its end.
    const int length = static_cast<int>(text_.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    // An unchanged selection skips the impl update and the repaint.
    if (start == selection_start_ && end == caret_) return;
    selection_start_ = start;
    caret_ = end;
    if (impl_) impl_->set_selection(start, end);
    invalidate();
}

void ControlEdit::delete_selection() {
    // The selection collapses to its lower end in both cases.
    const int lo = std::min(selection_start_, caret_), hi = std::max(selection_start_, caret_);
    selection_start_ = caret_ = lo;
    if (lo == hi) {
        invalidate();
        return;
    }
    text_.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    if (impl_) impl_->set_text(text_);
    notify_text_changed();
    invalidate();
}

void ControlEdit::insert_text(const std::wstring& t) {
    const int lo = std::min(selection_start_, caret_), hi = std::max(selection_start_, caret_);
    const std::wstring old = text_;
    // Example: "hello" with selection 1..4 and t = "EY" becomes "hEYo" with both ends at 3.
    text_.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo), t);
    selection_start_ = caret_ = lo + static_cast<int>(t.size());
    // Replacing text with equal text, such as an empty insert with no selection, sends no
    // notification.
    if (text_ != old) {
        if (impl_) impl_->set_text(text_);
        notify_text_changed();
    }
    invalidate();
}

void ControlEdit::copy_selection() {
    const int lo = std::min(selection_start_, caret_), hi = std::max(selection_start_, caret_);
    // With no selection an empty string is copied.
    plat::clipboard_set_text(text_.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
}

void ControlEdit::paste() {
    // The clipboard's text ends at its first zero; control characters are dropped.
    const std::optional<std::wstring> text = plat::clipboard_get_text();
    if (!text) return;
    insert_text(filter_pasted_text(*text));
}

// --- measures -------------------------------------------------------------------

const Picture& ControlEdit::state_picture() const {
    // Ignores focus, unlike paint; hit_test uses this picture.
    if (!is_enabled()) return disabled_picture_;
    if (is_hovered()) return highlighted_picture_;
    return normal_picture_;
}

const Font& ControlEdit::state_font() const { return is_enabled() ? normal_font_ : disabled_font_; }

// Each character is measured alone, and a run of the same character is measured only once: "aab"
// takes two measures.
void ControlEdit::rebuild_char_edges() {
    // Sums of the characters' advances: linear in the text's length, so a
    // huge text costs one measure per character and no more.
    char_right_edges_.resize(text_.size());
    const Font& font = state_font();
    int total = 0;
    wchar_t last = 0;
    int last_width = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (i == 0 || text_[i] != last) {
            last = text_[i];
            last_width = font.measure(std::wstring(1, last)).x;
        }
        total += last_width;
        char_right_edges_[i] = total;
    }
}

int ControlEdit::prefix_width(int n) const {
    // Past the cached count, n is clamped. Example: edges {7,14,20} give prefix_width(2) = 14 and
    // prefix_width(9) = 20.
    if (n <= 0 || char_right_edges_.empty()) return 0;
    n = std::min<int>(n, static_cast<int>(char_right_edges_.size()));
    return char_right_edges_[static_cast<std::size_t>(n - 1)];
}

int ControlEdit::index_at(Point p) const {
    // x is measured from the text's first character, taking the scroll and the left border into
    // account.
    const int x = p.x - scroll_offset_ - border_min_.x - get_position().x;
    if (x < 0) return 0;
    const int count = std::min<int>(static_cast<int>(text_.size()), static_cast<int>(char_right_edges_.size()));
    for (int i = 0; i < count; ++i) {
        const int right = char_right_edges_[static_cast<std::size_t>(i)];
        const int left = i == 0 ? 0 : char_right_edges_[static_cast<std::size_t>(i - 1)];
        // A point goes before the character whose midpoint it has not reached. Example: edges
        // {10,20,30} give x 4 → 0, x 14 → 1 and x 26 → 3, the end.
        if (x < (right + left) / 2) return i;
    }
    return count;
}

// The caret shows in the first half of each blink period, and only while focused and not pressing.
bool ControlEdit::caret_visible() const { return blink_counter_ < blink_period_ / 2 && has_focus() && !pressed_; }

// --- platform part ------------------------------------------------------------------

void ControlEdit::set_rect(Point pos, Point size) {
    if (impl_) impl_->set_rect(pos, size);
    Control::set_rect(pos, size);
}

void ControlEdit::on_visible_changed(bool visible) {
    if (impl_) impl_->set_shown(visible);
}

// Without an impl the field never reports native focus.
bool ControlEdit::has_native_focus() { return impl_ ? impl_->take_focus() : false; }

void ControlEdit::on_focus() {
    // The input panel opens only for an enabled field.
    if (is_enabled()) show_input_panel(get_form(), true);
    invalidate();
    if (impl_) impl_->select_all_and_focus();
}

void ControlEdit::on_kill_focus(Control*) {
    // Restarting the blink cycle lets the caret show at once when focus comes back.
    if (blink_counter_ != 0) {
        blink_counter_ = 0;
        invalidate();
    }
    show_input_panel(get_form(), false);
    invalidate();
    if (impl_) impl_->set_focus_if_activated();
}

bool ControlEdit::hit_test(Point p) {
    // Transparent pixels of the current state picture are not part of the field, so clicks there
    // pass through.
    if (!impl_) return false;
    return !state_picture().is_transparent_at(p, get_position(), get_size());
}

// --- pointer ---------------------------------------------------------------------------

void ControlEdit::on_button_down(Point p, bool double_click) {
    pressed_ = true;
    // The cache is rebuilt only when its size no longer matches the text's length.
    if (char_right_edges_.size() != text_.size()) rebuild_char_edges();
    // Both ends go to the pressed index, so a press with no drag clears the selection.
    caret_ = selection_start_ = index_at(p);
    if (double_click) select_word_at_caret();
    // on_button_up moves the caret only if the pointer moved, so a double click's word selection
    // survives the release.
    press_point_ = p;
    invalidate();
}

void ControlEdit::select_word_at_caret() {
    const int length = static_cast<int>(text_.size());
    int caret = caret_;
    while (caret < length && !is_space(text_[static_cast<std::size_t>(caret)])) ++caret;
    while (caret < length && is_space(text_[static_cast<std::size_t>(caret)])) ++caret;
    int anchor = selection_start_;
    while (anchor > 0 && anchor < length && is_space(text_[static_cast<std::size_t>(anchor)])) --anchor;
    while (anchor > 0 && !is_space(text_[static_cast<std::size_t>(anchor)])) --anchor;
    if (anchor < length && is_space(text_[static_cast<std::size_t>(anchor)])) ++anchor;
    selection_start_ = anchor;
    caret_ = caret;
}

void ControlEdit::on_mouse_move(Point p) {
    if (!pressed_) return;
    // Dragging moves only the caret; the anchor set on press stays.
    caret_ = index_at(p);
    invalidate();
}

void ControlEdit::on_button_up(Point p, bool flag) {
    if (!pressed_) return;
    pressed_ = false;
    // ClickInfo's flag is the one passed to button up.
    if (!(p == press_point_)) caret_ = index_at(p);
    click(ClickInfo{flag, p});
    invalidate();
    blink_counter_ = 0;
}

void ControlEdit::on_context_up(Point p, bool) { show_context_menu(p); }

void ControlEdit::show_context_menu(Point at) {
    const bool has_selection = selection_start_ != caret_;
    const int length = static_cast<int>(text_.size());
    // True for an empty text as well, since then 0..0 covers it all.
    const bool all_selected = std::min(selection_start_, caret_) == 0 && std::max(selection_start_, caret_) == length;
    MenuItem root;
    struct Entry {
        const wchar_t* id;
        const wchar_t* text;
        bool enabled;
    } entries[] = {
        {L"menuCut", L"Cut", has_selection},
        {L"menuCopy", L"Copy", has_selection},
        {L"menuPaste", L"Paste", true},
        {L"menuDelete", L"Delete", has_selection},
        {L"menuSelectAll", L"Select All", length != 0 && !all_selected},
    };
    for (const Entry& e : entries) {
        MenuItem item(e.id, translate_or(e.id, e.text));
        item.enabled = e.enabled;
        // Only Delete is followed by a separator.
        item.separator_after = std::wstring(e.id) == L"menuDelete";
        root.append(item);
    }
    Form* form = get_form();
    if (!form) return;
    // An empty or unknown choice matches none of the ids below and changes nothing.
    const std::wstring chosen = show_popup_menu(form, root, at);
    if (chosen == L"menuCut") {
        copy_selection();
        delete_selection();
    } else if (chosen == L"menuCopy") {
        copy_selection();
    } else if (chosen == L"menuPaste") {
        paste();
    } else if (chosen == L"menuDelete") {
        delete_selection();
    } else if (chosen == L"menuSelectAll") {
        // Uses the length taken before the menu opened.
        set_selection(0, length);
    }
}

// --- keys and text ------------------------------------------------------------------------

bool ControlEdit::on_char(const std::wstring& text) {
    // A field that is not self drawn leaves typed text to the impl.
    if (!impl_ || !impl_->self_drawn) return false;
    // A letter typed with Ctrl (and not AltGr) is a shortcut for the key handling.
    if (is_modifier_down(Ctrl) && !is_modifier_down(Alt)) return false;
    ui_log(L"on_text" + text + L"\n");
    // Typed text is swallowed while the pointer is down.
    if (pressed_) return true;
    if (!text.empty()) {
        insert_text(text);
        blink_counter_ = 0;
    } else {
        // An empty text clears the whole field.
        set_text(L"");
    }
    return true;
}

void ControlEdit::move_caret_left(bool ctrl, bool shift) {
    // Shift-Left at the start does nothing. Without Shift the caret moves and the selection
    // collapses onto it.
    if (shift && caret_ == 0) return;
    int c = caret_;
    if (c > 0) --c;
    // Example: "ab cd" with the caret at 5 goes back to 4, walks back over "dc" to the space at 2,
    // then steps forward to 3, the start of "cd".
    if (ctrl && caret_ >= 2) {
        while (c > 0 && is_space(text_[static_cast<std::size_t>(c)])) --c;
        while (c > 0 && !is_space(text_[static_cast<std::size_t>(c)])) --c;
        if (is_space(text_[static_cast<std::size_t>(c)])) ++c;
    }
    caret_ = c;
    if (!shift) selection_start_ = c;
}

void ControlEdit::move_caret_right(bool ctrl, bool shift) {
    const int length = static_cast<int>(text_.size());
    int c = caret_;
    if (c < length) ++c;
    // Example: "ab cd" with the caret at 0 steps to 1, skips "b" to 2, then skips the space to 3,
    // the start of the next word.
    if (ctrl) {
        while (c < length && !is_space(text_[static_cast<std::size_t>(c)])) ++c;
        while (c < length && is_space(text_[static_cast<std::size_t>(c)])) ++c;
    }
    caret_ = c;
    if (!shift) selection_start_ = c;
}

bool ControlEdit::on_key_down(Key key) {
    // Returning false lets the form use the key when the field is not self drawn or is being
    // pressed.
    if (!impl_ || !impl_->self_drawn || pressed_) return false;
    const bool ctrl = is_modifier_down(Ctrl);
    const bool shift = is_modifier_down(Shift);
    const int length = static_cast<int>(text_.size());
    switch (key) {
        case C:
            if (!ctrl) return false;
            copy_selection();
            return true;
        case Insert:
            if (ctrl) {
                copy_selection();
                return true;
            }
            if (shift) {
                paste();
                return true;
            }
            return false;
        case V:
            if (!ctrl) return false;
            paste();
            return true;
        case X:
            if (!ctrl) return false;
            copy_selection();
            delete_selection();
            return true;
        case Left:
            move_caret_left(ctrl, shift);
            blink_counter_ = 0;
            break;
        case Right:
            move_caret_right(ctrl, shift);
            blink_counter_ = 0;
            break;
        case Backspace:
            // With no selection, the anchor stays and the caret steps back one, so
            // delete_selection erases the character before it. Example: "abcd" with the caret at 3
            // becomes "abd" with the caret at 2.
            if (selection_start_ == caret_ && caret_ > 0) --caret_;
            delete_selection();
            break;
        case Esc:
            // The Smartphone's Back key reaches the form as Esc, then Backspace:
            // while there is text the field keeps the Esc (the form must not
            // back out) and the Backspace erases one character; on an empty
            // field Esc goes on to the form (back out).
            return is_smartphone() && !text_.empty();
        case Del:
            // Shift+Del cuts the selection.
            if (shift) {
                copy_selection();
                delete_selection();
                return true;
            }
            if (selection_start_ == caret_) {
                // Del at the end of the text is used up but changes nothing.
                if (caret_ >= length) return true;
                ++caret_;
            }
            delete_selection();
            break;
        case Home:
            caret_ = 0;
            if (!shift) selection_start_ = 0;
            blink_counter_ = 0;
            break;
        case End:
            caret_ = length;
            if (!shift) selection_start_ = length;
            blink_counter_ = 0;
            break;
        case ContextMenu: {
            const Point pos = get_position(), size = get_size();
            // The menu opens at the caret's x, halfway down the box inside the borders.
            const int before = state_font().measure(text_.substr(0, static_cast<std::size_t>(caret_))).x;
            const Point at{pos.x + border_min_.x + scroll_offset_ + before,
                           pos.y + border_min_.y + (size.y - border_min_.y - border_max_.y) / 2};
            show_context_menu(at);
            break;
        }
        default: return false;
    }
    // Only reached for handled keys that moved the caret or edited; the impl gets the final
    // selection.
    if (impl_) impl_->set_selection(selection_start_, caret_);
    invalidate();
    return true;
}

void ControlEdit::on_timer() {
    if (!impl_ || !impl_->self_drawn) return;
    if (!has_focus()) return;
    const int half = blink_period_ / 2;
    const bool was_on = blink_counter_ < half;
    // Repaints only when the caret switches between shown and hidden, not on every tick.
    blink_counter_ = (blink_counter_ + 1) % blink_period_;
    if (was_on != (blink_counter_ < half)) invalidate();
}

// --- paint -------------------------------------------------------------------------------------

void ControlEdit::paint(Canvas& canvas, Point dirty_pos, Point dirty_size) {
    const Point pos = get_position(), size = get_size();
    const bool focused = has_focus();
    const Picture* picture;
    // Focus picks the focused variants only for an enabled field.
    if (!is_enabled())
        picture = &disabled_picture_;
    else if (is_hovered())
        picture = focused ? &highlighted_focused_picture_ : &highlighted_picture_;
    else
        picture = focused ? &normal_focused_picture_ : &normal_picture_;
    picture->draw(canvas, pos, size);

    if (impl_ && impl_->self_drawn) {
        const int x0 = pos.x + border_min_.x, y0 = pos.y + border_min_.y;
        const int w = size.x - border_min_.x - border_max_.x, h = size.y - border_min_.y - border_max_.y;
        rebuild_char_edges();
        const int length = static_cast<int>(text_.size());
        const int total = prefix_width(length);
        const int u = prefix_width(caret_);
        const int d = w - caret_width_;
        // These steps fix scroll_offset_, which is always zero or negative. A short text is pulled
        // back so no gap stays at the right, then the offset is clamped so the caret stays in
        // 0..d. Example: w 101, caret width 1, total 250 and the caret at the end (u 250) give d
        // 100 and an offset of -150, which puts the caret at x 100.
        if (total + scroll_offset_ < d) scroll_offset_ = d - total;
        scroll_offset_ = std::min(scroll_offset_, 0);
        if (u + scroll_offset_ < 0) scroll_offset_ = -u;
        if (u + scroll_offset_ > d) scroll_offset_ += d - (u + scroll_offset_);

        if (w > 0 && h > 0) {
            canvas.push_clip(Point{x0, y0}, Point{w, h});
            const int lo = std::min(selection_start_, caret_), hi = std::max(selection_start_, caret_);
            const bool caret_on = caret_visible();
            int left = prefix_width(lo), right = prefix_width(hi);
            // The selection box grows by the caret's width on the side where the caret is, or to
            // its right when nothing is selected.
            if (caret_on && (caret_ == hi || lo == hi))
                right += caret_width_;
            else if (caret_on && caret_ == lo)
                left += caret_width_;
            if (right > left)
                selection_picture_.draw(canvas, Point{x0 + scroll_offset_ + left, y0}, Point{right - left, h});

            const Font& font = state_font();
            const Color& colour = is_enabled() ? normal_colour_ : disabled_colour_;
            const Color& selected = focused ? selection_focused_colour_ : selection_colour_;
            // Only the characters that can show are drawn, so a huge text
            // costs one box's worth of drawing.
            const auto edges_begin = char_right_edges_.begin(), edges_end = char_right_edges_.end();
            // first_visible is the first character whose right edge is past the box's left edge.
            const int first_visible =
                static_cast<int>(std::upper_bound(edges_begin, edges_end, -scroll_offset_) - edges_begin);
            // visible_end counts up to the first character whose right edge reaches the right
            // edge, plus one for that partly shown character, but never past the text's length.
            const int visible_end = std::min(
                length,
                1 + static_cast<int>(std::lower_bound(edges_begin, edges_end, w - scroll_offset_) - edges_begin));
            // These bounds split the text into three parts: before the selection, the selection
            // (drawn in the selection colour) and after it. Each part is cut to the visible range.
            const int bounds[4] = {0, lo, hi, length};
            for (int s = 0; s < 3; ++s) {
                const int a = std::max(bounds[s], first_visible), b = std::min(bounds[s + 1], visible_end);
                if (b <= a) continue;
                const int sx = x0 + scroll_offset_ + prefix_width(a);
                font.draw_text(canvas, s == 1 ? selected : colour,
                               text_.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)),
                               Point{sx, y0}, Point{x0 + w - sx, h}, 0, 1);
            }
            canvas.pop_clip();
        }
    }
    Control::paint(canvas, dirty_pos, dirty_size);
}

}  // namespace skinner
