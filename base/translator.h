#pragma once
// The language translator: keys to texts, loaded from a language file.
//
// File format: UTF-16LE with the mark FF FE, or 8-bit text (UTF-8; a UTF-8
// byte-order mark is dropped; bytes that are not UTF-8 read as Latin-1).
// Lines end with CR, LF or both; blank lines and leading blanks are skipped.
// An entry starts with a token (a run of non-blank characters):
//   "//..."   the rest of the line is a comment;
//   "key="    the text is the rest of the line right after "=" (blanks kept);
//   "key"     the text starts at the next non-blank character, which may be
//             on the next non-blank line when the key stands alone.
// The text runs to the end of its line, trailing blanks included. A later key
// replaces an earlier one; keys are case-sensitive. load() adds to what is
// already there.
#include <map>
#include <string>

namespace liba {

class StringTranslator {
public:
    StringTranslator() = default;
    explicit StringTranslator(const std::wstring& path);
    virtual ~StringTranslator() = default;

    // False when the file cannot be opened (nothing changes then).
    bool load(const std::wstring& path);
    // Loads from text already in memory.
    void load_text(const std::wstring& text);
    // The key's text, or the default when the key is unknown. Returned by
    // value: a default passed as a temporary must not be referred to later.
    std::wstring translate(const std::wstring& key, const std::wstring& default_text) const;
    bool contains(const std::wstring& key) const { return texts_.count(key) != 0; }
    const std::wstring& file_name() const { return file_name_; }
    size_t size() const { return texts_.size(); }

private:
    std::map<std::wstring, std::wstring> texts_;
    std::wstring file_name_;
};

}  // namespace liba
