#pragma once
// Zip archives written by minizip itself, for tests that need entries no
// archive writer of the program would make (any name, stored or deflated).
// The test's target links minizip.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <utility>
#include <vector>

namespace wrtest {

// An archive at path with the given (name, data) entries, dated 1 January
// 2020; stored (method 0) when store is set, else deflated.
inline void write_minizip_archive(const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& entries, bool store = false) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mday = 1;
        ASSERT_EQ(zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, store ? 0 : Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

}  // namespace wrtest
