/*
 * Walks UTF-8 text through a state machine with one state per lexical context. lex hands the rest
 * of the piece to the step for the current state until the piece is used up, and each step appends
 * what it consumed to out, mended where needed. Everything a step needs from earlier bytes is kept
 * in members: the reference so far, the last two characters, the open quote and the bracket depth.
 * So a construct may be split across pieces at any point. emitted_ counts every appended byte and
 * markup_start_ takes its value at each '<', so their difference measures the open markup.
 */
#include "gps/archive/kml_lexer.h"

#include "gps/archive/kml_decoder.h"
#include "gps/archive/kml_reader.h"

namespace gps::kml_read {

namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '_' ||
           c == '.' || c == '-' || c == ':';
}

// The five named references pass. Otherwise it must be '#' and decimal digits, or '#x' and hex
// digits, naming a character xml_char accepts. So '#x41' gives 0x41 and is judged by xml_char,
// while '#x' alone fails.
bool valid_reference(const std::string& r) {
    if (r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos") return true;
    if (r.size() < 2 || r[0] != '#') return false;
    const bool hex = r[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    if (r.size() == first || r.size() - first > 8) return false;
    std::uint32_t v = 0;
    for (std::size_t i = first; i < r.size(); ++i) {
        const char c = r[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Stopping as soon as the value passes U+10FFFF keeps v from overflowing, whatever digits
        // are left.
        if (v > 0x10FFFF) return false;
    }
    return xml_char(v);
}

}  // namespace

void Lexer::emit(const char* from, const char* to, std::string& out) {
    out.append(from, static_cast<std::size_t>(to - from));
    emitted_ += static_cast<std::uint64_t>(to - from);
}

void Lexer::emit(char c, std::string& out) {
    out += c;
    ++emitted_;
}

void Lexer::emit(std::string_view s, std::string& out) {
    out += s;
    emitted_ += s.size();
}

void Lexer::remember(char c) {
    last_[0] = last_[1];
    last_[1] = c;
}

void Lexer::remember_last_of(const char* from, const char* to) {
    if (to - from >= 2) {
        last_[0] = to[-2];
        last_[1] = to[-1];
    } else if (to - from == 1) {
        remember(to[-1]);
    }
}

// The length runs from the '<' to the last byte, so markup of kMaxKmlMarkup + 1 bytes sets
// too_long_, and lex reports it from then on.
void Lexer::markup_ended() {
    state_ = State::text;
    last_[0] = last_[1] = 0;
    if (emitted_ - markup_start_ > kMaxKmlMarkup) too_long_ = true;
}

bool Lexer::in_markup() const {
    // A reference met in text belongs to the text, while one met in a quoted value belongs to the
    // tag, whose length is still being measured.
    return state_ != State::text && state_ != State::cdata && !(state_ == State::ref && ref_from_ == State::text);
}

void Lexer::reference_done(char terminator, std::string& out) {
    if (terminator == ';' && valid_reference(ref_))
        out += '&';
    else
        out += "&amp;";
    out += ref_;
    if (terminator == ';') out += ';';
    // Counts the longest form, '&amp;' plus the name plus ';', whichever form was written, so the
    // measured markup is never shorter than what was appended. '&nbsp;' becomes '&amp;nbsp;', and
    // '&lt;' stays as it is.
    emitted_ += ref_.size() + 6;
    ref_.clear();
    state_ = ref_from_;
}

// Copies text up to the next '<', '&' or '>'. Blanks before anything else are dropped, and a piece
// holding only blanks leaves started_ unset.
const char* Lexer::text(const char* p, const char* e, std::string& out) {
    if (!started_) {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        if (p == e) return p;
        started_ = true;
    }
    const char* q = p;
    while (q < e && *q != '<' && *q != '&' && *q != '>') ++q;
    remember_last_of(p, q);
    emit(p, q, out);
    p = q;
    if (p == e) return p;
    const char c = *p++;
    if (c == '<') {
        state_ = State::lt;
        markup_start_ = emitted_;
        emit('<', out);
    } else if (c == '&') {
        state_ = State::ref;
        ref_from_ = State::text;
    } else {  // '>'
        // The XML reader would refuse ']]>' in text, so this '>' is escaped. last_ can carry the
        // two brackets over from an earlier piece.
        if (last_[0] == ']' && last_[1] == ']')
            emit("&gt;", out);
        else
            emit('>', out);
        remember('>');
    }
    return p;
}

const char* Lexer::after_lt(const char* p, std::string& out) {
    const char c = *p++;
    emit(c, out);
    if (c == '!') {
        state_ = State::bang;
        bang_.clear();
    } else if (c == '?') {
        state_ = State::pi;
        // Cleared so the '?' of '<?' cannot also close it: '<?>' stays open.
        last_[0] = last_[1] = 0;
    } else if (c == '>') {
        markup_ended();
    } else {
        state_ = State::tag;
    }
    return p;
}

const char* Lexer::bang(const char* p, std::string& out) {
    const char c = *p++;
    emit(c, out);
    bang_ += c;
    if (bang_ == "--") {
        state_ = State::comment;
        last_[0] = last_[1] = 0;
    } else if (bang_ == "[CDATA[") {
        state_ = State::cdata;
        last_[0] = last_[1] = 0;
    } else if (std::string_view("--").substr(0, bang_.size()) != bang_ &&
               std::string_view("[CDATA[").substr(0, bang_.size()) != bang_) {
        state_ = State::decl;
        quote_ = 0;
        brackets_ = 0;
        if (c == '>') markup_ended();
        if (c == '[') brackets_ = 1;
        if (c == '"' || c == '\'') quote_ = c;
    }
    return p;
}

const char* Lexer::tag(const char* p, const char* e, std::string& out) {
    const char* q = p;
    while (q < e && *q != '>' && *q != '"' && *q != '\'') ++q;
    emit(p, q, out);
    p = q;
    if (p == e) return p;
    const char c = *p++;
    emit(c, out);
    if (c == '>') {
        markup_ended();
    } else {
        state_ = State::quoted;
        quote_ = c;
    }
    return p;
}

const char* Lexer::quoted(const char* p, const char* e, std::string& out) {
    const char* q = p;
    while (q < e && *q != quote_ && *q != '<' && *q != '&') ++q;
    emit(p, q, out);
    p = q;
    if (p == e) return p;
    const char c = *p++;
    // A '<', which XML refuses in a value, is written as '&lt;'. A '>' is copied as part of the
    // value and does not end the tag.
    if (c == '<') {
        emit("&lt;", out);
    } else if (c == '&') {
        state_ = State::ref;
        ref_from_ = State::quoted;
    } else {
        emit(c, out);
        state_ = State::tag;
    }
    return p;
}

const char* Lexer::reference(const char* p, std::string& out) {
    const char c = *p;
    if (c == ';') {
        reference_done(';', out);
        return p + 1;
    }
    // At most 32 name characters are gathered. The 33rd, or any other character, ends the
    // reference without ';', so it is written as text.
    if (name_char(c) && ref_.size() < 32) {
        ref_ += c;
        return p + 1;
    }
    reference_done(0, out);  // the character is looked at again in its own state
    return p;
}

// A comment, processing instruction or CDATA section ends at "-->", "?>" or "]]>".
const char* Lexer::until_closing(const char* p, const char* e, std::string& out) {
    const char* q = p;
    while (q < e && *q != '>') ++q;
    remember_last_of(p, q);
    emit(p, q, out);
    p = q;
    if (p == e) return p;
    ++p;
    emit('>', out);
    // last_ was cleared on entering these states, so the opener's own characters never count and
    // '<!-->' is still an open comment. A comment closes after '--', a processing instruction
    // after '?', and CDATA after ']]'.
    const bool closes = state_ == State::comment ? last_[0] == '-' && last_[1] == '-'
                        : state_ == State::pi    ? last_[1] == '?'
                                                 : last_[0] == ']' && last_[1] == ']';
    remember('>');
    if (closes) {
        // CDATA is not measured as markup. last_ is cleared so the closing ']]' cannot turn a
        // later '>' in text into '&gt;'.
        if (state_ == State::cdata) {
            state_ = State::text;
            last_[0] = last_[1] = 0;
        } else {
            markup_ended();
        }
    }
    return p;
}

// A '>' inside quotes or inside the '[...]' internal part does not end the declaration, and a
// stray ']' never takes the depth below zero.
const char* Lexer::declaration(const char* p, std::string& out) {
    const char c = *p++;
    emit(c, out);
    if (quote_) {
        if (c == quote_) quote_ = 0;
    } else if (c == '"' || c == '\'') {
        quote_ = c;
    } else if (c == '[') {
        ++brackets_;
    } else if (c == ']') {
        if (brackets_ > 0) --brackets_;
    } else if (c == '>' && brackets_ == 0) {
        markup_ended();
    }
    return p;
}

void Lexer::end(std::string& out) {
    if (state_ == State::ref) reference_done(0, out);
}

bool Lexer::lex(std::string_view in, std::string& out) {
    const char* p = in.data();
    const char* const e = p + in.size();
    while (p < e) {
        switch (state_) {
            case State::text: p = text(p, e, out); break;
            case State::lt: p = after_lt(p, out); break;
            case State::bang: p = bang(p, out); break;
            case State::tag: p = tag(p, e, out); break;
            case State::quoted: p = quoted(p, e, out); break;
            case State::ref: p = reference(p, out); break;
            case State::comment:
            case State::pi:
            case State::cdata: p = until_closing(p, e, out); break;
            case State::decl: p = declaration(p, out); break;
        }
    }
    // Markup still open at the end of a piece is measured too, so an endless tag is caught before
    // its '>' arrives.
    if (in_markup() && emitted_ - markup_start_ > kMaxKmlMarkup) too_long_ = true;
    return !too_long_;
}

}  // namespace gps::kml_read
