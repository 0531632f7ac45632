#include "kernel/db/filers/PvDbDxfFiler.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvDxfCode.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>

namespace {

using PvDxfCode::Type;

constexpr int kObjectStart = 0;
constexpr int kSubclassMarker = 100;
constexpr int kApplicationName = 1001;
constexpr int kBracket = 102;
constexpr PvStringView kClosingBracket = u"}";
/// The groups of every object, whatever its class: the handle, the owner, and the brackets of reactors and others.
constexpr int kObjectGroups[] = {5, 105, 330, 360, kBracket};
/// From the code of one coordinate to that of the next.
constexpr int kAxisStep = 10;
/// The codes that the third coordinates of the points 18 and 19 would have mean elevation and thickness instead.
constexpr int kElevation = 38;
constexpr int kThickness = 39;
constexpr double kDegreesPerTurn = 360.0;
} // namespace

// The record

const PvDxfGroup& PvDbDxfFiler::upcoming()
{
    if (m_skipsReadFields) {
        while (m_next < m_fieldsEnd && (m_record[m_next].isRead || m_record[m_next].code == kSubclassMarker))
            ++m_next;
    } else if (m_readsLeftovers) {
        while (m_next < m_leftovers.end && !isLeftover(m_next))
            m_next = isBracket(m_record[m_next]) ? endOfBracket(m_next) : m_next + 1;
        if (m_next >= m_leftovers.end)
            endLeftovers();
    }
    if (m_next == m_record.size())
        loadRecord();
    return m_record[m_next];
}

/// The last group of the old record, a group 0, opens the new one, so that it can still be read or pushed back.
/// The old record is left as it is if the next cannot be loaded.
void PvDbDxfFiler::loadRecord()
{
    const std::size_t carried = m_record.empty() ? 0 : 1;
    m_spareRecord.assign(m_record.end() - carried, m_record.end());
    loadGroups(tell(), m_spareRecord);

    m_recordStart = startOf(m_record.size() - carried);
    m_record.swap(m_spareRecord);
    m_current = 0;
    m_next = m_fieldsBegin = m_fieldsEnd = carried;
    m_skipsReadFields = false;
    forgetLeftovers();
    while (m_fieldsEnd < m_record.size() && !endsFields(m_record[m_fieldsEnd].code))
        ++m_fieldsEnd;
}

void PvDbDxfFiler::dropRecord()
{
    m_recordStart = tell();
    m_record.clear();
    m_current = m_next = m_fieldsBegin = m_fieldsEnd = 0;
    forgetLeftovers();
}

bool PvDbDxfFiler::endsFields(int code) const
{
    return code == kEndOfItems ||
           (m_hasBoundaries && (code == kObjectStart || code == kApplicationName || code == PvResBuf::kXDataStart));
}

std::uint64_t PvDbDxfFiler::startOf(std::size_t index) const
{
    return index == 0 ? m_recordStart : m_record[index - 1].end;
}

std::uint64_t PvDbDxfFiler::tell() const
{
    return startOf(m_next);
}

void PvDbDxfFiler::seek(std::uint64_t position)
{
    m_skipsReadFields = false;
    forgetLeftovers();
    const auto before = std::partition_point(m_record.begin(), m_record.end(),
                                             [position](const Group& group) { return group.end < position; });
    if (before == m_record.end() || before->end != position) {
        dropRecord();
        m_recordStart = position;
        return;
    }
    take(before - m_record.begin());
    std::for_each(before + 1, m_record.end(), [](Group& group) { group.isRead = false; });
}

// Moving from group to group

void PvDbDxfFiler::take(std::size_t index)
{
    m_current = index;
    m_next = index + 1;
}

int PvDbDxfFiler::peekItem()
{
    return upcoming().code;
}

int PvDbDxfFiler::nextItem()
{
    const int code = peekItem();
    m_current = m_next;
    if (code != kEndOfItems)
        ++m_next;
    return code;
}

