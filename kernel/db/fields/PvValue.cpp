#include "kernel/db/fields/PvValue.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvAnsiString.h"

#include <array>
#include <chrono>
#include <cstring>

namespace {

using DataType = PvValue::DataType;

constexpr PvStringView kDxfEnd = u"ACVALUE_END";
/// DXF gives long strings in pieces of at least this many characters: groups 2, then a last group 1.
constexpr std::size_t kDxfPiece = 250;

/// Files from 2007 on keep the flags, the unit, the format and wide strings.
bool hasFullForm(DwgVersion version)
{
    return version >= DwgVersion::R2007Beta;
}

/// A date as the 16 bytes of a calendar record: year, month, day of the week, day, hour, minute, second and
/// milliseconds, each 16 bits, low byte first.
std::array<std::uint8_t, 16> calendarBytes(std::int64_t seconds)
{
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    const std::uint16_t words[] = {static_cast<std::uint16_t>(static_cast<int>(date.year())),
                                   static_cast<std::uint16_t>(static_cast<unsigned>(date.month())),
                                   static_cast<std::uint16_t>(weekday(day).c_encoding()),
                                   static_cast<std::uint16_t>(static_cast<unsigned>(date.day())),
                                   static_cast<std::uint16_t>(clock.hours().count()),
                                   static_cast<std::uint16_t>(clock.minutes().count()),
                                   static_cast<std::uint16_t>(clock.seconds().count()),
                                   0};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    return bytes;
}

std::int64_t secondsOfCalendar(std::span<const std::uint8_t> bytes)
{
    using namespace std::chrono;
    const auto word = [&](std::size_t i) { return static_cast<int>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    const year_month_day date{year(word(0)), month(static_cast<unsigned>(word(1))),
                              day(static_cast<unsigned>(word(3)))};
    if (!date.ok())
        return 0;
    const sys_seconds time = sys_days(date) + hours(word(4)) + minutes(word(5)) + std::chrono::seconds(word(6));
    return time.time_since_epoch().count();
}

std::int64_t secondsOfBytes(std::span<const std::uint8_t> bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<std::int64_t>(value);
}

std::array<std::uint8_t, 8> bytesOfSeconds(std::int64_t seconds)
{
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(seconds) >> (8 * i));
    return bytes;
}

} // namespace

void pvWriteDxfPieces(PvDbDxfFiler& filer, PvStringView text, int pieceCode, int lastCode)
{
    std::size_t at = 0;
    while (text.size() - at > kDxfPiece) {
        std::size_t length = kDxfPiece;
        if (pvIsLeadSurrogate(text[at + length - 1]))
            ++length;
        filer.writeString(pieceCode, text.substr(at, length));
        at += length;
    }
    filer.writeString(lastCode, text.substr(at));
}

void PvValue::setString(PvStringView text)
{
    m_value = PvVariant(PvString(text));
    m_dataType = DataType::String;
    m_flags &= ~kHasNoValue;
}

void PvValue::setInt(std::int32_t value)
{
    m_value = PvVariant(value);
    m_dataType = DataType::Long;
    m_flags &= ~kHasNoValue;
}

void PvValue::setDouble(double value)
{
    m_value = PvVariant(value);
    m_dataType = DataType::Double;
    m_flags &= ~kHasNoValue;
}

void PvValue::setDate(std::int64_t seconds)
{
    m_value = PvVariant(seconds);
    m_dataType = DataType::Date;
    m_flags &= ~kHasNoValue;
}

void PvValue::setUnset()
{
    setZeroOf(m_dataType);
    m_flags |= kHasNoValue;
}

void PvValue::setObjectId(PvDbObjectId id)
{
    m_value.setObjectId(id);
    m_dataType = DataType::ObjectId;
    m_flags &= ~kHasNoValue;
}

std::optional<std::int32_t> PvValue::heldInt() const
{
    return m_value.varType() == static_cast<int>(PvVariant::Type::Int32) ? std::optional(m_value.base().getAsInt32())
                                                                         : std::nullopt;
}

std::optional<double> PvValue::heldDouble() const
{
    return m_value.varType() == static_cast<int>(PvVariant::Type::Double) ? std::optional(m_value.base().getDouble())
                                                                          : std::nullopt;
}

std::optional<std::int64_t> PvValue::heldSeconds() const
{
    return m_value.varType() == static_cast<int>(PvVariant::Type::Int64) ? std::optional(m_value.base().getInt64())
                                                                         : std::nullopt;
}

std::optional<std::int64_t> PvValue::getDate() const
{
    return m_dataType == DataType::Date ? heldSeconds() : std::nullopt;
}

