// skinlint: checks the staged skins and language files against the
// requirements lists the modules keep beside their code.
//
//   skinlint [--places] STAGE_DIR LIST...
//
// STAGE_DIR is the program folder (skins/, languages/, the pictures beside
// the program); each LIST is a skin_requirements.txt. Every problem is one
// line on the standard output; the exit status is 0 when there is none, 1
// when there are problems, 2 when a list itself is wrong. README.md beside
// this file describes the lists and the checks. --places also prints each
// screen a skin is checked on (for a gadget skin: the size of its slot).
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "language_file.h"
#include "requirements.h"
#include "skin_view.h"
#include "util/utf.h"
#include "util/whole_file.h"
#include "skinner/core/container.h"
#include "skinner/core/screen.h"
#include "skinner/skinfile/skin_archive.h"

namespace fs = std::filesystem;
using namespace skinlint;

namespace {

// Linter holds the staged folder, the merged requirements and everything it finds. run must call
// load_skins before check_skin and check_languages, since both read skins_, and only skins that
// loaded are in skins_. seen_ drops problems whose text repeats exactly. visited_ stops a node
// from being checked twice against the same type on the same place.
class Linter {
public:
    Linter(std::string stage, Requirements reqs, bool show_places)
        : stage_(std::move(stage)), reqs_(std::move(reqs)), show_places_(show_places) {}

    int run() {
        check_types();
        load_skins();
        // Each requirement entry is checked against the loaded skin of its file name.
        for (auto& [file, req] : reqs_.skins) check_skin(req);
        check_languages();
        check_files();
        // Problems are printed only at the end, in the order first raised. Any --places lines were
        // printed earlier, while the places were computed.
        for (const auto& p : problems_) std::cout << p << "\n";
        std::cout << "skinlint: " << skins_.size() << " skins, " << languages_ << " language files, "
                  << problems_.size() << (problems_.size() == 1 ? " problem" : " problems") << "\n";
        return problems_.empty() ? 0 : 1;
    }

private:
    // One skin required by several lists with the same message is reported once.
    void problem(const std::string& p) {
        if (seen_.insert(p).second) problems_.push_back(p);
    }

    // ---- the type definitions ------------------------------------------------
    void check_types() {
        // Follows each type's base chain, and chain catches a return to any type already on it.
        // A→B→C→B reports "A is based on itself" even though the loop is B and C.
        for (const auto& [name, t] : reqs_.types) {
            std::set<std::string> chain{name};
            for (std::string b = t.base; !b.empty();) {
                auto it = reqs_.types.find(b);
                if (it == reqs_.types.end()) {
                    problem(t.where + ": type " + name + " is based on the unknown type " + b);
                    break;
                }
                if (!chain.insert(b).second) {
                    problem(t.where + ": type " + name + " is based on itself");
                    break;
                }
                b = it->second.base;
            }
            // A ref with an empty type has no type to check, so only named types must exist.
            for (const auto& r : t.refs)
                if (!r.type.empty() && !reqs_.types.count(r.type)) problem(r.where + ": unknown type " + r.type);
        }
    }

    // The type and its bases, nearest first, then "control" (every control).
    std::vector<const TypeDef*> type_chain(const std::string& name, const Where& where) {
        // seen ends a cyclic chain quietly, since check_types already reported it. With button
        // based on control, the result is button then control, and control is not added a second
        // time.
        std::vector<const TypeDef*> out;
        std::set<std::string> seen;
        for (std::string n = name; !n.empty() && seen.insert(n).second;) {
            auto it = reqs_.types.find(n);
            if (it == reqs_.types.end()) {
                problem(where + ": unknown type " + n);
                break;
            }
            out.push_back(&it->second);
            n = it->second.base;
        }
        auto base = reqs_.types.find("control");
        // Added only if the lists define "control" and the chain did not already hold it.
        if (base != reqs_.types.end() && !seen.count("control")) out.push_back(&base->second);
        return out;
    }

    // ---- skins -------------------------------------------------------------------
    void load_skins() {
        std::error_code ec;
        // With the error-code overload, a missing skins folder gives no entries and sets ec, which
        // is reported after the loop.
        for (const auto& e : fs::directory_iterator(fs::path(stage_) / "skins", ec)) {
            if (e.path().extension() != ".skin") continue;
            SkinView v;
            std::string reason;
            const std::string file = e.path().filename().string();
            // An invalid skin is reported and kept out of skins_, so every requirement of it later
            // also reports it as missing or invalid.
            if (!v.load(e.path().string(), reason)) {
                problem("skins/" + file + ": " + reason);
                continue;
            }
            std::vector<std::string> out;
            v.check_pictures(out);
            v.check_fonts(reqs_.font_faces, out);
            for (const auto& p : out) problem(p);
            check_unsupported(v);
            skins_.emplace(file, std::move(v));
        }
        if (ec) problem(stage_ + "/skins: " + ec.message());
    }