bool PvDbDxfFiler::nextIs(int code)
{
    return peekItem() == code && nextItem() == code;
}

void PvDbDxfFiler::pushBackItem()
{
    if (m_record.empty())
        return;
    m_next = m_current;
    m_record[m_current].isRead = false;
}

bool PvDbDxfFiler::atEndOfSubclass()
{
    const int code = peekItem();
    const bool isAtEnd = endsFields(code) || (m_hasBoundaries && code == kSubclassMarker);
    if (isAtEnd && m_leftovers.arePending)
        return startLeftovers();
    return isAtEnd;
}

bool PvDbDxfFiler::atEndOfObject()
{
    const int code = peekItem();
    return code == kEndOfItems || (m_hasBoundaries && code == kObjectStart);
}

bool PvDbDxfFiler::atExtendedData()
{
    return m_hasBoundaries && (nextIs(PvResBuf::kXDataStart) || peekItem() == kApplicationName);
}

void PvDbDxfFiler::skipFields()
{
    forgetLeftovers();
    upcoming();
    m_next = std::max(m_next, m_fieldsEnd);
}

bool PvDbDxfFiler::findGroup(int code)
{
    upcoming();
    for (std::size_t i = m_next; i < m_fieldsEnd; ++i) {
        if (m_record[i].code == code) {
            take(i);
            return true;
        }
    }
    return false;
}

// Subclasses

/// The first such marker that has not been entered, or the end of the fields.
std::size_t PvDbDxfFiler::findMarker(PvStringView subclass)
{
    upcoming();
    for (std::size_t i = m_fieldsBegin; i < m_fieldsEnd; ++i) {
        const Group& group = m_record[i];
        if (group.code == kSubclassMarker && !group.isRead && group.hasText(subclass))
            return i;
    }
    return m_fieldsEnd;
}

bool PvDbDxfFiler::takeMarker(std::size_t index)
{
    if (index == m_fieldsEnd)
        return false;
    take(index);
    m_record[index].isRead = true;
    m_skipsReadFields = false;
    m_readsLeftovers = false;
    const auto markers = m_record.begin() + static_cast<std::ptrdiff_t>(m_fieldsBegin);
    const auto firstMarker = std::find_if(markers, m_record.begin() + static_cast<std::ptrdiff_t>(index),
                                          [](const Group& group) { return group.code == kSubclassMarker; });
    const auto leadEnd = static_cast<std::size_t>(firstMarker - m_record.begin());
    m_leftovers = {leadEnd, 0, leadEnd > m_fieldsBegin};
    return true;
}

/// Groups stand where the writer put them, and the format names each by its code alone: exporters write the common
/// groups before the first marker. Once a class has read its own groups, it sees those of them that nobody has read.
/// Those under another class's marker stay that class's: a base passes over groups of its own that a derived class
/// would misread.
bool PvDbDxfFiler::startLeftovers()
{
    m_leftovers.arePending = false;
    m_leftovers.resumeAt = m_next;
    m_next = m_fieldsBegin;
    m_readsLeftovers = true;
    return atEndOfSubclass();
}

/// A group of the object itself or in one of its brackets is nobody's leftover, however it was read.
bool PvDbDxfFiler::isLeftover(std::size_t index) const
{
    const Group& group = m_record[index];
    return !group.isRead && group.code != kSubclassMarker &&
           std::find(std::begin(kObjectGroups), std::end(kObjectGroups), group.code) == std::end(kObjectGroups);
}

bool PvDbDxfFiler::isBracket(const Group& group)
{
    return group.code == kBracket && !group.hasText(kClosingBracket);
}

/// Behind the group that closes the bracket opened at `index`, or at the end of the leftovers.
std::size_t PvDbDxfFiler::endOfBracket(std::size_t index) const
{
    for (int level = 0; index < m_leftovers.end; ++index) {
        if (m_record[index].code == kBracket)
            level += isBracket(m_record[index]) ? 1 : -1;
        if (level <= 0)
            return index + 1;
    }
    return m_leftovers.end;
}

