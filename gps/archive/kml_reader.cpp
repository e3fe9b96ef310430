/*
 * Reads a KML text handed over in pieces. Each piece is decoded to UTF-8 by the Decoder and
 * bounded by the Lexer, then given to expat. expat's callbacks pass through State::event into the
 * PlacemarkWalk, which holds everything the read yields: marks, counts, error and the limit
 * passed. expat is loaded as a shared library on first use, and its functions are bound by name
 * into Expat. The caller calls add any number of times, then finish, then reads the results, all
 * of which KmlReader forwards from the walk.
 */
#include "gps/archive/kml_reader.h"

#include <expat.h>

#include <new>
#include <string>

#include "base/text.h"
#include "gps/archive/kml_decoder.h"
#include "gps/archive/kml_lexer.h"
#include "gps/archive/kml_placemark_walk.h"
#include "gps/storage/storage_log.h"
#include "platform/sys/module.h"

namespace gps {

namespace kml_read {

// ---- expat, opened at the first document ------------------------------------------

struct Expat {
    // Pointers typed exactly as expat's own functions, so calls through them check like direct
    // calls; all are null until bind_expat fills them.
    decltype(&::XML_ParserCreate) ParserCreate = nullptr;
    decltype(&::XML_ParserFree) ParserFree = nullptr;
    decltype(&::XML_SetUserData) SetUserData = nullptr;
    decltype(&::XML_SetElementHandler) SetElementHandler = nullptr;
    decltype(&::XML_SetCharacterDataHandler) SetCharacterDataHandler = nullptr;
    decltype(&::XML_SetCommentHandler) SetCommentHandler = nullptr;
    decltype(&::XML_SetProcessingInstructionHandler) SetProcessingInstructionHandler = nullptr;
    decltype(&::XML_SetCdataSectionHandler) SetCdataSectionHandler = nullptr;
    decltype(&::XML_SetStartDoctypeDeclHandler) SetStartDoctypeDeclHandler = nullptr;
    decltype(&::XML_SetEntityDeclHandler) SetEntityDeclHandler = nullptr;
    decltype(&::XML_Parse) Parse = nullptr;
    decltype(&::XML_StopParser) StopParser = nullptr;
    decltype(&::XML_GetErrorCode) GetErrorCode = nullptr;
    decltype(&::XML_ErrorString) ErrorString = nullptr;
    decltype(&::XML_GetCurrentLineNumber) GetCurrentLineNumber = nullptr;
};

// True only when all fifteen names resolve; the && chain stops at the first missing name and
// leaves the later fields null.
bool bind_expat(plat::Module m, Expat& x) {
    using plat::module_function;
    return module_function(m, "XML_ParserCreate", x.ParserCreate) &&
           module_function(m, "XML_ParserFree", x.ParserFree) && module_function(m, "XML_SetUserData", x.SetUserData) &&
           module_function(m, "XML_SetElementHandler", x.SetElementHandler) &&
           module_function(m, "XML_SetCharacterDataHandler", x.SetCharacterDataHandler) &&
           module_function(m, "XML_SetCommentHandler", x.SetCommentHandler) &&
           module_function(m, "XML_SetProcessingInstructionHandler", x.SetProcessingInstructionHandler) &&
           module_function(m, "XML_SetCdataSectionHandler", x.SetCdataSectionHandler) &&
           module_function(m, "XML_SetStartDoctypeDeclHandler", x.SetStartDoctypeDeclHandler) &&
           module_function(m, "XML_SetEntityDeclHandler", x.SetEntityDeclHandler) &&
           module_function(m, "XML_Parse", x.Parse) && module_function(m, "XML_StopParser", x.StopParser) &&
           module_function(m, "XML_GetErrorCode", x.GetErrorCode) &&
           module_function(m, "XML_ErrorString", x.ErrorString) &&
           module_function(m, "XML_GetCurrentLineNumber", x.GetCurrentLineNumber);
}

const Expat* open_expat() {
    std::string why;
    // lib is null when the library could not be opened or bound, and why then holds the reason.
    const Expat* lib = plat::open_library_once<Expat>(WR_EXPAT_SONAME, bind_expat, why);
    // Static, so only the first failing call logs the reason; later calls return null without a
    // word.
    static bool told = false;
    if (!lib && !told) {
        told = true;
        storage_log(L"KML: can't load the XML reader: " + liba::to_wide(why) + L"\n");
    }
    return lib;
}

}  // namespace kml_read

// The three steps joined: the bytes decoded, the markup lexed, expat's
// events walked.
struct KmlReader::State {
    const kml_read::Expat* expat = nullptr;
    XML_Parser parser = nullptr;
    kml_read::Decoder decoder;
    kml_read::Lexer lexer;
    kml_read::PlacemarkWalk walk;
    std::string decoded, lexed;
    bool stopped = false;

