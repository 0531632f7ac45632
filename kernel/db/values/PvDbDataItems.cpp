#include "kernel/db/values/PvDbDataItems.h"

#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/values/PvStoredDouble.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <cstring>

namespace {

using Bytes = std::span<const std::uint8_t>;
using Kind = PvDbDataItems::Kind;
using Form = PvDbDataItems::Form;
using PvDxfCode::Type;

constexpr int kFirstXDataCode = 1000;
constexpr int kLastXDataCode = 1071;
constexpr int kControlString = 1002;
constexpr std::size_t kMaxChunkSize = 255;
constexpr std::size_t kMaxTextLength = 32767;
/// A classic text has a 16-bit length and its code page before it, an R21 text only the length.
constexpr std::size_t kClassicTextHeader = 3;
constexpr std::size_t kWideTextHeader = 2;

enum class Encoding { None, Brace, ClassicText, WideText, Integer, Real, Point, Chunk, Handle, HighFirstHandle };

Encoding encodingOf(int code, Kind kind, Form form)
{
    const Type type = PvDxfCode::getType(code);
    if (kind == Kind::XData && code == kControlString)
        return Encoding::Brace;
    if (kind == Kind::XData && (type == Type::LayerName || type == Type::Handle))
        return Encoding::HighFirstHandle;
    if (PvDxfCode::isText(type))
        return form == Form::Classic ? Encoding::ClassicText : Encoding::WideText;
    if (PvDxfCode::isInteger(type))
        return Encoding::Integer;
    if (PvDxfCode::isReal(type))
        return Encoding::Real;
    if (PvDxfCode::isId(type))
        return Encoding::Handle;
    if (type == Type::Point)
        return Encoding::Point;
    return type == Type::BinaryChunk ? Encoding::Chunk : Encoding::None;
}

std::size_t integerSize(int code)
{
    switch (PvDxfCode::getType(code)) {
    case Type::Integer16: return sizeof(std::int16_t);
    case Type::Integer32: return sizeof(std::int32_t);
    case Type::Integer64: return sizeof(std::int64_t);
    default: return 1;
    }
}

/// The restypes that are not group codes hold ids themselves, which cannot be had back from a handle.
bool holdsHandle(int code)
{
    return code >= 0 && code < PvResBuf::kNone;
}

Bytes firstBytes(Bytes bytes, std::size_t count)
{
    if (count > bytes.size())
        throw PvError(PvResult::InvalidIndex);
    return bytes.first(count);
}

template <class Number>
Number load(Bytes bytes, std::size_t size = sizeof(Number))
{
    Number value{};
    std::memcpy(&value, firstBytes(bytes, size).data(), size);
    return value;
}

template <class Number>
void store(PvBinaryData& bytes, const Number& value, std::size_t size = sizeof(Number))
{
    bytes.append({reinterpret_cast<const std::uint8_t*>(&value), size});
}

double loadReal(Bytes value, std::size_t index = 0)
{
    return pvCheckStoredDouble(load<double>(value.subspan(index * sizeof(double))));
}

/// A zero byte ends a text in extended data, but is part of it in an xrecord.
PvString loadClassicText(Bytes value, Kind kind)
{
    const auto codePage = static_cast<PvCodePageIndex>(value[kClassicTextHeader - 1]);
    std::string_view rest(reinterpret_cast<const char*>(value.data()), value.size());
    rest.remove_prefix(kClassicTextHeader);
    PvString text = pvNarrowToWide(codePage, rest);
    for (std::size_t zero; kind == Kind::Xrecord && (zero = rest.find('\0')) != std::string_view::npos;) {
        rest.remove_prefix(zero + 1);
        (text += u'\0') += pvNarrowToWide(codePage, rest);
    }
    return text;
}

PvString loadWideText(Bytes value, Kind kind)
{
    std::u16string text(load<std::uint16_t>(value), u'\0');
    std::memcpy(text.data(), value.data() + kWideTextHeader, value.size() - kWideTextHeader);
    if (kind == Kind::XData && text.ends_with(u'\0'))
        text.pop_back();
    return text;
}

void storeTextLength(PvBinaryData& value, std::size_t length)
{
    if (length > kMaxTextLength)
        throw PvError(PvResult::StringTooLong);
    store(value, static_cast<std::uint16_t>(length));
}

PvBinaryData packClassicText(const PvString& text)
{
    constexpr PvCodePageIndex kCodePage = PvCodePageIndex::Ansi1252;
    const std::string narrow = pvWideToNarrow(kCodePage, text);
    PvBinaryData value;
    storeTextLength(value, narrow.size());
    store(value, static_cast<std::uint8_t>(kCodePage));
    value.insert(value.end(), narrow.begin(), narrow.end());
    return value;
}

/// The value of any item but a binary chunk.
PvBinaryData pack(const PvResBuf& item, Encoding encoding)
{
    PvBinaryData value;
    switch (encoding) {
    case Encoding::Brace: store(value, item.getString().startsWith(u"}")); break;
    case Encoding::ClassicText: return packClassicText(item.getString());
    case Encoding::WideText:
        storeTextLength(value, item.getString().size());
        for (const PvChar character : item.getString())
            store(value, character);
        break;
    case Encoding::Integer: store(value, item.getInteger(), integerSize(item.restype())); break;
    case Encoding::Real: store(value, item.getDouble()); break;
    case Encoding::Point: store(value, item.getPoint3d()); break;
    case Encoding::Handle: store(value, item.getHandle().value()); break;
    case Encoding::HighFirstHandle: store(value, __builtin_bswap64(item.getHandle().value())); break;
    default: throw PvError(PvResult::InvalidIndex);
    }
    return value;
}

} // namespace