void PvDbDxfFiler::endLeftovers()
{
    m_next = m_leftovers.resumeAt;
    m_readsLeftovers = false;
}

void PvDbDxfFiler::forgetLeftovers()
{
    m_leftovers = {};
    m_readsLeftovers = false;
}

bool PvDbDxfFiler::hasSubclass(PvStringView subclass)
{
    const std::size_t marker = findMarker(subclass);
    return marker != m_fieldsEnd;
}

bool PvDbDxfFiler::enterSubclass(PvStringView subclass)
{
    if (takeMarker(findMarker(subclass)))
        return true;
    unreadGroups();
    return false;
}

bool PvDbDxfFiler::atSubclassData(PvStringView subclass)
{
    const Group& group = upcoming();
    // The search for the groups of a missing subclass has run past the markers that are there.
    if (m_skipsReadFields)
        return takeMarker(findMarker(subclass));
    return group.code == kSubclassMarker && group.hasText(subclass) && takeMarker(m_next);
}

PvDbDxfFiler::Groups PvDbDxfFiler::unreadGroups()
{
    forgetLeftovers();
    upcoming();
    m_next = m_fieldsBegin;
    m_skipsReadFields = true;
    return groups();
}

// Values

const PvDxfGroup& PvDbDxfFiler::readCurrent()
{
    if (m_record.empty())
        throw PvError(PvResult::BadDxfSequence);
    Group& group = m_record[m_current];
    group.isRead = true;
    return group;
}

PvError PvDbDxfFiler::outOfSequence(PvStringView expected) const
{
    const PvError bad(PvResult::BadDxfSequence);
    if (m_record.empty())
        return bad;
    const Group& group = m_record[m_current];
    PvString place = placeOf(startOf(m_current));
    if (!place.isEmpty())
        place = pvFormat(u" %s of the file", place);
    // A damaged value may be any length: its start shows what it is.
    constexpr int kShownLength = 40;
    PvString text;
    if (group.isFromFile() && PvDxfCode::isText(PvDxfCode::getType(group.code))) {
        PvString value = group.text(*this).trimmed();
        if (value.getLength() > kShownLength)
            value = value.left(kShownLength) + u"...";
        text = pvFormat(u" \"%s\"", value);
    }
    return PvError(bad.code(), bad.message(),
                   PvError(pvFormat(u"The group%s, of code %d, holds%s where %s should be", place, group.code,
                                    text.isEmpty() ? PvString(u" a value") : text, expected)));
}

PvString PvDbDxfFiler::readString()
{
    return readCurrent().text(*this);
}

PvString PvDbDxfFiler::readStringInPieces(int lastCode, int pieceCode)
{
    return readJoinedString(pieceCode, lastCode, true);
}

PvString PvDbDxfFiler::readStringInRunOf(int code, int otherCode)
{
    return readJoinedString(otherCode, code, false);
}

PvString PvDbDxfFiler::readJoinedString(int pieceCode, int lastCode, bool lastCodeEnds)
{
    // Pieces in memory that kept the bytes a file held for them join by those bytes as pieces in a file do; the others
    // join by their texts.
    PvString decoded;
    std::string bytes;
    Group form; // a copy: reading on may move the groups that the filer holds
    const auto take = [&](const Group& piece) {
        if (piece.isFromFile()) {
            bytes += piece.bytes;
            form = piece;
            return;
        }
        if (!bytes.empty())
            decoded += std::u16string_view(form.textOf(std::exchange(bytes, {}), *this));
        decoded += std::u16string_view(piece.text(*this));
    };
    take(readCurrent());
    bool isLast = lastCodeEnds && currentCode() == lastCode;
    while (!isLast && (peekItem() == pieceCode || peekItem() == lastCode)) {
        isLast = nextItem() == lastCode && lastCodeEnds;
        take(readCurrent());
    }
    if (!form.isFromFile())
        return decoded;
    PvString joined = form.textOf(bytes, *this);
    return decoded.isEmpty() ? joined : decoded + joined;
}

