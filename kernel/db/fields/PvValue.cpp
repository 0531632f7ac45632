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
    m_value = PvString(text);
    m_dataType = DataType::String;
    m_flags &= ~kHasNoValue;
}

void PvValue::setInt(std::int32_t value)
{
    m_value = value;
    m_dataType = DataType::Long;
    m_flags &= ~kHasNoValue;
}

void PvValue::setDouble(double value)
{
    m_value = value;
    m_dataType = DataType::Double;
    m_flags &= ~kHasNoValue;
}

void PvValue::setDate(std::int64_t seconds)
{
    m_value = seconds;
    m_dataType = DataType::Date;
    m_flags &= ~kHasNoValue;
}

void PvValue::setObjectId(PvDbObjectId id)
{
    m_value = id;
    m_dataType = DataType::ObjectId;
    m_flags &= ~kHasNoValue;
}

std::optional<std::int32_t> PvValue::getInt() const
{
    const auto* value = std::get_if<std::int32_t>(&m_value);
    return m_dataType == DataType::Long && value ? std::optional(*value) : std::nullopt;
}

std::optional<double> PvValue::getDouble() const
{
    const auto* value = std::get_if<double>(&m_value);
    return m_dataType == DataType::Double && value ? std::optional(*value) : std::nullopt;
}

std::optional<PvDbObjectId> PvValue::getObjectId() const
{
    const auto* value = std::get_if<PvDbObjectId>(&m_value);
    return m_dataType == DataType::ObjectId && value ? std::optional(*value) : std::nullopt;
}

void PvValue::setZeroOf(DataType type)
{
    switch (type) {
    case DataType::Long: m_value = std::int32_t{0}; break;
    case DataType::Double: m_value = 0.0; break;
    case DataType::String: m_value = PvString(); break;
    case DataType::Date: m_value = std::int64_t{0}; break;
    case DataType::Point2d:
    case DataType::Point3d: m_value = PvGePoint3d(); break;
    default: m_value = std::monostate(); break;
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
        case DataType::Long: m_value = filer.readInt32(); break;
        case DataType::Double: m_value = filer.readDouble(); break;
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
                m_value = PvString(std::move(text));
            } else {
                std::string narrow(bytes.begin(), bytes.end());
                if (const std::size_t end = narrow.find('\0'); end != std::string::npos)
                    narrow.resize(end);
                m_value = PvAnsiString(std::move(narrow), filer.codePage()).toWide();
            }
            break;
        }
        case DataType::Date: {
            PvBinaryData bytes(filer.readCount(PvMinBits::Byte));
            filer.readBytes(bytes);
            m_value = bytes.size() >= 16 ? secondsOfCalendar(bytes) : bytes.size() >= 8 ? secondsOfBytes(bytes) : 0;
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
                m_value = PvGePoint2d(coordinates[0], coordinates[1]);
            else
                m_value = PvGePoint3d(coordinates[0], coordinates[1], coordinates[2]);
            break;
        }
        case DataType::ObjectId: m_value = filer.readSoftPointerId(); break;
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
            const auto* seconds = std::get_if<std::int64_t>(&m_value);
            if (full)
                writeBytes(calendarBytes(seconds ? *seconds : 0));
            else
                writeBytes(bytesOfSeconds(seconds ? *seconds : 0));
            break;
        }
        case DataType::Point2d:
        case DataType::Point3d: {
            PvGePoint3d point;
            if (const auto* flat = std::get_if<PvGePoint2d>(&m_value))
                point = PvGePoint3d(flat->x, flat->y, 0.0);
            else if (const auto* solid = std::get_if<PvGePoint3d>(&m_value))
                point = *solid;
            const double coordinates[] = {point.x, point.y, point.z};
            const std::size_t count = m_dataType == DataType::Point2d ? 2 : 3;
            writeBytes({reinterpret_cast<const std::uint8_t*>(coordinates), count * sizeof(double)});
            break;
        }
        case DataType::ObjectId: filer.writeSoftPointerId(objectId()); break;
        case DataType::Buffer: {
            const auto* bytes = std::get_if<PvBinaryData>(&m_value);
            writeBytes(bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>());
            break;
        }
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
        const int code = filer.nextItem();
        switch (code) {
        case 1:
            text += std::u16string_view(filer.readString());
            setString(text);
            break;
        case 2:
            text += std::u16string_view(filer.readString());
            m_value = PvString(text);
            break;
        case 11: {
            const PvGePoint3d point = filer.readPoint3d();
            if (m_dataType == DataType::Point2d)
                m_value = PvGePoint2d(point.x, point.y);
            else
                m_value = point;
            break;
        }
        case 90:
            m_dataType = static_cast<DataType>(filer.readInt32());
            if (full && (m_flags & kHasNoValue))
                setZeroOf(m_dataType);
            break;
        case 91: m_value = filer.readInt32(); break;
        case 93: m_flags = filer.readInt32(); break;
        case 94: m_unitType = filer.readInt32(); break;
        case 140: m_value = filer.readDouble(); break;
        case 300: m_format = filer.readString(); break;
        case 302: m_formattedText = filer.readString(); break;
        case 304: filer.readString(); return;
        case 310: {
            const PvBinaryData bytes = filer.readBinaryChunk();
            if (m_dataType == DataType::Date)
                m_value = full && bytes.size() >= 16 ? secondsOfCalendar(bytes) : secondsOfBytes(bytes);
            else
                m_value = bytes;
            break;
        }
        case 330: m_value = filer.readObjectId(); break;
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
        const auto* seconds = std::get_if<std::int64_t>(&m_value);
        if (full) {
            const auto bytes = calendarBytes(seconds ? *seconds : 0);
            filer.writeInt32(92, static_cast<std::int32_t>(bytes.size()));
            filer.writeBinaryChunk(310, bytes);
        } else {
            const auto bytes = bytesOfSeconds(seconds ? *seconds : 0);
            filer.writeInt32(92, static_cast<std::int32_t>(bytes.size()));
            filer.writeBinaryChunk(310, bytes);
        }
        break;
    }
    case DataType::Point2d:
        if (const auto* point = std::get_if<PvGePoint2d>(&m_value))
            filer.writePoint3d(11, PvGePoint3d(point->x, point->y, 0.0));
        break;
    case DataType::Point3d:
        if (const auto* point = std::get_if<PvGePoint3d>(&m_value))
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