    // Keys the framework answers with an "Unsupported" message box, in any
    // section of any staged skin (the forbids of the type "control").
    void check_unsupported(const SkinView& v) {
        // Applies to every staged skin, required or not. Without a "control" type nothing is
        // checked.
        auto base = reqs_.types.find("control");
        if (base == reqs_.types.end()) return;
        const skinner::SkinData& d = v.data();
        auto scan = [&](uint32_t node, const std::string& what) {
            for (const auto& f : base->second.forbidden)
                if (v.has(node, f.key, f.kind))
                    problem(v.path() + ": " + what + " has the key " + f.key + " (" +
                            skinner::record_kind_name(f.kind) + "), which the program refuses [" + f.where + "]");
        };
        // Scans every control of every form section, then every kind section.
        for (uint32_t form : d.in_order(d.header().form_root))
            for (uint32_t c : d.in_order(d.form_control_root(form)))
                scan(c, "form " + narrow(d.node_name(form)) + ", control " + narrow(d.node_name(c)));
        for (uint32_t k : d.in_order(d.header().kind_root)) scan(k, "kind " + narrow(d.node_name(k)));
    }

    // Returns null, after a problem, when the file did not load.
    const SkinView* skin(const std::string& file, const Where& where) {
        auto it = skins_.find(file);
        if (it != skins_.end()) return &it->second;
        problem("skins/" + file + ": missing or invalid, required [" + where + "]");
        return nullptr;
    }

    // The work area of a screen without the input panel, as the program sees it.
    static liba::Point work_area(const Screen& s) {
        skinner::WorkAreaInput in;
        in.smartphone = s.smartphone;
        in.screen_width = s.width;
        in.screen_height = s.height;
        liba::Point origin, size;
        // Only the size is used; the computed origin is dropped.
        skinner::compute_work_area(in, origin, size);
        return size;
    }

    // The places a skin is checked on: its own screens, and the sizes of the
    // controls named by its screens-of statements.
    std::vector<Place> places(const SkinReq& req, const SkinView& v) {
        std::vector<Place> out;
        // A screen with no fitting variant is reported and left out, so no form of the skin is
        // checked on it.
        auto add = [&](const Screen& s, liba::Point wa, const std::string& label, const Where& where) {
            Place p;
            if (!v.place_for(s, wa, p)) {
                problem(v.path() + ": no screen variant fits " + label + " [" + where + "]");
                return;
            }
            p.label = label;
            if (show_places_)
                std::cout << v.path() << ": on " << label << ", scale " << p.scale << ", work area " << wa.x << "x"
                          << wa.y << "\n";
            out.push_back(p);
        };
        for (const auto& s : req.screens) add(s, work_area(s), s.text(), "screens");
        // For each screen required for the host skin, the host's fitting place is found, then the
        // named control's laid-out size. That size becomes a screen with the host's smartphone
        // flag, and the whole size serves as its work area.
        for (const auto& so : req.screens_of) {
            auto it = reqs_.skins.find(so.file);
            const SkinView* from = skin(so.file, so.where);
            // A host without a requirements entry has no screens to try. skin() reports only a
            // host that failed to load.
            if (!from || it == reqs_.skins.end()) continue;
            for (const auto& s : it->second.screens) {
                Place host;
                if (!from->place_for(s, work_area(s), host)) continue;  // reported with that skin
                host.label = s.text();
                liba::Point size;
                if (!control_size(*from, host, so.path, so.where, size)) continue;
                const Screen slot{s.smartphone, size.x, size.y};
                add(slot, size,
                    so.path.back() + " (" + std::to_string(size.x) + "x" + std::to_string(size.y) + ") on " + s.text(),
                    so.where);
            }
        }
        // With neither, places stays empty and none of the skin's forms are checked.
        if (req.screens.empty() && req.screens_of.empty())
            problem(v.path() + ": no screens are named for it in the requirements lists");
        return out;
    }