PvDbObjectId PvDbDxfFiler::readSymbolId(PvDbObjectId tableId)
{
    const Group& group = readCurrent();
    if (!group.isFromFile())
        return pvDbFindSymbol(tableId, group.text(*this));
    if (const auto known = m_foundSymbols.find(group.bytes);
        known != m_foundSymbols.end() && known->second.tableId == tableId)
        return known->second.id;
    const PvDbObjectId found = pvDbFindSymbol(tableId, group.text(*this));
    if (found)
        m_foundSymbols.insert_or_assign(std::string(group.bytes), FoundSymbol{tableId, found});
    return found;
}

bool PvDbDxfFiler::readStringIsNoCase(PvStringView name)
{
    return readCurrent().hasTextNoCase(name, *this);
}

std::int64_t PvDbDxfFiler::readInt64()
{
    return readCurrent().integer();
}

std::size_t PvDbDxfFiler::readCount()
{
    return static_cast<std::size_t>(std::clamp<std::int64_t>(readInt64(), 0, std::ssize(m_record)));
}

double PvDbDxfFiler::realOf(const Group& group)
{
    const Group::CheckedReal real = group.checkedReal();
    if (!m_hasToldOfNonNumbers && !real.isFinite) {
        m_hasToldOfNonNumbers = true;
        if (PvDbDatabase* drawing = database())
            pvDbTellOfNumbersReadAsZero(*drawing);
    }
    return real.value;
}

double PvDbDxfFiler::readDouble()
{
    const Group& group = readCurrent();
    const bool isInDegrees = group.isFromFile() && PvDxfCode::getType(group.code) == Type::Angle;
    const double value = realOf(group);
    return isInDegrees ? value * (kPvPi / 180) : value;
}

double PvDbDxfFiler::readPlainDouble()
{
    return realOf(readCurrent());
}

double PvDbDxfFiler::readAngle()
{
    const Group& group = readCurrent();
    double angle = realOf(group);
    if (group.form == Group::Form::Line && version() <= DwgVersion::R12)
        angle -= kDegreesPerTurn * std::floor(angle / kDegreesPerTurn);
    return group.isFromFile() ? angle * (kPvPi / 180) : angle;
}

PvDbHandle PvDbDxfFiler::readHandle()
{
    return readCurrent().handle();
}

PvDbObjectId PvDbDxfFiler::readObjectId()
{
    const Group& group = readCurrent();
    if (group.item)
        return group.item->getObjectId(database());

    const PvDbHandle handle = group.handle();
    if (handle.isNull())
        return {};
    if (!database())
        throw PvError(PvResult::NoDatabase);
    const PvDbObjectId id = database()->getObjectId(handle, true);
    if (PvDxfCode::isOwnership(PvDxfCode::getType(group.code)) && id != currentObject() && !id.stub()->owner())
        id.stub()->setOwner(currentObject().stub());
    return id;
}

PvBinaryData PvDbDxfFiler::readBinaryChunk()
{
    return readCurrent().binary();
}

PvResBufPtr PvDbDxfFiler::readResBuf()
{
    const int code = nextItem();
    if (code == kEndOfItems)
        return nullptr;

    PvResBufPtr item = PvResBuf::create(code);
    const Type type = item->type();
    if (const PvResBuf* source = readCurrent().item)
        item->copyFrom(*source);
    else if (PvDxfCode::isText(type))
        item->setString(readString());
    else if (PvDxfCode::isInteger(type))
        item->setInteger(readInt64());
    else if (PvDxfCode::isReal(type))
        item->setDouble(type == Type::Angle ? readAngle() : readDouble());
    else if (PvDxfCode::isId(type))
        item->setHandle(database() ? readObjectId().getHandle() : readHandle());
    else if (type == Type::Point)
        item->setPoint3d(readPoint3d());
    else if (type == Type::BinaryChunk)
        item->setBinaryChunk(readBinaryChunk());
    return item;
}

// Points

