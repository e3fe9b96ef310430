/*
 * Loads the deflate library at run time and fills a Libdeflate with the five functions the archive
 * code calls, logging when that fails.
 */
#include "gps/archive/deflate_library.h"

#include <string>

#include "base/text.h"
#include "gps/storage/storage_log.h"
#include "platform/sys/module.h"

namespace gps {

namespace {

bool bind_libdeflate(plat::Module m, Libdeflate& d) {
    using plat::module_function;
    // The && chain stops at the first function that cannot be bound and returns false.
    return module_function(m, "libdeflate_alloc_compressor", d.alloc_compressor) &&
           module_function(m, "libdeflate_free_compressor", d.free_compressor) &&
           module_function(m, "libdeflate_deflate_compress_bound", d.deflate_compress_bound) &&
           module_function(m, "libdeflate_deflate_compress", d.deflate_compress) &&
           module_function(m, "libdeflate_crc32", d.crc32);
}

}  // namespace

const Libdeflate* open_libdeflate() {
    std::string why;
    const Libdeflate* lib = plat::open_library_once<Libdeflate>(WR_LIBDEFLATE_SONAME, bind_libdeflate, why);
    // Each call that gets nullptr logs again, with the reason the opener put in why.
    if (!lib) storage_log(L"Zip - can't load the deflate library: " + liba::to_wide(why) + L"\n");
    return lib;
}

}  // namespace gps