std::optional<PvGePoint3d> PvValue::heldPoint() const
{
    switch (m_value.varType()) {
    case PvFieldVariant::kPoint2d: {
        const PvGePoint2d& point = m_value.getPoint2d();
        return PvGePoint3d(point.x, point.y, 0.0);
    }
    case PvFieldVariant::kPoint3d: return m_value.getPoint3d();
    default: return std::nullopt;
    }
}

std::span<const std::uint8_t> PvValue::heldBytes() const
{
    return m_value.varType() == PvFieldVariant::kBuffer ? m_value.getBuffer().bytes() : std::span<const std::uint8_t>();
}

const PvString* PvValue::getString() const
{
    return m_value.varType() == static_cast<int>(PvVariant::Type::String) ? &m_value.base().getString() : nullptr;
}

std::optional<std::int32_t> PvValue::getInt() const
{
    return m_dataType == DataType::Long ? heldInt() : std::nullopt;
}

std::optional<double> PvValue::getDouble() const
{
    return m_dataType == DataType::Double ? heldDouble() : std::nullopt;
}

std::optional<PvDbObjectId> PvValue::getObjectId() const
{
    return m_dataType == DataType::ObjectId && m_value.varType() == PvFieldVariant::kObjectId
               ? std::optional(m_value.getObjectId())
               : std::nullopt;
}

void PvValue::setZeroOf(DataType type)
{
    switch (type) {
    case DataType::Long: m_value = PvVariant(std::int32_t{0}); break;
    case DataType::Double: m_value = PvVariant(0.0); break;
    case DataType::String: m_value = PvVariant(PvString()); break;
    case DataType::Date: m_value = PvVariant(std::int64_t{0}); break;
    case DataType::Point2d:
    case DataType::Point3d: m_value.setPoint3d(PvGePoint3d()); break;
    default: m_value = PvVariant(); break;
    }
}

void PvValue::readDwgFields(PvDbDwgFiler& filer)
{
    const bool full = hasFullForm(filer.version());
    m_flags = full ? filer.readInt32() : 0;
    m_dataType = static_cast<DataType>(filer.readInt32());
    if (full && (m_flags & kHasNoValue)) {
        setZeroOf(m_dataType);
    } else {
        switch (m_dataType) {
        case DataType::Unknown:
        case DataType::Long: m_value = PvVariant(filer.readInt32()); break;
        case DataType::Double: m_value = PvVariant(filer.readDouble()); break;
        case DataType::Buffer: m_dataType = DataType::String; [[fallthrough]];
        case DataType::String: {
            PvBinaryData bytes(filer.readCount(PvMinBits::Byte));
            filer.readBytes(bytes);
            if (full || !filer.isFileFiler()) {
                std::u16string text;
                for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
                while (!text.empty() && text.back() == 0)
                    text.pop_back();
                m_value = PvVariant(PvString(std::move(text)));
            } else {
                std::string narrow(bytes.begin(), bytes.end());
                if (const std::size_t end = narrow.find('\0'); end != std::string::npos)
                    narrow.resize(end);
                m_value = PvVariant(PvAnsiString(std::move(narrow), filer.codePage()).toWide());
            }
            break;
        }
        case DataType::Date: {
            PvBinaryData bytes(filer.readCount(PvMinBits::Byte));
            filer.readBytes(bytes);
            m_value = PvVariant(bytes.size() >= 16  ? secondsOfCalendar(bytes)
                                : bytes.size() >= 8 ? secondsOfBytes(bytes)
                                                    : std::int64_t{0});
            break;
        }
        case DataType::Point2d:
        case DataType::Point3d: {
            PvBinaryData bytes(filer.readCount(PvMinBits::Byte));
            filer.readBytes(bytes);
            double coordinates[3] = {};
            for (std::size_t i = 0; i < 3 && 8 * (i + 1) <= bytes.size(); ++i)
                std::memcpy(&coordinates[i], bytes.data() + 8 * i, sizeof(double));
            if (m_dataType == DataType::Point2d)
                m_value.setPoint2d(PvGePoint2d(coordinates[0], coordinates[1]));
            else
                m_value.setPoint3d(PvGePoint3d(coordinates[0], coordinates[1], coordinates[2]));
            break;
        }
        case DataType::ObjectId: m_value.setObjectId(filer.readSoftPointerId()); break;
        default: pvThrowError(PvResult::InvalidInput);
        }
    }
    if (full) {
        m_unitType = filer.readInt32();
        m_format = filer.readString();
        m_formattedText = filer.readString();
    }
}