/// The group behind `last`, which then moves on, if it has the code.
const PvDxfGroup* PvDbDxfFiler::takeAdjacent(std::size_t& last, int code)
{
    if (last + 1 == m_record.size() || m_record[last + 1].code != code)
        return nullptr;
    m_next = ++last + 1;
    m_record[last].isRead = true;
    return &m_record[last];
}

/// A coordinate of the current point that does not follow it directly. It is sought behind the point and then before
/// it, up to another point of the same code or a subclass marker.
const PvDxfGroup* PvDbDxfFiler::takeStray(int code)
{
    if (code == kElevation || code == kThickness || m_current >= m_fieldsEnd)
        return nullptr;
    const auto endsSearch = [code, xCode = m_record[m_current].code](const Group& group) {
        return group.code == code || group.code == xCode || group.code == kSubclassMarker;
    };
    const auto claim = [&](auto first, auto last) -> const Group* {
        const auto found = std::find_if(first, last, endsSearch);
        if (found == last || found->code != code || found->isRead)
            return nullptr;
        found->isRead = true;
        return &*found;
    };
    const auto point = m_record.begin() + m_current;
    const Group* behind = claim(point + 1, m_record.begin() + m_fieldsEnd);
    return behind ? behind : claim(std::make_reverse_iterator(point), m_record.rend());
}

PvGePoint3d PvDbDxfFiler::readCoordinates(int dimensions, double missing)
{
    const Group& first = readCurrent();
    if (first.item)
        return first.item->getPoint3d();

    PvGePoint3d point(realOf(first), missing, missing);
    std::size_t last = m_current;
    for (int axis = 1; axis < 3; ++axis) {
        const int code = first.code + axis * kAxisStep;
        const Group* group = takeAdjacent(last, code);
        if (!group && axis < dimensions)
            group = takeStray(code);
        if (group)
            point[axis] = realOf(*group);
    }

    // Old files may give y and z of a point in extended data twice.
    if (version() <= DwgVersion::R12 && first.code > kApplicationName) {
        for (int axis = 1; axis < 3; ++axis) {
            if (const Group* group = takeAdjacent(last, first.code + axis * kAxisStep))
                point[axis] = realOf(*group);
        }
    }
    return point;
}

PvGePoint2d PvDbDxfFiler::readPoint2d()
{
    return readCoordinates(2, 0.0).convert2d();
}

PvGePoint3d PvDbDxfFiler::readPoint3d()
{
    return readCoordinates(3, 0.0);
}

PvGeVector2d PvDbDxfFiler::readVector2d()
{
    return readPoint2d().asVector();
}

PvGeVector3d PvDbDxfFiler::readVector3d()
{
    return readPoint3d().asVector();
}

PvGeScale3d PvDbDxfFiler::readScale3d()
{
    const PvGePoint3d factors = readCoordinates(3, 1.0);
    return {factors.x, factors.y, factors.z};
}

// Writing

void PvDbDxfFiler::writeDouble(int code, double value, int precision)
{
    if (PvDxfCode::getType(code) == Type::Angle)
        writeAngle(code, value, precision);
    else
        writeReal(code, value, precision);
}

void PvDbDxfFiler::writePoint2d(int code, const PvGePoint2d& point, int precision)
{
    writeCoordinates(code, std::array{point.x, point.y}, Coordinates::Point, precision);
}

void PvDbDxfFiler::writePoint3d(int code, const PvGePoint3d& point, int precision)
{
    writeCoordinates(code, std::array{point.x, point.y, point.z}, Coordinates::Point, precision);
}

void PvDbDxfFiler::writeVector2d(int code, const PvGeVector2d& vector)
{
    writeCoordinates(code, std::array{vector.x, vector.y}, Coordinates::Vector, kDefaultPrecision);
}

void PvDbDxfFiler::writeVector3d(int code, const PvGeVector3d& vector)
{
    writeCoordinates(code, std::array{vector.x, vector.y, vector.z}, Coordinates::Vector, kDefaultPrecision);
}

