#pragma once
// The requirements lists (skin_requirements.txt) that the modules keep beside
// their code: which forms, controls, keys, pictures, fonts and texts they ask
// of the staged skins and language files. The statements are described in
// README.md beside this file. Several lists merge into one Requirements.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skinner/skinfile/skin_file.h"

namespace skinlint {

// Where a statement stands, for messages: "FILE:LINE".
using Where = std::string;

struct KeyReq {
    std::string key;
    skinner::RecordKind kind = skinner::RecordKind::Integer;
    Where where;
};

struct SectionReq;

struct ControlReq {
    std::string name;
    std::string type;  // empty: no type named
    std::vector<KeyReq> keys;
    std::shared_ptr<SectionReq> tmpl;  // "template": the section its FormTemplate names
    Where where;
};

struct AutoReq {
    std::string name, kind;
    Where where;
};

// The requirements of one section: its keys, controls and auto controls.
struct SectionReq {
    std::vector<KeyReq> keys;
    std::vector<ControlReq> controls;
    std::vector<AutoReq> autos;
};

struct FormReq {
    std::string name;
    SectionReq body;
    Where where;
};

// "template FORM CONTROL...": the section reached through panel templates.
struct TemplateReq {
    std::vector<std::string> path;
    SectionReq body;
    Where where;
};

struct KindReq {
    std::string name, type;
    SectionReq body;
    Where where;
};

struct RefReq {
    std::string key;
    bool form = false;  // false: names a kind section
    std::string type;   // of the named kind section
    Where where;
};

struct TypeDef {
    std::string name, base;
    std::vector<KeyReq> keys;
    std::vector<KeyReq> forbidden;
    std::vector<RefReq> refs;
    Where where;
};

struct Screen {
    bool smartphone = false;
    int width = 0, height = 0;
    std::string text() const;  // "pocketpc 240x320"
};

// "screens-of FILE FORM CONTROL...": the sizes of that control on FILE's screens.
struct ScreensOf {
    std::string file;
    std::vector<std::string> path;
    Where where;
};

struct SkinReq {
    std::string file;
    std::vector<Screen> screens;
    std::vector<ScreensOf> screens_of;
    std::vector<FormReq> forms;
    std::vector<TemplateReq> templates;
    std::vector<KindReq> kinds;
};

struct TextReq {
    std::string key;
    Where where;
};

struct FileReq {
    std::string name;
    int max_width = 0, max_height = 0;  // 0: any
    Where where;
};

struct Requirements {
    std::map<std::string, SkinReq> skins;
    std::map<std::string, TypeDef> types;
    std::vector<TextReq> texts;
    std::vector<TextReq> text_pictures;
    std::vector<FileReq> files;
    std::vector<std::pair<std::string, Where>> font_faces;
};

// Reads one list into reqs. Problems of the list itself go to errors.
void read_requirements(const std::string& path, Requirements& reqs, std::vector<std::string>& errors);

bool parse_screen(const std::string& text, Screen& out);
bool parse_record_kind(const std::string& text, skinner::RecordKind& out);

}  // namespace skinlint
