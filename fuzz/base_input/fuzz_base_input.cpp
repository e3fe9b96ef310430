// Feeds arbitrary bytes to the base library's readers of outside input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/registry.h"
#include "fuzz/scratch_file.h"
#include "base/text.h"
#include "base/translator.h"
#include "base/xml.h"
#include "base/zipfile.h"

namespace {

// Each call returns the same path, made once per process by fuzz::scratch_file; cases 0 to 2
// overwrite that one file for every input.
std::string scratch_file() { return fuzz::scratch_file("wr_fuzz_base"); }

// When the file cannot be opened nothing is written, and the reader in the case then sees whatever
// the file held before.
void write_scratch(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(scratch_file().c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte only picks the reader and the rest is its input; for example 6 % 4 = 2 picks
    // the registry, and 3, 7, 11 and so on fall to the XML default.
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    switch (kind) {
        case 0: {
            write_scratch(data, size);
            liba::ZipFile z(liba::to_wide(scratch_file()));
            char buf[256];
            int entries = 0;
            // The walk stops at the first empty name or after 100000 entries, whichever comes
            // first.
            for (std::wstring n = z.next_entry(); !n.empty() && entries < 100000; n = z.next_entry(), ++entries) {
                // Each entry is read until read answers 0 or less; then seek and a negative skip
                // move the position back from its start.
                while (z.read(buf, sizeof buf) > 0) {}
                z.seek(0);
                z.skip(-5);
            }
            z.open_entry(L"skin\\main.bmp");
            break;
        }
        case 1: {
            write_scratch(data, size);
            liba::StringTranslator t(liba::to_wide(scratch_file()));
            (void)t.translate(L"btnOk", L"Ok");
            break;
        }
        case 2: {
            write_scratch(data, size);
            // Points WAYRUNE_REGISTRY at the scratch file before the reads and the write below;
            // the 1 replaces any value left from an earlier input.
            setenv("WAYRUNE_REGISTRY", scratch_file().c_str(), 1);
            uint32_t v = 0;
            liba::reg_read_dword(liba::kProgramKey, L"Log", v);
            liba::reg_list_subkeys(L"HKEY_LOCAL_MACHINE\\Drivers\\Active");
            liba::reg_write_dword(liba::kProgramKey, L"Log", 1);
            break;
        }
        default: {
            // The XML reader takes the bytes straight from memory, with no scratch file; only a
            // document that loads is walked and saved back.
            liba::XmlNode doc = liba::xml_load_buffer(data, size);
            if (doc) {
                std::wstring text;
                for (int i = 0; i < liba::xml_child_count(doc); ++i)
                    liba::xml_get_text(liba::xml_child_at(doc, i), text);
                std::string out;
                liba::xml_save_buffer(doc, out);
            }
            break;
        }
    }
    return 0;
}
