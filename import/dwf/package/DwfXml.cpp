#include "import/dwf/package/DwfXml.h"

#include "kernel/runtime/PvError.h"

#include <expat.h>

#include <climits>
#include <exception>
#include <memory>
#include <string>

namespace {

struct ParseState {
    XML_Parser parser;
    const std::function<void(const DwfXmlElement&, int)>* onStart;
    const std::function<void(std::string_view, int)>* onEnd;
    int depth = 0;
    /// A handler's exception cannot pass through expat's C frames: it waits here until the parse has stopped.
    std::exception_ptr failure;
};

template <class Call>
void guarded(ParseState& state, const Call& call)
{
    try {
        call();
    } catch (...) {
        state.failure = std::current_exception();
        XML_StopParser(state.parser, XML_FALSE);
    }
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& state = *static_cast<ParseState*>(data);
    guarded(state, [&] { (*state.onStart)(DwfXmlElement(pvLocalXmlName(name), attributes), state.depth); });
    ++state.depth;
}

void XMLCALL endElement(void* data, const XML_Char* name)
{
    auto& state = *static_cast<ParseState*>(data);
    --state.depth;
    if (*state.onEnd)
        guarded(state, [&] { (*state.onEnd)(pvLocalXmlName(name), state.depth); });
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

std::string_view pvLocalXmlName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view DwfXmlElement::attribute(std::string_view name) const
{
    for (const char** a = m_attributes; a && a[0]; a += 2) {
        if (pvLocalXmlName(a[0]) == name)
            return a[1];
    }
    return {};
}

bool DwfXmlElement::hasAttribute(std::string_view name) const
{
    for (const char** a = m_attributes; a && a[0]; a += 2) {
        if (pvLocalXmlName(a[0]) == name)
            return true;
    }
    return false;
}

void pvReadDwfXml(std::span<const std::uint8_t> bytes, std::string_view what,
                  const std::function<void(const DwfXmlElement&, int depth)>& onStart,
                  const std::function<void(std::string_view name, int depth)>& onEnd)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw PvError(PvResult::UnsupportedFileFormat, PvString::fromUtf8(std::string(what) + " is too large"));
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        throw PvError(PvResult::OutOfMemory);
    ParseState state{parser.get(), &onStart, &onEnd};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const XML_Status status = XML_Parse(parser.get(), data, static_cast<int>(bytes.size()), XML_TRUE);
    if (state.failure)
        std::rethrow_exception(state.failure);
    if (status != XML_STATUS_OK) {
        const std::string reason = std::string(what) + " is not well-formed XML (line " +
                                   std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                                   XML_ErrorString(XML_GetErrorCode(parser.get())) + ")";
        throw PvError(PvResult::UnsupportedFileFormat, PvString::fromUtf8(reason));
    }
}
