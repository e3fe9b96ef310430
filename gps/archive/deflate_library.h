#pragma once
// libdeflate, which compresses the archives' entries (parallel_deflate.cpp),
// opened at run time at the first compression: most starts of the program
// write no archive, and a start that does not load it maps less. Its header
// gives the types; its library is not linked.
#include <libdeflate.h>

namespace gps {

// The libdeflate functions used.
struct Libdeflate {
    decltype(&::libdeflate_alloc_compressor) alloc_compressor = nullptr;
    decltype(&::libdeflate_free_compressor) free_compressor = nullptr;
    decltype(&::libdeflate_deflate_compress_bound) deflate_compress_bound = nullptr;
    decltype(&::libdeflate_deflate_compress) deflate_compress = nullptr;
    decltype(&::libdeflate_crc32) crc32 = nullptr;
};

// The library, opened once at the first call; nullptr, said in the storage
// log at every call, when it cannot be opened: nothing is then compressed.
const Libdeflate* open_libdeflate();

}  // namespace gps