void PvValue::writeDwgFields(PvDbDwgFiler& filer) const
{
    const bool full = hasFullForm(filer.version());
    if (full)
        filer.writeInt32(m_flags);
    filer.writeInt32(
        static_cast<std::int32_t>(!full && m_dataType == DataType::Buffer ? DataType::Unknown : m_dataType));
    if (!full || !(m_flags & kHasNoValue)) {
        const auto writeBytes = [&](std::span<const std::uint8_t> bytes) {
            filer.writeInt32(static_cast<std::int32_t>(bytes.size()));
            filer.writeBytes(bytes);
        };
        switch (m_dataType) {
        case DataType::Unknown: filer.writeInt32(0); break;
        case DataType::Long: filer.writeInt32(getInt().value_or(0)); break;
        case DataType::Double: filer.writeDouble(getDouble().value_or(0.0)); break;
        case DataType::String: {
            const PvStringView text = getString() ? PvStringView(*getString()) : PvStringView();
            PvBinaryData bytes;
            if (full || !filer.isFileFiler()) {
                // Ends in a zero code unit.
                bytes.resize(2 * (text.size() + 1));
                pvWriteUtf16LeBytes(text, bytes);
            } else {
                const PvAnsiString narrow(text, filer.codePage());
                bytes.assign(narrow.bytes().begin(), narrow.bytes().end());
                bytes.push_back(0);
            }
            writeBytes(bytes);
            break;
        }
        case DataType::Date: {
            const std::int64_t seconds = heldSeconds().value_or(0);
            if (full)
                writeBytes(calendarBytes(seconds));
            else
                writeBytes(bytesOfSeconds(seconds));
            break;
        }
        case DataType::Point2d:
        case DataType::Point3d: {
            const PvGePoint3d point = heldPoint().value_or(PvGePoint3d());
            const double coordinates[] = {point.x, point.y, point.z};
            const std::size_t count = m_dataType == DataType::Point2d ? 2 : 3;
            writeBytes({reinterpret_cast<const std::uint8_t*>(coordinates), count * sizeof(double)});
            break;
        }
        case DataType::ObjectId: filer.writeSoftPointerId(objectId()); break;
        case DataType::Buffer: writeBytes(heldBytes()); break;
        }
    }
    if (full) {
        filer.writeInt32(m_unitType);
        filer.writeString(m_format);
        filer.writeString(m_formattedText);
    }
}

void PvValue::readDxfFields(PvDbDxfFiler& filer)
{
    const bool full = hasFullForm(filer.version());
    m_flags = 0;
    std::u16string text;
    while (!filer.atEndOfSubclass()) {
        int code = filer.nextItem();
        switch (code) {
        case 1:
        case 2:
            text += std::u16string_view(filer.readStringInPieces(1, 2));
            code = filer.currentCode();
            if (code == 1)
                setString(text);
            else
                m_value = PvVariant(PvString(text));
            break;
        case 11: {
            const PvGePoint3d point = filer.readPoint3d();
            if (m_dataType == DataType::Point2d)
                m_value.setPoint2d(PvGePoint2d(point.x, point.y));
            else
                m_value.setPoint3d(point);
            break;
        }
        case 90:
            m_dataType = static_cast<DataType>(filer.readInt32());
            if (full && (m_flags & kHasNoValue))
                setZeroOf(m_dataType);
            break;
        case 91: m_value = PvVariant(filer.readInt32()); break;
        case 93: m_flags = filer.readInt32(); break;
        case 94: m_unitType = filer.readInt32(); break;
        case 140: m_value = PvVariant(filer.readDouble()); break;
        case 300: m_format = filer.readString(); break;
        case 302: m_formattedText = filer.readString(); break;
        case 304: filer.readString(); return;
        case 310: {
            const PvBinaryData bytes = filer.readBinaryChunk();
            if (m_dataType == DataType::Date)
                m_value = PvVariant(full && bytes.size() >= 16 ? secondsOfCalendar(bytes) : secondsOfBytes(bytes));
            else
                m_value.setBuffer(PvSharedBuffer(bytes));
            break;
        }
        case 330: m_value.setObjectId(filer.readObjectId()); break;
        default: break;
        }
        const bool isValueGroup = code == 1 || code == 11 || code == 91 || code == 140 || code == 310 || code == 330;
        if (!full && isValueGroup)
            return;
    }
}