    void refuse(const std::wstring& why) {
        walk.refuse(why);
        stop_when_done();
    }

    // Stops expat once the walk failed or the root element ended.
    void stop_when_done() {
        // stopped keeps StopParser from being called twice; parser is null when the constructor
        // refused, and then there is nothing to stop.
        if (!stopped && parser && (walk.failed() || walk.ended())) {
            stopped = true;
            // XML_FALSE asks for a stop that cannot be resumed, so expat's Parse returns without
            // reporting any more events.
            expat->StopParser(parser, XML_FALSE);
        }
    }

    // Runs one of expat's events. An allocation that fails while the
    // document is read fails the read, and nothing may be thrown through
    // expat (C code): the failure becomes a refusal here.
    template <class Event>
    static void event(void* s, Event run) noexcept {
        State& state = *static_cast<State*>(s);
        try {
            run(state);
        } catch (const std::bad_alloc&) {
            state.walk.out_of_memory();
        }
        // Runs after every event, so a refusal or the root's end also stops expat from inside the
        // callback.
        state.stop_when_done();
    }
    static void XMLCALL on_start(void* s, const XML_Char* name, const XML_Char** atts) {
        event(s, [name, atts](State& st) { st.walk.start(name, atts); });
    }
    static void XMLCALL on_end(void* s, const XML_Char*) {
        event(s, [](State& st) { st.walk.end(); });
    }
    static void XMLCALL on_characters(void* s, const XML_Char* text, int n) {
        event(s, [text, n](State& st) { st.walk.characters(text, static_cast<std::size_t>(n)); });
    }
    static void XMLCALL on_comment(void* s, const XML_Char*) {
        event(s, [](State& st) { st.walk.boundary(); });
    }
    static void XMLCALL on_pi(void* s, const XML_Char*, const XML_Char*) {
        event(s, [](State& st) { st.walk.boundary(); });
    }
    static void XMLCALL on_cdata_start(void* s) {
        event(s, [](State& st) { st.walk.cdata_start(); });
    }
    static void XMLCALL on_cdata_end(void* s) {
        event(s, [](State& st) { st.walk.boundary(); });
    }
    // internal is nonzero when the DOCTYPE has an internal subset; a plain DOCTYPE with no
    // declarations is let through.
    static void XMLCALL on_doctype(void* s, const XML_Char*, const XML_Char*, const XML_Char*, int internal) {
        // Declarations are where entities would be defined: none is read.
        if (internal) event(s, [](State& st) { st.walk.refuse(L"a document type with declarations is not read"); });
    }
    static void XMLCALL on_entity(void* s, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*) {
        event(s, [](State& st) { st.walk.refuse(L"entity declarations are not read"); });
    }

    // Decodes and lexes the next piece of the document (at_end: the rest).
    bool lex(const unsigned char* p, std::size_t n, bool at_end) {
        // decoded holds only this piece; lexed is emptied by parse after expat has taken it.
        decoded.clear();
        decoder.decode(p, n, at_end, decoded);
        if (!lexer.lex(decoded, lexed)) {
            refuse(L"markup of more than " + std::to_wstring(kMaxKmlMarkup) + L" bytes");
            return false;
        }
        // At the end the lexer gives up whatever it still held, such as text after the last
        // complete markup.
        if (at_end) lexer.end(lexed);
        return true;
    }

