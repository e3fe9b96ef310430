// image_iterator: rows bottom-up in memory, begin() at the top picture row.
#include <algorithm>
#include <cstring>

#include "slategfx/image.h"

namespace telka_tech::slategfx {

image_iterator::image_iterator(__image* img) : image_(img) { reset(); }

int image_iterator::height() const { return image_ ? image_->height() : 0; }

int image_iterator::stride() const { return image_ ? static_cast<int>(image_->get_exinfo().stride) : 0; }

// Returns the start of memory row r as bits plus r times stride. Row 0 in memory is the bottom
// picture row, so with 100 rows and a stride of 12, row 99 starts at byte 1188. The result is null
// when there is no image or the image has no block.
unsigned char* image_iterator::row_address(int r) const {
    unsigned char* bits = image_ ? image_->begin() : nullptr;
    if (!bits) return nullptr;
    return bits + static_cast<size_t>(r) * static_cast<size_t>(stride());
}

bool image_iterator::is_valid() const {
    return image_ && row_ >= 0 && row_ < height() && column_ >= 0 && column_ < image_->width();
}

void image_iterator::reset() {
    row_pointer_ = image_ ? image_->begin() : nullptr;
    row_ = 0;
    column_ = 0;
}

// Starts at the top picture row, which is the last row in memory. For an empty image, row_ becomes
// -1 and the row pointer becomes null, so is_valid is false.
void image_iterator::begin() {
    column_ = 0;
    row_ = height() - 1;
    row_pointer_ = row_ >= 0 ? row_address(row_) : nullptr;
}

// Past the last memory row, row_ is parked at height(), which makes is_valid false. row_pointer_
// keeps pointing at the last row.
bool image_iterator::next_row() {
    if (row_ + 1 >= height()) {
        row_ = height();
        return false;
    }
    ++row_;
    row_pointer_ = row_address(row_);
    return true;
}

bool image_iterator::prev_row() {
    --row_;
    row_pointer_ = row_ >= 0 && row_ < height() ? row_address(row_) : nullptr;
    return true;
}

bool image_iterator::move_to(int r) {
    if (r < 0 || r >= height()) return false;
    row_ = r;
    row_pointer_ = row_address(r);
    return true;
}

unsigned char* image_iterator::get_row(int r) {
    move_to(r);
    return row_pointer_;
}

// Copies at most one stride of bytes, so a larger len cannot read into the next row. Nothing is
// copied before a row has been selected.
void image_iterator::get_row(unsigned char* out, unsigned len) const {
    if (!out || len == 0 || !row_pointer_) return;
    std::memcpy(out, row_pointer_, std::min<size_t>(len, static_cast<size_t>(stride())));
}

void image_iterator::set_row(const unsigned char* in, unsigned len) {
    if (!row_pointer_ || !in) return;
    const size_t s = static_cast<size_t>(stride());
    // A len of 0 means the whole stride. Any other len is capped at the stride.
    std::memcpy(row_pointer_, in, len == 0 ? s : std::min<size_t>(len, s));
}

image_iterator& image_iterator::operator++() {
    next_byte();
    return *this;
}

// Columns count bytes, not pixels, and run up to the stride including the padding. At the end of a
// row the iterator moves to byte 0 of the next memory row, which is one picture row higher. After
// the last byte, row_ equals height(), column_ equals stride(), and the result is false.
bool image_iterator::next_byte() {
    ++column_;
    if (column_ < stride()) return true;
    ++row_;
    if (row_ < height()) {
        row_pointer_ = row_address(row_);
        column_ = 0;
        return true;
    }
    return false;
}

image_iterator& image_iterator::operator--() {
    prev_byte();
    return *this;
}

bool image_iterator::prev_byte() {
    --column_;
    return true;
}

void image_iterator::set_steps(int dx, int dy) {
    x_step_ = dx;
    y_step_ = dy;
}

void image_iterator::get_steps(int* dx, int* dy) const {
    if (dx) *dx = x_step_;
    if (dy) *dy = y_step_;
}

// Advances by x_step_ bytes. Once column_ reaches the stride, it moves y_step_ rows and restarts
// at column 0, whatever the overshoot. A y_step_ that leaves the rows gives false.
bool image_iterator::next_step() {
    column_ += x_step_;
    if (column_ < stride()) return true;
    row_ += y_step_;
    if (row_ >= 0 && row_ < height()) {
        row_pointer_ = row_address(row_);
        column_ = 0;
        return true;
    }
    return false;
}

bool image_iterator::prev_step() {
    column_ -= x_step_;
    return true;
}

// Any access outside the current row returns a thread-local byte that is reset to 0 on each call.
// Writes through it never reach the image.
unsigned char& image_iterator::operator*() const {
    static thread_local unsigned char zero;
    if (!row_pointer_ || column_ < 0 || column_ >= stride()) {
        zero = 0;
        return zero;
    }
    return row_pointer_[column_];
}

}  // namespace telka_tech::slategfx