void PvValue::writeDxfFields(PvDbDxfFiler& filer) const
{
    const bool full = hasFullForm(filer.version());
    if (full)
        filer.writeInt32(93, m_flags);
    filer.writeInt32(
        90, static_cast<std::int32_t>(!full && m_dataType == DataType::Buffer ? DataType::Unknown : m_dataType));
    switch (m_dataType) {
    case DataType::Unknown: filer.writeInt32(91, 0); break;
    case DataType::Long: filer.writeInt32(91, getInt().value_or(0)); break;
    case DataType::Double: filer.writeDouble(140, getDouble().value_or(0.0)); break;
    case DataType::String:
        pvWriteDxfPieces(filer, getString() ? PvStringView(*getString()) : PvStringView(), 2, 1);
        break;
    case DataType::Date: {
        const std::int64_t seconds = heldSeconds().value_or(0);
        const auto writeDate = [&](std::span<const std::uint8_t> bytes) {
            filer.writeInt32(92, static_cast<std::int32_t>(bytes.size()));
            filer.writeBinaryChunk(310, bytes);
        };
        if (full)
            writeDate(calendarBytes(seconds));
        else
            writeDate(bytesOfSeconds(seconds));
        break;
    }
    case DataType::Point2d:
    case DataType::Point3d:
        if (const std::optional<PvGePoint3d> point = heldPoint())
            filer.writePoint3d(11, *point);
        break;
    case DataType::ObjectId: filer.writeObjectId(330, objectId()); break;
    case DataType::Buffer: break;
    }
    if (full) {
        filer.writeInt32(94, m_unitType);
        filer.writeString(300, m_format);
        filer.writeString(302, m_formattedText);
        filer.writeString(304, kDxfEnd);
    }
}

PvResBufPtr PvValue::toResBuf() const
{
    PvResBufChain chain;
    chain.append(93, m_flags).append(90, static_cast<std::int32_t>(m_dataType));
    if (!(m_flags & kHasNoValue)) {
        switch (m_dataType) {
        case DataType::Unknown: chain.append(91, 0); break;
        case DataType::Long: chain.append(91, getInt().value_or(0)); break;
        case DataType::Double: chain.append(140, getDouble().value_or(0.0)); break;
        case DataType::String: chain.append(1, getString() ? PvStringView(*getString()) : PvStringView()); break;
        case DataType::Date: {
            const auto bytes = bytesOfSeconds(heldSeconds().value_or(0));
            chain.append(92, static_cast<std::int32_t>(bytes.size())).append(310, std::span<const std::uint8_t>(bytes));
            break;
        }
        case DataType::Point2d:
        case DataType::Point3d: chain.append(11, heldPoint().value_or(PvGePoint3d())); break;
        case DataType::ObjectId: chain.append(330, objectId()); break;
        case DataType::Buffer: break;
        }
    }
    chain.append(94, m_unitType).append(300, PvStringView(m_format)).append(302, PvStringView(m_formattedText));
    return chain.head();
}

void PvValue::fromResBuf(const PvResBuf* chain, PvDbDatabase* database)
{
    // A chain that gives flags says whether the value is empty; one that gives none holds a value.
    bool statedEmpty = false;
    for (const PvResBuf* item = chain; item; item = item->next().get()) {
        switch (item->restype()) {
        case 1:
        case PvResBuf::kString: setString(item->getString()); break;
        case 11:
            // As in DXF, a point that the chain's kind says is flat stays flat.
            if (m_dataType == DataType::Point2d) {
                m_value.setPoint2d(item->getPoint2d());
                break;
            }
            [[fallthrough]];
        case PvResBuf::kPoint3d:
            m_value.setPoint3d(item->getPoint3d());
            m_dataType = DataType::Point3d;
            break;
        case PvResBuf::kPoint2d:
            m_value.setPoint2d(item->getPoint2d());
            m_dataType = DataType::Point2d;
            break;
        case 91:
        case 280:
        case 290:
        case PvResBuf::kInt16: setInt(static_cast<std::int32_t>(item->getInteger())); break;
        case PvResBuf::kColor: setInt(item->getColor().colorIndex()); break;
        case 140:
        case PvResBuf::kDouble: setDouble(item->getDouble()); break;
        case PvResBuf::kAngle:
        case PvResBuf::kOrientation:
            setDouble(item->getDouble());
            m_unitType = kUnitAngle;
            break;
        case 310: {
            const PvBinaryData& bytes = item->getBinaryChunk();
            // Files give a date as its calendar; this program's own chains give its seconds.
            if (m_dataType == DataType::Date)
                m_value = PvVariant(bytes.size() >= 16 ? secondsOfCalendar(bytes) : secondsOfBytes(bytes));
            else
                m_value.setBuffer(PvSharedBuffer(bytes));
            break;
        }
        // The chain that toResBuf makes names the kind before the value, so that its bytes come back as a date and
        // its point as flat, and gives an object id: without these two a value would not survive its own chain.
        case 90: m_dataType = static_cast<DataType>(item->getInt32()); break;
        case 330: setObjectId(item->getObjectId(database)); break;
        case 93:
            m_flags = item->getInt32();
            statedEmpty = (m_flags & kHasNoValue) != 0;
            break;
        case 94: m_unitType = item->getInt32(); break;
        case 300: m_format = item->getString(); break;
        case 302: m_formattedText = item->getString(); break;
        // 92 and 5010 give the size of the bytes that follow, which the bytes have themselves.
        default: break;
        }
    }
    if (statedEmpty)
        m_flags |= kHasNoValue;
    else
        m_flags &= ~kHasNoValue;
}
