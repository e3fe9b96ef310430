#pragma once
// Golden pictures: a test compares what it drew with a PNG kept beside it.
// WR_UPDATE_GOLDEN=1 in the environment rewrites the golden pictures instead
// (the same switch the test scripts of the demos read).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/codec/picture.h"
#include "platform/codec/png.h"
#include "platform/gdi/gdi.h"

namespace wrtest {

inline bool update_golden() {
    const char* u = std::getenv("WR_UPDATE_GOLDEN");
    return u != nullptr && std::string(u) == "1";
}

// Whether pixels match the golden PNG in size and in the red, green and blue
// of every pixel. On a difference the pixels are written to actual (when
// given) for a look with tools/pngdiff. With the switch set the golden
// picture is rewritten first.
inline ::testing::AssertionResult matches_golden(const plat::PixelBuffer& pixels, const std::filesystem::path& golden,
                                                 const std::filesystem::path& actual = {}) {
    if (update_golden()) {
        std::filesystem::create_directories(golden.parent_path());
        if (!plat::write_png(golden.string(), pixels))
            return ::testing::AssertionFailure() << "cannot write " << golden;
    }
    std::string error;
    plat::Bitmap* expect = plat::load_picture_file(golden.string(), &error);
    if (expect == nullptr)
        return ::testing::AssertionFailure() << golden << ": " << error << " (WR_UPDATE_GOLDEN=1 writes it)";
    if (expect->width() != pixels.width || expect->height() != pixels.height) {
        const int w = expect->width(), h = expect->height();
        plat::delete_object(expect);
        return ::testing::AssertionFailure()
               << golden << " is " << w << "x" << h << ", the picture " << pixels.width << "x" << pixels.height;
    }
    long differing = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            differing += (expect->pixels().row(y)[x] & 0xFFFFFFu) != (pixels.row(y)[x] & 0xFFFFFFu);
    plat::delete_object(expect);
    if (differing == 0) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << differing << " pixels differ from " << golden;
    if (!actual.empty() && plat::write_png(actual.string(), pixels))
        failure << "; this run: " << actual << " (compare with tools/pngdiff)";
    return failure;
}

}  // namespace wrtest