    // The size of a control reached through panel templates, laid out by its
    // anchors: the form fills the work area when its StartPosition is 3.
    bool control_size(const SkinView& v, const Place& p, const std::vector<std::string>& path, const Where& where,
                      liba::Point& out) {
        std::string chosen;
        uint32_t section = v.select_form(path[0], p, chosen);
        if (!section) {
            problem(v.path() + ": no variant of form " + path[0] + " fits " + p.label + " [" + where + "]");
            return false;
        }
        auto scaled = [&](liba::Point q) { return liba::Point{q.x * p.scale, q.y * p.scale}; };
        // A missing Size reads as 0x0.
        liba::Point design = scaled(v.read_point(section, "Size").value_or(liba::Point{}));
        liba::Point actual = design;
        if (v.read_int(section, "StartPosition").value_or(0) == 3)
            actual = liba::Point{std::max(design.x, p.work_area.x), std::max(design.y, p.work_area.y)};
        for (size_t i = 1; i < path.size(); ++i) {
            const uint32_t c = v.find_control(section, path[i]);
            if (!c) {
                problem(v.path() + ": " + chosen + " has no control " + path[i] + " [" + where + "]");
                return false;
            }
            // MIN_SIDE is the starting value; the AnchorX and AnchorY keys, when present, go to
            // parse_anchor_mode.
            skinner::AnchorMode ax = skinner::MIN_SIDE, ay = skinner::MIN_SIDE;
            skinner::parse_anchor_mode(liba::to_wide(v.read_string(c, "AnchorX").value_or("")), ax);
            skinner::parse_anchor_mode(liba::to_wide(v.read_string(c, "AnchorY").value_or("")), ay);
            liba::Point pos, size;
            skinner::Container::anchor_layout(ax, ay, scaled(v.read_point(c, "Position").value_or(liba::Point{})),
                                              scaled(v.read_point(c, "Size").value_or(liba::Point{})), liba::Point{},
                                              actual, design, pos, size);
            // The size of the last control named is the result.
            if (i + 1 == path.size()) {
                out = size;
                return true;
            }
            const auto tmpl = v.read_string(c, "FormTemplate");
            // A control without FormTemplate leaves no section, which is reported.
            section = tmpl ? v.select_form(*tmpl, p, chosen) : 0;
            if (!section) {
                problem(v.path() + ": the template of control " + path[i] + " fits no " + p.label + " [" + where + "]");
                return false;
            }
            design = scaled(v.read_point(section, "Size").value_or(liba::Point{}));
            actual = size;
        }
        // Reached only for a path that names a form and no control; no problem is raised then.
        return false;
    }

    void check_skin(const SkinReq& req) {
        // A missing skin is reported at its first form's place, or as "skin" when it requires no
        // form.
        const SkinView* v = skin(req.file, req.forms.empty() ? "skin" : req.forms.front().where);
        if (!v) return;
        std::set<std::string> required;  // names of required forms, for the prefix check
        for (const auto& f : req.forms) required.insert(f.name);
        for (const Place& p : places(req, *v)) {
            for (const auto& f : req.forms) {
                std::string chosen;
                const uint32_t node = v->select_form(f.name, p, chosen);
                if (!node) {
                    problem(v->path() + ": no variant of form " + f.name + " fits " + p.label + " [" + f.where + "]");
                    continue;
                }
                // With required forms Main and MainWide, a variant chosen for Main whose name
                // starts with MainWide is reported, since it belongs to the other form.
                for (const auto& other : required)
                    if (other.size() > f.name.size() && other.compare(0, f.name.size(), f.name) == 0 &&
                        chosen.compare(0, other.size(), other) == 0)
                        problem(v->path() + ": form " + f.name + " on " + p.label + " shows " + chosen +
                                ", a variant of " + other + " [" + f.where + "]");
                check_section(*v, p, node, chosen, f.body);
            }
            for (const auto& t : req.templates) {
                std::string chosen;
                // resolve_template reports its own failures; a zero node only skips the section.
                const uint32_t node = resolve_template(*v, p, t, chosen);
                if (node) check_section(*v, p, node, chosen, t.body);
            }
        }
        // Kinds are checked once, not per place; with no place, the form refs under them are
        // skipped.
        for (const auto& k : req.kinds) {
            const uint32_t node = v->find_kind(k.name);
            if (!node)
                problem(v->path() + ": no kind section " + k.name + " [" + k.where + "]");
            else
                check_control(*v, nullptr, node, "kind " + k.name, k.type, {}, nullptr, k.where);
        }
    }

