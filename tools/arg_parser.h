#pragma once
// The command line of the tools that read their own: "--name value" options,
// bare flags, and the other words (files, "caption=path" items), each handed
// to the tool's own handler in the order given.
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wrtool {

class ArgParser {
public:
    // Takes one word (an option's value, or a word that is no option); false
    // refuses it, and with it the command line.
    using Take = std::function<bool(const char*)>;

    // "name value": take(value). A name with no word after it is no option
    // here: it goes to the word handler like any other word.
    ArgParser& value(std::string name, Take take) {
        options_.push_back({std::move(name), std::move(take), nullptr});
        return *this;
    }
    // "name value", the value kept as it is.
    ArgParser& text(std::string name, std::string& out) {
        return value(std::move(name), [&out](const char* v) {
            out = v;
            return true;
        });
    }
    // "name number", read as atoi (or atoll) reads it.
    ArgParser& integer(std::string name, int& out) {
        return value(std::move(name), [&out](const char* v) {
            out = std::atoi(v);
            return true;
        });
    }
    ArgParser& integer(std::string name, long long& out) {
        return value(std::move(name), [&out](const char* v) {
            out = std::atoll(v);
            return true;
        });
    }
    // A bare "name": set().
    ArgParser& flag(std::string name, std::function<void()> set) {
        options_.push_back({std::move(name), nullptr, std::move(set)});
        return *this;
    }
    // A bare "name" that sets out.
    ArgParser& flag(std::string name, bool& out) {
        return flag(std::move(name), [&out] { out = true; });
    }
    // Every word that is no option; without a handler such a word refuses
    // the command line.
    ArgParser& words(Take take) {
        words_ = std::move(take);
        return *this;
    }

    // The one word that is no option (a file): not empty, not beginning with
    // '-'; any other word refuses the command line.
    ArgParser& one_word(std::string& out) {
        return words([&out](const char* a) {
            if (a[0] == '\0' || a[0] == '-' || !out.empty()) return false;
            out = a;
            return true;
        });
    }

    // Reads argv[first] to argv[argc - 1]; false at the first word refused.
    bool parse(int argc, char** argv, int first = 1) const {
        for (int i = first; i < argc; ++i) {
            const Option* option = find(argv[i], i + 1 < argc);
            if (!option) {
                if (!words_ || !words_(argv[i])) return false;
            } else if (option->set) {
                option->set();
            } else if (!option->take(argv[++i])) {
                return false;
            }
        }
        return true;
    }

private:
    struct Option {
        std::string name;
        Take take;                  // an option with a value
        std::function<void()> set;  // else a flag
    };

    // The option a word names, given whether a word follows it.
    const Option* find(const char* word, bool value_follows) const {
        for (const Option& o : options_)
            if (o.name == word && (o.set || value_follows)) return &o;
        return nullptr;
    }

    std::vector<Option> options_;
    Take words_;
};

}  // namespace wrtool