Form PvDbDataItems::formOf(DwgVersion version)
{
    return version >= DwgVersion::R2007Beta ? Form::R21 : Form::Classic;
}

int PvDbDataItems::Iterator::curRestype() const
{
    const Bytes rest = Bytes(m_items->m_bytes).subspan(m_position);
    return m_items->m_kind == Kind::XData ? kFirstXDataCode + load<std::uint8_t>(rest) : load<std::int16_t>(rest);
}

Bytes PvDbDataItems::Iterator::value() const
{
    const int code = curRestype();
    const Bytes rest = Bytes(m_items->m_bytes).subspan(m_position + m_items->codeSize());
    switch (encodingOf(code, m_items->m_kind, m_items->m_form)) {
    case Encoding::None: throw PvError(PvResult::InvalidGroupCode);
    case Encoding::Brace: return firstBytes(rest, 1);
    case Encoding::ClassicText: return firstBytes(rest, kClassicTextHeader + load<std::uint16_t>(rest));
    case Encoding::WideText: return firstBytes(rest, kWideTextHeader + sizeof(PvChar) * load<std::uint16_t>(rest));
    case Encoding::Integer: return firstBytes(rest, integerSize(code));
    case Encoding::Point: return firstBytes(rest, 3 * sizeof(double));
    case Encoding::Chunk: return firstBytes(rest, 1 + load<std::uint8_t>(rest));
    default: return firstBytes(rest, sizeof(std::uint64_t));
    }
}

bool PvDbDataItems::Iterator::next()
{
    if (!done())
        m_position += m_items->codeSize() + value().size();
    return !done();
}

PvResBufPtr PvDbDataItems::Iterator::getCurResbuf() const
{
    const int code = curRestype();
    const Bytes bytes = value();
    const Kind kind = m_items->m_kind;
    switch (encodingOf(code, kind, m_items->m_form)) {
    case Encoding::Brace: return PvResBuf::create(code, PvStringView(bytes[0] ? u"}" : u"{"));
    case Encoding::ClassicText: return PvResBuf::create(code, loadClassicText(bytes, kind));
    case Encoding::WideText: return PvResBuf::create(code, loadWideText(bytes, kind));
    case Encoding::Integer: return PvResBuf::create(code, load<std::int64_t>(bytes, bytes.size()));
    case Encoding::Real: return PvResBuf::create(code, loadReal(bytes));
    case Encoding::Point:
        return PvResBuf::create(code, PvGePoint3d(loadReal(bytes, 0), loadReal(bytes, 1), loadReal(bytes, 2)));
    case Encoding::Chunk: return PvResBuf::create(code, bytes.subspan(1));
    case Encoding::HighFirstHandle:
        return PvResBuf::create(code, PvDbHandle(__builtin_bswap64(load<std::uint64_t>(bytes))));
    default:
        return holdsHandle(code) ? PvResBuf::create(code, PvDbHandle(load<std::uint64_t>(bytes)))
                                 : PvResBuf::create(code);
    }
}

bool PvDbDataItems::canHold(int code) const
{
    if (m_kind == Kind::XData && (code < kFirstXDataCode || code > kLastXDataCode))
        return false;
    return PvDxfCode::getType(code) != Type::Unknown;
}

void PvDbDataItems::append(const PvResBuf& item)
{
    const int code = item.restype();
    if (!canHold(code))
        throw PvError(PvResult::InvalidIndex);
    const int storedCode = m_kind == Kind::XData ? code - kFirstXDataCode : code;

    if (const Encoding encoding = encodingOf(code, m_kind, m_form); encoding != Encoding::Chunk) {
        const PvBinaryData value = pack(item, encoding);
        store(m_bytes, storedCode, codeSize());
        m_bytes.append(value);
        return;
    }
    Bytes rest = item.getBinaryChunk();
    do {
        const std::size_t size = std::min(rest.size(), kMaxChunkSize);
        store(m_bytes, storedCode, codeSize());
        store(m_bytes, static_cast<std::uint8_t>(size));
        m_bytes.append(rest.first(size));
        rest = rest.subspan(size);
    } while (!rest.empty());
}

PvResBufPtr PvDbDataItems::toChain() const
{
    PvResBufChain chain;
    for (Iterator item(*this); !item.done(); item.next())
        chain.append(item.getCurResbuf());
    return chain.head();
}

PvDbDataItems PvDbDataItems::convertedTo(Form form) const
{
    if (form == m_form)
        return *this;
    PvDbDataItems converted(m_kind, form);
    for (Iterator item(*this); !item.done(); item.next())
        converted.append(*item.getCurResbuf());
    return converted;
}