    // Each control on the path must have a FormTemplate, whose fitting variant is the next
    // section. chosen ends as the last variant's name, and owner keeps the previous one for the
    // message.
    uint32_t resolve_template(const SkinView& v, const Place& p, const TemplateReq& t, std::string& chosen) {
        uint32_t section = v.select_form(t.path[0], p, chosen);
        if (!section) {
            problem(v.path() + ": no variant of form " + t.path[0] + " fits " + p.label + " [" + t.where + "]");
            return 0;
        }
        for (size_t i = 1; i < t.path.size(); ++i) {
            const uint32_t c = v.find_control(section, t.path[i]);
            if (!c) {
                problem(v.path() + ": " + chosen + " has no control " + t.path[i] + " [" + t.where + "]");
                return 0;
            }
            const auto name = v.read_string(c, "FormTemplate");
            if (!name) {
                problem(v.path() + ": " + chosen + ", control " + t.path[i] + " has no FormTemplate [" + t.where + "]");
                return 0;
            }
            const std::string owner = chosen;
            section = v.select_form(*name, p, chosen);
            if (!section) {
                problem(v.path() + ": no variant of form " + *name + " (the template of " + owner + ", control " +
                        t.path[i] + ") fits " + p.label + " [" + t.where + "]");
                return 0;
            }
        }
        return section;
    }

    void check_keys(const SkinView& v, uint32_t node, const std::string& what, const std::vector<KeyReq>& keys) {
        for (const auto& k : keys)
            if (!v.has(node, k.key, k.kind))
                problem(v.path() + ": " + what + " has no key " + k.key + " (" + skinner::record_kind_name(k.kind) +
                        ") [" + k.where + "]");
    }

    void check_section(const SkinView& v, const Place& p, uint32_t form, const std::string& name, const SectionReq& s) {
        check_keys(v, form, name, s.keys);
        // A required auto control matches only when both its name and its kind agree.
        const auto autos = v.autos(form);
        for (const auto& a : s.autos)
            if (std::find(autos.begin(), autos.end(), std::make_pair(a.name, a.kind)) == autos.end())
                problem(v.path() + ": " + name + " has no auto control " + a.name + " " + a.kind + " [" + a.where +
                        "]");
        for (const auto& c : s.controls) {
            const uint32_t node = v.find_control(form, c.name);
            if (!node) {
                problem(v.path() + ": " + name + " has no control " + c.name + " [" + c.where + "]");
                continue;
            }
            // c.tmpl may be null, in which case a FormTemplate ref only needs a fitting variant.
            check_control(v, &p, node, name + ", control " + c.name, c.type, c.keys, c.tmpl.get(), c.where);
        }
    }

    // A control or kind section against its type: the keys, the sections its
    // references name, and a panel's template.
    void check_control(const SkinView& v, const Place* p, uint32_t node, const std::string& what,
                       const std::string& type, const std::vector<KeyReq>& keys, const SectionReq* tmpl,
                       const Where& where) {
        // The explicit keys are checked on every call; the type is checked only once per skin,
        // node, type and place label. That also ends kinds that name each other.
        check_keys(v, node, what, keys);
        if (type.empty()) return;
        const std::string visit = v.path() + "|" + std::to_string(node) + "|" + type + "|" + (p ? p->label : "");
        if (!visited_.insert(visit).second) return;
        for (const TypeDef* t : type_chain(type, where)) {
            check_keys(v, node, what, t->keys);
            for (const auto& f : t->forbidden)
                if (v.has(node, f.key, f.kind))
                    problem(v.path() + ": " + what + " has the key " + f.key + ", which the program refuses [" +
                            f.where + "]");
            for (const auto& r : t->refs) {
                const auto name = v.read_string(node, r.key);
                if (!name) {
                    problem(v.path() + ": " + what + " has no key " + r.key + " (string) [" + r.where + "]");
                    continue;
                }
                // A kind ref is followed into that kind section with the ref's type and the same
                // place.
                if (!r.form) {
                    const uint32_t k = v.find_kind(*name);
                    if (!k)
                        problem(v.path() + ": " + what + " names the kind " + *name + ", which is missing [" + r.where +
                                "]");
                    else
                        check_control(v, p, k, "kind " + *name, r.type, {}, nullptr, r.where);
                    continue;
                }
                // Form refs need a place, which kind sections checked from check_skin do not have.
                if (!p) continue;
                std::string chosen;
                const uint32_t f = v.select_form(*name, *p, chosen);
                if (!f) {
                    problem(v.path() + ": " + what + " names the form " + *name + ", which has no variant for " +
                            p->label + " [" + r.where + "]");
                    continue;
                }
                // Only a FormTemplate ref, and only when the requirement gives a template body,
                // checks the chosen section. Other form refs only need a fitting variant.
                if (r.key == "FormTemplate" && tmpl) check_section(v, *p, f, chosen, *tmpl);
            }
        }
    }