    // Hands the lexed text to expat.
    bool parse(bool final) {
        // A failed walk is never parsed again; an ended one is simply done, so it answers true.
        if (walk.failed()) return false;
        if (walk.ended()) return true;
        const XML_Status status = expat->Parse(parser, lexed.data(), static_cast<int>(lexed.size()), final);
        lexed.clear();
        // Once the walk stops expat at the root's end, Parse reports an error status; that is the
        // normal end, not a fault.
        if (walk.ended() && !walk.failed()) return true;
        if (status != XML_STATUS_OK && !walk.failed()) {
            const XML_Error code = expat->GetErrorCode(parser);
            // expat running out of memory is reported as no memory, like a bad_alloc in the walk,
            // not as bad XML.
            if (code == XML_ERROR_NO_MEMORY) {
                walk.out_of_memory();
                return false;
            }
            walk.refuse(L"not well-formed XML (" + liba::to_wide(expat->ErrorString(code)) + L" at line " +
                        std::to_wstring(static_cast<unsigned long long>(expat->GetCurrentLineNumber(parser))) + L")");
        }
        return !walk.failed();
    }
};

KmlReader::KmlReader() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.expat = kml_read::open_expat();
    if (!s.expat) {
        s.walk.refuse(L"the XML reader could not be loaded");
        return;
    }
    // Everything reaches expat as UTF-8, whatever the declaration says.
    s.parser = s.expat->ParserCreate("UTF-8");
    if (!s.parser) {
        s.walk.refuse(L"the XML reader could not start");
        return;
    }
    // The unique_ptr keeps State at a fixed address for the reader's life, and copying is deleted,
    // so this pointer stays valid for every callback.
    s.expat->SetUserData(s.parser, &s);
    s.expat->SetElementHandler(s.parser, State::on_start, State::on_end);
    s.expat->SetCharacterDataHandler(s.parser, State::on_characters);
    s.expat->SetCommentHandler(s.parser, State::on_comment);
    s.expat->SetProcessingInstructionHandler(s.parser, State::on_pi);
    s.expat->SetCdataSectionHandler(s.parser, State::on_cdata_start, State::on_cdata_end);
    s.expat->SetStartDoctypeDeclHandler(s.parser, State::on_doctype);
    s.expat->SetEntityDeclHandler(s.parser, State::on_entity);
}

KmlReader::~KmlReader() {
    // parser is null when expat could not be loaded or started, and expat may then be null too.
    if (state_->parser) state_->expat->ParserFree(state_->parser);
}

bool KmlReader::add(const char* data, std::size_t n) {
    State& s = *state_;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // In pieces of at most 64 KiB, so what is lexed at once stays small.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    try {
        while (n > 0 && !s.walk.failed() && !s.walk.ended()) {
            const std::size_t k = n < kPiece ? n : kPiece;
            // A lex refusal has already failed the walk; the break skips parsing what was lexed.
            if (!s.lex(p, k, false)) break;
            // Its answer is not needed here: the loop condition reads failed() and ended() from
            // the walk.
            s.parse(false);
            p += k;
            n -= k;
        }
    } catch (const std::bad_alloc&) {
        // Catches allocations made by decoding and lexing, which happen outside any expat
        // callback.
        s.walk.out_of_memory();
    }
    return !s.walk.failed();
}

bool KmlReader::finish() {
    State& s = *state_;
    // A refused text stays refused: finish adds nothing and answers false.
    if (s.walk.failed()) return false;
    try {
        if (!s.walk.ended()) {
            // An empty final piece flushes both the decoder and the lexer.
            if (!s.lex(nullptr, 0, true)) return false;
            // False when expat finds the text not well-formed or the root element never closed.
            if (!s.parse(true) || !s.walk.ended()) return false;
        }
    } catch (const std::bad_alloc&) {
        s.walk.out_of_memory();
        return false;
    }
    // When the root had already ended, the rest of the text was never parsed and the document
    // still counts as whole.
    return true;
}

// A reference into the walk, valid as long as this reader lives.
std::vector<Mark>& KmlReader::marks() { return state_->walk.marks(); }

int KmlReader::tracks() const { return state_->walk.tracks(); }

int KmlReader::unread() const { return state_->walk.unread(); }

std::wstring KmlReader::error() const { return state_->walk.error(); }

MarksLimit KmlReader::limit_passed() const { return state_->walk.limit_passed(); }

// Goes through the same loading as the constructor, so a failure to load is logged once between
// them.
bool kml_reader_available() { return kml_read::open_expat() != nullptr; }

}  // namespace gps
