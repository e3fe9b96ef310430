// skinc: compiles the text form of a skin (.sks) into a skin file.
//
//   skinc SOURCE.sks -o OUT.skin [--zip DIR] [--pictures DIR]
//
// Without --zip the bare property file is written, and the pictures of the
// "image" statements are written beside it as NAME.bmp. With --zip a stored
// zip is written whose first entry is "<skin name>.skin", followed by the
// generated pictures and every .bmp/.gif of DIR, sorted by name; the .png and
// .jpg files of DIR are copied beside the output (the skin reader looks those
// up only on disk). With --pictures DIR the zip takes from DIR only the
// pictures of the skin's picture table (NAME with its "_1" mask, "_8" alpha
// and "_x2" pre-doubled companions), and a table picture found neither there
// nor among the generated ones is an error. The text form is described in
// README.md beside this file;
// "include", "define", "enddef" and "use" lines are expanded first
// (preprocess.h).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "image_gen.h"
#include "preprocess.h"
#include "skinner/skinfile/skin_source.h"
#include "util/replace_file.h"
#include "util/stored_zip_writer.h"
#include "util/utf.h"
#include "util/whole_file.h"
#include "tools/arg_parser.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: skinc SOURCE.sks -o OUT.skin [--zip DIR] [--pictures DIR]\n";
    return 2;
}

bool read_file(const fs::path& p, std::string& out) { return util::read_whole_file(p.string(), out); }

// Replaced safely, so a failed run leaves no half file.
bool write_file(const fs::path& p, const std::string& data) { return util::replace_file(p.string(), data); }

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source_path, out_path, zip_dir;
    bool table_only = false;
    const bool read = wrtool::ArgParser()
                          .text("-o", out_path)
                          .text("--zip", zip_dir)
                          .value("--pictures",
                                 [&](const char* v) {
                                     zip_dir = v;
                                     table_only = true;
                                     return true;
                                 })
                          .one_word(source_path)
                          .parse(argc, argv);
    if (!read) return usage();
    if (source_path.empty() || out_path.empty()) return usage();

    skinc::Expanded expanded;
    std::string error;
    if (!skinc::preprocess(source_path, expanded, error)) {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    skinner::SkinSource src;
    std::vector<std::string> errors, warnings;
    bool ok = skinner::parse_skin_source(expanded.text, src, errors, warnings);
    for (const auto& w : warnings) std::cerr << source_path << ": warning: " << skinc::locate(expanded, w) << "\n";
    for (const auto& e : errors) std::cerr << source_path << ": error: " << skinc::locate(expanded, e) << "\n";
    if (!ok) return 1;

    std::string bytes;
    if (!skinner::compile_skin(src, bytes, error)) {
        std::cerr << source_path << ": error: " << skinc::locate(expanded, error) << "\n";
        return 1;
    }

    std::map<std::string, std::string> pictures;  // file name -> bytes, sorted
    for (const auto& st : src.images) {
        skinc::GeneratedImage img;
        if (!skinc::generate_image(st.tokens, img, error)) {
            std::cerr << source_path
                      << ": error: " << skinc::locate(expanded, "line " + std::to_string(st.line) + ": " + error)
                      << "\n";
            return 1;
        }
        if (!pictures.emplace(img.file_name, img.data).second) {
            std::cerr << source_path << ": error: "
                      << skinc::locate(expanded, "line " + std::to_string(st.line) + ": picture " + img.file_name +
                                                     " generated twice")
                      << "\n";
            return 1;
        }
    }

    fs::path out(out_path);
    fs::path out_dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (zip_dir.empty()) {
        if (!write_file(out, bytes)) {
            std::cerr << out_path << ": cannot write\n";
            return 1;
        }
        for (const auto& [name, data] : pictures)
            if (!write_file(out_dir / name, data)) {
                std::cerr << (out_dir / name).string() << ": cannot write\n";
                return 1;
            }
        return 0;
    }

    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(zip_dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    if (ec) {
        std::cerr << zip_dir << ": cannot list: " << ec.message() << "\n";
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::set<std::string> table;  // lower-case file stems of the table's pictures and companions
    if (table_only) {
        for (const auto& units : src.pictures) {
            const std::string name = lower(util::utf8_from_utf16(units));
            for (const char* suffix : {"", "_1", "_8", "_x2", "_x2_1", "_x2_8"}) table.insert(name + suffix);
        }
    }
    std::set<std::string> found;  // lower-case stems taken
    for (const auto& [name, data] : pictures) found.insert(lower(fs::path(name).stem().string()));
    for (const auto& f : files) {
        std::string ext = lower(f.extension().string());
        if (table_only && !table.count(lower(f.stem().string()))) continue;
        if (ext == ".bmp" || ext == ".gif" || ext == ".png" || ext == ".jpg") found.insert(lower(f.stem().string()));
        std::string data;
        if (ext == ".bmp" || ext == ".gif") {
            if (!read_file(f, data)) {
                std::cerr << f.string() << ": cannot read\n";
                return 1;
            }
            if (!pictures.emplace(f.filename().string(), data).second)
                std::cerr << source_path << ": warning: " << f.filename().string()
                          << " is generated by an image statement; the file is not used\n";
        } else if (ext == ".png" || ext == ".jpg") {
            if (!read_file(f, data) || !write_file(out_dir / f.filename(), data)) {
                std::cerr << f.string() << ": cannot copy beside the output\n";
                return 1;
            }
        }
    }
    if (table_only)
        for (const auto& units : src.pictures) {
            const std::string name = util::utf8_from_utf16(units);
            if (!found.count(lower(name))) {
                std::cerr << source_path << ": error: picture " << name << " is neither generated nor in " << zip_dir
                          << "\n";
                return 1;
            }
        }
    std::vector<util::ZipEntryData> entries;
    entries.push_back({util::utf8_from_utf16(src.name) + ".skin", bytes});
    for (const auto& [name, data] : pictures) entries.push_back({name, data});
    if (!write_file(out, util::write_stored_zip(entries))) {
        std::cerr << out_path << ": cannot write\n";
        return 1;
    }
    return 0;
}