void PvDbDxfFiler::writeScale3d(int code, const PvGeScale3d& scale, int precision)
{
    writeCoordinates(code, std::array{scale.sx, scale.sy, scale.sz}, Coordinates::Scale, precision);
}

void PvDbDxfFiler::writeResBuf(const PvResBuf& item)
{
    const int code = item.restype();
    const Type type = item.type();
    if (PvDxfCode::isText(type))
        writeString(code, item.getString());
    else if (PvDxfCode::isInteger(type))
        writeInteger(code, item.getInteger());
    else if (PvDxfCode::isReal(type))
        writeDouble(code, item.getDouble());
    else if (PvDxfCode::isId(type) && database())
        writeObjectId(code, item.getObjectId(database()));
    else if (PvDxfCode::isId(type))
        writeHandle(code, item.getHandle());
    else if (type == Type::Point)
        writePoint3d(code, item.getPoint3d());
    else if (type == Type::BinaryChunk)
        writeBinaryChunk(code, item.getBinaryChunk());
}

void PvDbDxfFiler::copyItem(PvDbDxfFiler& source)
{
    if (const PvResBufPtr item = source.readResBuf())
        writeResBuf(*item);
}

void PvDbDxfFiler::writeStringOpt(int code, PvStringView text)
{
    if (writes(text.empty()))
        writeString(code, text);
}

void PvDbDxfFiler::writeObjectIdOpt(int code, PvDbObjectId id)
{
    if (writes(id.isNull()))
        writeObjectId(code, id);
}

void PvDbDxfFiler::writeBoolOpt(int code, bool value, bool defaultValue)
{
    if (writes(value == defaultValue))
        writeBool(code, value);
}

void PvDbDxfFiler::writeInt8Opt(int code, std::int8_t value, std::int8_t defaultValue)
{
    if (writes(value == defaultValue))
        writeInt8(code, value);
}

void PvDbDxfFiler::writeUInt8Opt(int code, std::uint8_t value, std::uint8_t defaultValue)
{
    if (writes(value == defaultValue))
        writeUInt8(code, value);
}

void PvDbDxfFiler::writeInt16Opt(int code, std::int16_t value, std::int16_t defaultValue)
{
    if (writes(value == defaultValue))
        writeInt16(code, value);
}

void PvDbDxfFiler::writeUInt16Opt(int code, std::uint16_t value, std::uint16_t defaultValue)
{
    if (writes(value == defaultValue))
        writeUInt16(code, value);
}

void PvDbDxfFiler::writeInt32Opt(int code, std::int32_t value, std::int32_t defaultValue)
{
    if (writes(value == defaultValue))
        writeInt32(code, value);
}

void PvDbDxfFiler::writeUInt32Opt(int code, std::uint32_t value, std::uint32_t defaultValue)
{
    if (writes(value == defaultValue))
        writeUInt32(code, value);
}

void PvDbDxfFiler::writeDoubleOpt(int code, double value, double defaultValue, int precision)
{
    if (writes(value == defaultValue))
        writeDouble(code, value, precision);
}

void PvDbDxfFiler::writeAngleOpt(int code, double radians, double defaultValue, int precision)
{
    if (writes(radians == defaultValue))
        writeAngle(code, radians, precision);
}

void PvDbDxfFiler::writePoint2dOpt(int code, const PvGePoint2d& point, const PvGePoint2d& defaultPoint)
{
    if (writes(point.isEqualTo(defaultPoint)))
        writePoint2d(code, point);
}

void PvDbDxfFiler::writePoint3dOpt(int code, const PvGePoint3d& point, const PvGePoint3d& defaultPoint)
{
    if (writes(point.isEqualTo(defaultPoint)))
        writePoint3d(code, point);
}

void PvDbDxfFiler::writeVector3dOpt(int code, const PvGeVector3d& vector, const PvGeVector3d& defaultVector)
{
    if (writes(vector.isEqualTo(defaultVector)))
        writeVector3d(code, vector);
}