    // ---- languages ---------------------------------------------------------------
    void check_languages() {
        std::set<std::string> skin_texts;
        // The union of the Text keys of every loaded skin; each language file must hold each one.
        for (const auto& [file, v] : skins_)
            for (const auto& t : v.texts()) skin_texts.insert(t);
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(fs::path(stage_) / "languages", ec))
            if (e.path().extension() == ".lng") files.push_back(e.path());
        // Sorted, since directory order is unspecified, so the output order stays stable.
        std::sort(files.begin(), files.end());
        if (files.empty()) problem(stage_ + "/languages: no language file");
        for (const auto& f : files) {
            // Counted even when the file cannot be read.
            ++languages_;
            const LanguageFile lf = read_language_file(f.string());
            const std::string name = "languages/" + f.filename().string();
            for (const auto& p : lf.problems) problem(p);
            for (const auto& t : reqs_.texts)
                if (!lf.texts.count(t.key)) problem(name + ": no text for the key " + t.key + " [" + t.where + "]");
            for (const auto& t : skin_texts)
                if (!lf.texts.count(t)) problem(name + ": no text for the key " + t + ", a Text of the skins");
            for (const auto& t : reqs_.text_pictures) {
                auto it = lf.texts.find(t.key);
                if (it == lf.texts.end()) {
                    problem(name + ": no text for the key " + t.key + " [" + t.where + "]");
                    continue;
                }
                // The text is a picture name the program completes; 0 and 0 mean no size bound.
                check_picture_file(it->second, 0, 0, name + ": the picture of " + t.key, t.where, true);
            }
        }
    }

    // ---- pictures of the program folder ------------------------------------------
    void check_files() {
        for (const auto& f : reqs_.files) check_picture_file(f.name, f.max_width, f.max_height, f.name, f.where, false);
    }

    // A picture in the program folder: by its file name, or (by_stem) by a
    // name the program completes with png, bmp, gif or jpg.
    void check_picture_file(const std::string& name, int max_w, int max_h, const std::string& what, const Where& where,
                            bool by_stem) {
        // Rejects names that could leave the program folder through ".." or a '/'.
        if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
            problem(what + ": \"" + name + "\" is no file name of the program folder [" + where + "]");
            return;
        }
        const std::string path = by_stem ? picture_beside(stage_, name) : (fs::path(stage_) / name).string();
        std::string bytes, error;
        // An empty path from picture_beside counts as missing, like an unreadable file.
        if (path.empty() || !util::read_whole_file(path, bytes)) {
            problem(what + ": " + name + " is missing from the program folder [" + where + "]");
            return;
        }
        const auto size = decode_size(bytes, error);
        if (!size) {
            problem(what + ": " + name + " does not decode: " + error + " [" + where + "]");
            return;
        }
        // A zero bound leaves that axis unchecked, and the message then prints 0 for it.
        if ((max_w && size->x > max_w) || (max_h && size->y > max_h))
            problem(what + ": " + name + " is " + std::to_string(size->x) + "x" + std::to_string(size->y) +
                    ", larger than " + std::to_string(max_w) + "x" + std::to_string(max_h) + " [" + where + "]");
    }

    std::string stage_;
    Requirements reqs_;
    // Keyed by the bare file name, as the requirements name skins.
    std::map<std::string, SkinView> skins_;
    int languages_ = 0;
    std::vector<std::string> problems_;
    // visited_ holds the skin, node, type and place label of each type check done.
    std::set<std::string> seen_, visited_;
    bool show_places_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    // --places is recognised only as the first argument.
    const bool show_places = argc > 1 && std::string(argv[1]) == "--places";
    if (show_places) ++first;
    // Needs the stage folder and at least one list.
    if (argc - first < 2) {
        std::cerr << "usage: skinlint [--places] STAGE_DIR skin_requirements.txt...\n";
        return 2;
    }
    Requirements reqs;
    std::vector<std::string> errors;
    // Every list is read into one Requirements before any check, and errors from all lists are
    // collected.
    for (int i = first + 1; i < argc; ++i) read_requirements(argv[i], reqs, errors);
    for (const auto& e : errors) std::cerr << "skinlint: " << e << "\n";
    // Any error in a list gives status 2 and no checks at all.
    if (!errors.empty()) return 2;
    return Linter(argv[first], std::move(reqs), show_places).run();
}
