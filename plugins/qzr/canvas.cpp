// The canvas: its picture, device context, label font, colours and copies.
#include <cstring>

#include "plugins/qzr/canvas.h"

namespace qzr {

namespace {

// The label font: 12-pixel cell, normal weight, variable pitch, Swiss family.
plat::LogFont label_font() {
    plat::LogFont f;
    f.height = 12;
    f.weight = plat::FW_NORMAL;
    f.char_set = 0;
    f.pitch_and_family = 18;
    f.face = L"Arial";
    return f;
}

}  // namespace

// Each 5- or 6-bit field is shifted up to 8 bits with its low bits zero, and red is packed lowest,
// as 0x00BBGGRR. 0xF800 gives red 31 << 3 = 248, so 0x000000F8; full white 0xFFFF becomes
// 0x00F8FCF8, not 0x00FFFFFF.
COLORREF rgb565_to_colorref(uint16_t v) {
    const unsigned r = ((v >> 11) & 31u) << 3;
    const unsigned g = ((v >> 5) & 63u) << 2;
    const unsigned b = (v & 31u) << 3;
    return r | (g << 8) | (b << 16);
}

CVCanvas::CVCanvas() = default;

// Detaching first puts the canvas's own memory context and bits back. free_surface then deletes
// the canvas's context and not one lent through attach_back_buffer.
CVCanvas::~CVCanvas() {
    if (attached_) detach_back_buffer();
    free_surface();
    release_fonts();
}

void CVCanvas::release_fonts() {
    for (plat::Font* f : fonts_) plat::delete_object(f);
    fonts_.clear();
    font_ = nullptr;
    font_index_ = 0;
}

bool CVCanvas::create(plat::Dc* dc, int32_t width, int32_t height) {
    if (attached_) detach_back_buffer();
    free_surface();
    target_dc_ = dc;
    view_ = {0, 0, width, height};
    width_ = width;
    height_ = height;
    if (!target_dc_ || width <= 0 || height <= 0 || width > plat::kMaxBitmapSide || height > plat::kMaxBitmapSide)
        return false;
    memory_dc_ = plat::create_compatible_dc(target_dc_);
    if (!memory_dc_) return false;
    // Rows are padded to a multiple of 4 pixels, so width 5 gives 8. columns_ takes this padded
    // width, so clear also paints padding columns that blit, copying only width_, leaves out.
    stride_ = ((width + 3) / 4) * 4;
    section_ = plat::create_dib_section(stride_, height, 24, false);
    release_fonts();
    plat::Font* font = section_ ? plat::create_font(label_font()) : nullptr;
    if (!section_ || !font) {
        free_surface();
        return false;
    }
    fonts_.push_back(font);
    bits_ = section_->bits();
    pitch_ = section_->stride_bytes();
    columns_ = stride_;
    // The bitmap is selected and bits_ set before clear, which writes through bits_. The canvas
    // starts white, with black pen, fill and text.
    plat::select_bitmap(memory_dc_, section_);
    select_font(0);
    clear(0x00FFFFFF);
    pen_color_ = 0;
    fill_color_ = 0;
    background_color_ = 0x00FFFFFF;
    set_text_color(0);
    return true;
}

void CVCanvas::free_surface() {
    if (memory_dc_) plat::delete_dc(memory_dc_);
    memory_dc_ = nullptr;
    if (section_) plat::delete_object(section_);
    section_ = nullptr;
    bits_ = nullptr;
    pitch_ = 0;
    columns_ = 0;
}

void CVCanvas::clear(COLORREF colour) {
    if (!bits_) return;
    for (int32_t y = 0; y < height_; ++y) span(y, 0, columns_ - 1, colour);
    current_ = {0, 0};
}

void CVCanvas::blit(plat::Dc* dc, int32_t x, int32_t y) {
    if (!section_ || !memory_dc_ || !dc) return;
    plat::bit_blt(dc, x, y, width_, height_, memory_dc_, 0, 0, plat::SRCCOPY);
}

// 0xFFFFFFFF, with its top byte set, marks a point outside the buffer or no buffer at all. Row 0
// of the buffer is the bottom line, so with height_ 10, y = 0 reads row 9. Its bytes, blue, green,
// red, are rebuilt as 0x00BBGGRR.
COLORREF CVCanvas::pixel(int32_t x, int32_t y) const {
    if (!bits_ || x < 0 || y < 0 || x >= columns_ || y >= height_) return 0xFFFFFFFFu;
    const uint8_t* p = bits_ + static_cast<ptrdiff_t>(height_ - 1 - y) * pitch_ + 3 * static_cast<ptrdiff_t>(x);
    return p[2] | (p[1] << 8) | (static_cast<COLORREF>(p[0]) << 16);
}

COLORREF CVCanvas::set_pen_color(COLORREF colour) {
    COLORREF old = pen_color_;
    pen_color_ = colour;
    return old;
}

COLORREF CVCanvas::set_fill_color(COLORREF colour) {
    COLORREF old = fill_color_;
    fill_color_ = colour;
    return old;
}

// The colour is applied to the memory context at once for draw_text. It is also kept so
// attach_back_buffer can give the same colour to a lender's context.
COLORREF CVCanvas::set_text_color(COLORREF colour) {
    COLORREF old = text_color_;
    text_color_ = colour;
    if (memory_dc_) plat::set_text_color(memory_dc_, plat::from_colorref(colour));
    return old;
}

// An index outside the list keeps the current font but still selects it into the context again.
// The previous index is returned either way, and nothing happens without a section.
int32_t CVCanvas::select_font(int32_t index) {
    const int32_t previous = font_index_;
    if (!section_) return previous;
    if (index >= 0 && index < static_cast<int32_t>(fonts_.size())) {
        font_index_ = index;
        font_ = fonts_[static_cast<size_t>(index)];
    }
    if (font_ && memory_dc_) plat::select_font(memory_dc_, font_);
    return previous;
}

void CVCanvas::draw_text(const wchar_t* text, int32_t length, plat::Rect* rect, unsigned format) {
    if (!section_ || !memory_dc_ || !text || !rect) return;
    const int mode = plat::set_bk_mode(memory_dc_, plat::TRANSPARENT);
    plat::draw_text(memory_dc_, text, length, rect, format);
    plat::set_bk_mode(memory_dc_, mode);
}

void CVCanvas::draw_picture(plat::Bitmap* picture, int32_t x, int32_t y, uint16_t w, uint16_t h, float scale) {
    if (!section_ || !memory_dc_ || !picture) return;
    // The host's device context may be gone by now: the temporary one needs none.
    plat::Dc* temporary = plat::create_compatible_dc();
    if (!temporary) return;
    plat::select_bitmap(temporary, picture);
    // The destination is w by h times scale, while the source is the whole w by h picture, so w 16
    // at scale 1.5 stretches to 24 pixels.
    const int32_t dw = saturate_i32(static_cast<double>(static_cast<float>(w) * scale));
    const int32_t dh = saturate_i32(static_cast<double>(static_cast<float>(h) * scale));
    plat::stretch_blt(memory_dc_, x, y, dw, dh, temporary, 0, 0, w, h, plat::SRCCOPY);
    plat::delete_dc(temporary);
}

// There is one save slot, so a second attach is refused until detach. The lent rows need at least
// 3 bytes per pixel of width_, and columns_ becomes pitch / 3, so pitch 1920 gives 640 columns. A
// given context replaces memory_dc_ and receives the label font and text colour; its own font and
// colour are kept for detach.
bool CVCanvas::attach_back_buffer(uint8_t* bits, int32_t pitch, plat::Dc* dc) {
    if (!bits || attached_ || pitch < 3 * width_) return false;
    saved_bits_ = bits_;
    saved_pitch_ = pitch_;
    saved_columns_ = columns_;
    saved_dc_ = nullptr;
    if (dc) {
        saved_dc_ = memory_dc_;
        memory_dc_ = dc;
        // Labels are drawn in the label font and text colour whichever
        // context lends the pixels.
        lender_font_ = font_ ? plat::select_font(dc, font_) : nullptr;
        lender_text_color_ = plat::set_text_color(dc, plat::from_colorref(text_color_));
    }
    bits_ = bits;
    pitch_ = pitch;
    columns_ = pitch / 3;
    attached_ = true;
    return true;
}

// The lender's font and text colour go back into its context before memory_dc_ returns to the
// canvas's own. The saved bits, pitch and columns are restored after that.
bool CVCanvas::detach_back_buffer() {
    if (!attached_) return false;
    if (saved_dc_) {
        if (lender_font_) plat::select_font(memory_dc_, lender_font_);
        plat::set_text_color(memory_dc_, lender_text_color_);
        memory_dc_ = saved_dc_;
    }
    bits_ = saved_bits_;
    pitch_ = saved_pitch_;
    columns_ = saved_columns_;
    saved_bits_ = nullptr;
    saved_dc_ = nullptr;
    lender_font_ = nullptr;
    attached_ = false;
    return true;
}

}  // namespace qzr
