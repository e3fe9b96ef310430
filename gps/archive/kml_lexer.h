#pragma once
// The second step of reading a KML document: its UTF-8 text walked as XML's
// lexical structure goes, to bound what the XML reader must hold at once and
// to mend what that reader would refuse but the program has always read.
#include <cstdint>
#include <string>
#include <string_view>

namespace gps::kml_read {

// Walks the UTF-8 text (text, tags with their quoted values, comments,
// processing instructions, CDATA sections, declarations) without building
// anything:
//  - one piece of markup (a tag, comment, processing instruction or
//    declaration, which the reader holds whole) is at most kMaxKmlMarkup
//    bytes; text and CDATA stream through the reader in pieces;
//  - a "&" that does not start one of XML's own references ("&amp;",
//    "&lt;", "&gt;", "&quot;", "&apos;", "&#N;", "&#xH;" of a character XML
//    allows) stands for itself ("&nbsp;" stays the text "&nbsp;");
//  - "<" in an attribute value and ">" after "]]" in text stand for themselves;
//  - white space before the first markup is left out.
// The text may come in pieces of any size.
class Lexer {
public:
    // Appends the mended text of in to out; false when markup passed the limit.
    bool lex(std::string_view in, std::string& out);
    // At the end: a reference cut off is taken as text.
    void end(std::string& out);

private:
    enum class State { text, lt, bang, tag, quoted, comment, pi, cdata, decl, ref };

    // One step in each state: reads from p (before e) and answers where it
    // stopped; what it reads is appended to out, mended.
    const char* text(const char* p, const char* e, std::string& out);
    const char* after_lt(const char* p, std::string& out);
    const char* bang(const char* p, std::string& out);
    const char* tag(const char* p, const char* e, std::string& out);
    const char* quoted(const char* p, const char* e, std::string& out);
    const char* reference(const char* p, std::string& out);
    const char* until_closing(const char* p, const char* e, std::string& out);  // comment, pi, cdata
    const char* declaration(const char* p, std::string& out);

    void reference_done(char terminator, std::string& out);
    void emit(const char* from, const char* to, std::string& out);
    void emit(char c, std::string& out);
    void emit(std::string_view s, std::string& out);
    // The two characters before, kept across pieces.
    void remember(char c);
    void remember_last_of(const char* from, const char* to);
    // Back to text at the end of a piece of markup, which is measured.
    void markup_ended();
    bool in_markup() const;

    State state_ = State::text;
    State ref_from_ = State::text;  // the state a reference was met in
    char quote_ = 0;                // the quote of the value or declaration part
    int brackets_ = 0;              // of a document type's internal part
    std::string bang_;              // what follows "<!" until the kind is known
    std::string ref_;               // the reference after "&"
    char last_[2] = {0, 0};         // the two characters before, in the current state's terms
    bool started_ = false;          // anything but white space seen
    bool too_long_ = false;         // a piece of markup passed the limit
    std::uint64_t emitted_ = 0;
    std::uint64_t markup_start_ = 0;
};

}  // namespace gps::kml_read
