/// The interface through which objects read and write their fields as DXF groups.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/db/filers/PvDxfGroupList.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class PvError;
class PvResBuf;

/// A class reads its part of an object with one loop, after its base class has read its own:
///
///     for (const int code : filer.groups(u"AcDbCircle")) {
///         switch (code) {
///         case 10: m_center = filer.readPoint3d(); break;
///         case 40: m_radius = filer.readDouble(); break;
///         }
///     }
///
/// If the object has that subclass marker, the loop sees the groups under it, then those before the first marker that
/// nobody has read (exporters put the common groups there). If not (R12 files, sloppy exporters), it sees every field
/// of the object whose value nobody has read yet, so the same loop serves both. Inside the loop,
/// `nextItem`, `nextIs`, `pushBackItem` and `atEndOfSubclass` follow the same sequence.
///
/// To allow this, the filer indexes one record at a time: the groups from one group 0 to the next.
class PvDbDxfFiler : public PvDbFiler
{
public:
    /// What `nextItem` answers after the last item of a list in memory. A file throws instead.
    static constexpr int kEndOfItems = -9999;
    /// As a number of decimals: the filer's own.
    static constexpr int kDefaultPrecision = -1;

    /// The codes of the groups up to the end of the subclass, for a range-based `for`.
    class Groups
    {
    public:
        struct End {};

        explicit Groups(PvDbDxfFiler& filer) : m_filer(&filer) {}
        Groups begin() const { return *this; }
        End end() const { return {}; }
        bool operator!=(End) const { return !m_filer->atEndOfSubclass(); }
        int operator*() const { return m_filer->nextItem(); }
        void operator++() const {}

    private:
        PvDbDxfFiler* m_filer;
    };

    /// The groups from here to the end of the subclass.
    Groups groups() { return Groups(*this); }
    /// The groups of a subclass, as described above.
    Groups groups(PvStringView subclass)
    {
        enterSubclass(subclass);
        return groups();
    }
    /// Every field of the object that nobody has read, whichever marker it stands under.
    Groups unreadGroups();

    /// Goes to the groups that `groups(subclass)` would give, and tells whether the marker was there.
    bool enterSubclass(PvStringView subclass);
    /// Whether the object has this marker, not entered yet. Does not move.
    bool hasSubclass(PvStringView subclass);
    /// Takes the next group if it is this marker.
    bool atSubclassData(PvStringView subclass);
    /// Passes over the object's remaining fields, to its extended data or its end.
    void skipFields();
    /// Takes the next field of the object that has this code, passing over others. Does not move if there is none.
    bool findGroup(int code);

    /// Takes the next group and returns its code; one of the typed reads then gives its value.
    int nextItem();
    /// Takes the next group if it has this code.
    bool nextIs(int code);
    /// The code that `nextItem` would return.
    int peekItem();
    /// The code of the group that `nextItem` took last, whose value the typed reads give.
    int currentCode() const { return m_record.empty() ? kEndOfItems : m_record[m_current].code; }
    /// The group that `nextItem` took last, as the data holds it; its bytes stay valid while the filer reads the same
    /// record.
    PvDxfGroup currentGroup() const { return m_record.empty() ? PvDxfGroup{} : m_record[m_current]; }
    /// Makes the group last taken the next one again, unread.
    void pushBackItem();

    /// The next group is a subclass marker, extended data or the next object.
    bool atEndOfSubclass();
    bool atEndOfObject();
    bool atExtendedData();

    /// A count from the current group that is safe to allocate for: at least 0, and at most the number of groups
    /// that the object has.
    std::size_t readCount();

    PvString readString();
    /// A long text that a writer cut into groups of `pieceCode` and a last group of `lastCode`: the current group and
    /// those that follow it, up to the group of `lastCode` or the end of the run of pieces. Their bytes are joined
    /// before they are decoded, since a writer may cut between the bytes of one character (double-byte code pages,
    /// UTF-8). `currentCode` then tells which group ended the text.
    PvString readStringInPieces(int lastCode, int pieceCode = 3);
    /// A long text of groups of two codes that writers put in either order, one of them first or last: the current
    /// group and every group of either code that follows it at once, joined as `readStringInPieces` joins them.
    PvString readStringInRunOf(int code, int otherCode);
    /// The record of the symbol table that the current group names, as pvDbFindSymbol finds it. A group from a file
    /// that found a record is kept by its bytes: the entities of a file on a few layers decode and look for each
    /// layer's name once.
    PvDbObjectId readSymbolId(PvDbObjectId tableId);
    /// Whether the current group's text is this name in any letter case; a name of ASCII letters is compared with
    /// the bytes of the file as they stand.
    bool readStringIsNoCase(PvStringView name);
    bool readBool() { return readInt64() != 0; }
    std::int8_t readInt8() { return static_cast<std::int8_t>(readInt64()); }
    std::uint8_t readUInt8() { return static_cast<std::uint8_t>(readInt64()); }
    std::int16_t readInt16() { return static_cast<std::int16_t>(readInt64()); }
    std::uint16_t readUInt16() { return static_cast<std::uint16_t>(readInt64()); }
    std::int32_t readInt32() { return static_cast<std::int32_t>(readInt64()); }
    std::uint32_t readUInt32() { return static_cast<std::uint32_t>(readInt64()); }
    std::int64_t readInt64();
    std::uint64_t readUInt64() { return static_cast<std::uint64_t>(readInt64()); }
    /// Always finite. The angle groups, 50 to 59, give radians.
    double readDouble();
    /// Radians, whatever the group code.
    double readAngle();
    /// The number as it stands, whatever the group code: for a record that keeps radians in an angle group.
    double readPlainDouble();
    PvDbHandle readHandle();
    /// A file's handle gets an id even if its object is yet to come.
    PvDbObjectId readObjectId();
    PvBinaryData readBinaryChunk();

    /// These also take the groups of the other coordinates, code + 10 and code + 20, even if others stand between.
    PvGePoint2d readPoint2d();
    PvGePoint3d readPoint3d();
    PvGeVector2d readVector2d();
    PvGeVector3d readVector3d();
    PvGeScale3d readScale3d();

    /// Takes the next group and returns it as a result buffer; null at the end of a list in memory.
    PvSmartPtr<PvResBuf> readResBuf();

    /// Where the next group starts: a byte offset in a file, an index in a list.
    std::uint64_t tell() const;
    /// Returns to a position that `tell` gave; the groups from there on count as unread. Cheap within an object.
    void seek(std::uint64_t position);
    /// The number of lines before the next group, for messages; 0 if the data has no lines and no offsets.
    virtual std::uint64_t lineNumber() const { return 0; }
    /// BadDxfSequence for the group that `nextItem` took last, with beneath it where the group lies, its code and its
    /// text, and `expected`: what should have stood there.
    PvError outOfSequence(PvStringView expected) const;
    /// Whether texts are UTF-8: from R2007 on, and in a file that says so whatever version it names.
    bool hasUtf8Text() const { return m_saysTextIsUtf8.value_or(hasUnicodeText()); }
    /// The file says that its texts are UTF-8, by a byte order mark or by the code page that its header names; or
    /// the texts of a file that another filer read are in the encoding of that file, whatever this one's version.
    void setSaysTextIsUtf8(bool isUtf8 = true) { m_saysTextIsUtf8 = isUtf8; }

    virtual void writeString(int code, PvStringView text) = 0;
    void writeSubclassName(PvStringView name) { writeString(100, name); }
    void writeBool(int code, bool value) { writeInteger(code, value); }
    void writeInt8(int code, std::int8_t value) { writeInteger(code, value); }
    void writeUInt8(int code, std::uint8_t value) { writeInteger(code, value); }
    void writeInt16(int code, std::int16_t value) { writeInteger(code, value); }
    void writeUInt16(int code, std::uint16_t value) { writeInteger(code, value); }
    void writeInt32(int code, std::int32_t value) { writeInteger(code, value); }
    void writeUInt32(int code, std::uint32_t value) { writeInteger(code, static_cast<std::int32_t>(value)); }
    void writeInt64(int code, std::int64_t value) { writeInteger(code, value); }
    void writeUInt64(int code, std::uint64_t value) { writeInteger(code, static_cast<std::int64_t>(value)); }
    /// The angle groups, 50 to 59, take radians.
    void writeDouble(int code, double value, int precision = kDefaultPrecision);
    virtual void writeAngle(int code, double radians, int precision = kDefaultPrecision) = 0;
    /// The number as it stands, whatever the group code: for a record that keeps radians in an angle group.
    void writePlainDouble(int code, double value, int precision = kDefaultPrecision)
    {
        writeReal(code, value, precision);
    }
    virtual void writeHandle(int code, PvDbHandle handle) = 0;
    virtual void writeObjectId(int code, PvDbObjectId id) = 0;
    virtual void writeBinaryChunk(int code, std::span<const std::uint8_t> bytes) = 0;
    void writePoint2d(int code, const PvGePoint2d& point, int precision = kDefaultPrecision);
    void writePoint3d(int code, const PvGePoint3d& point, int precision = kDefaultPrecision);
    void writeVector2d(int code, const PvGeVector2d& vector);
    void writeVector3d(int code, const PvGeVector3d& vector);
    void writeScale3d(int code, const PvGeScale3d& scale, int precision = kDefaultPrecision);
    /// Writes one buffer, not its chain. A buffer without a DXF value writes nothing.
    void writeResBuf(const PvResBuf& item);
    /// Copies the next group of `source`.
    void copyItem(PvDbDxfFiler& source);
    /// Called just before an object's extended data is written.
    virtual void writeXDataStart() {}

    /// Whether the `Opt` writers write a value that equals its default. They do not, unless this is set.
    bool includesDefaultValues() const { return m_includesDefaultValues; }
    void setIncludesDefaultValues(bool includes) { m_includesDefaultValues = includes; }

    void writeStringOpt(int code, PvStringView text);
    void writeObjectIdOpt(int code, PvDbObjectId id);
    void writeBoolOpt(int code, bool value, bool defaultValue = false);
    void writeInt8Opt(int code, std::int8_t value, std::int8_t defaultValue = 0);
    void writeUInt8Opt(int code, std::uint8_t value, std::uint8_t defaultValue = 0);
    void writeInt16Opt(int code, std::int16_t value, std::int16_t defaultValue = 0);
    void writeUInt16Opt(int code, std::uint16_t value, std::uint16_t defaultValue = 0);
    void writeInt32Opt(int code, std::int32_t value, std::int32_t defaultValue = 0);
    void writeUInt32Opt(int code, std::uint32_t value, std::uint32_t defaultValue = 0);
    void writeDoubleOpt(int code, double value, double defaultValue = 0.0, int precision = kDefaultPrecision);
    void writeAngleOpt(int code, double radians, double defaultValue = 0.0, int precision = kDefaultPrecision);
    void writePoint2dOpt(int code, const PvGePoint2d& point, const PvGePoint2d& defaultPoint);
    void writePoint3dOpt(int code, const PvGePoint3d& point, const PvGePoint3d& defaultPoint);
    void writeVector3dOpt(int code, const PvGeVector3d& vector, const PvGeVector3d& defaultVector);

protected:
    using PvDbFiler::PvDbFiler;

    using Group = PvDxfGroup;

    /// Appends the groups from `position` up to and including the next group 0, and at least one. A group that
    /// cannot be read ends the list before it, and throws only when it is the first.
    virtual void loadGroups(std::uint64_t position, PvDxfGroupList& groups) = 0;
    /// Where in the data a group that starts there lies, for messages: "at line 12", "at byte 0x1F4"; empty for data
    /// without lines or offsets.
    virtual PvString placeOf(std::uint64_t /*groupStart*/) const { return {}; }
    /// Forgets the index; to be called before the data that it points into changes.
    void dropRecord();
    /// Makes the groups 0, 100 and 1001 plain data, which ends nothing.
    void ignoreBoundaries() { m_hasBoundaries = false; }

    enum class Coordinates { Point, Vector, Scale };

    /// The width in the data follows from the group code.
    virtual void writeInteger(int code, std::int64_t value) = 0;
    virtual void writeReal(int code, double value, int precision) = 0;
    virtual void writeCoordinates(int code, std::span<const double> values, Coordinates kind, int precision) = 0;

private:
    const Group& upcoming();
    void loadRecord();
    bool endsFields(int code) const;
    std::uint64_t startOf(std::size_t index) const;
    void take(std::size_t index);
    const Group& readCurrent();
    /// The group's real value; the first that is no finite number is told of, once for the file.
    double realOf(const Group& group);
    /// The text of the current group and of the groups of either code that follow it at once; the first group of
    /// `lastCode` ends it when `lastCodeEnds`.
    PvString readJoinedString(int pieceCode, int lastCode, bool lastCodeEnds);
    std::size_t findMarker(PvStringView subclass);
    bool takeMarker(std::size_t index);
    bool startLeftovers();
    bool isLeftover(std::size_t index) const;
    static bool isBracket(const Group& group);
    std::size_t endOfBracket(std::size_t index) const;
    void endLeftovers();
    void forgetLeftovers();
    const Group* takeAdjacent(std::size_t& last, int code);
    const Group* takeStray(int code);
    PvGePoint3d readCoordinates(int dimensions, double missing);
    bool writes(bool isDefault) const { return !isDefault || m_includesDefaultValues; }

    PvDxfGroupList m_record;
    /// What readSymbolId found for the bytes of a group from a file: the table and its record.
    struct FoundSymbol {
        PvDbObjectId tableId;
        PvDbObjectId id;
    };
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };
    std::unordered_map<std::string, FoundSymbol, BytesHash, std::equal_to<>> m_foundSymbols;
    PvDxfGroupList m_spareRecord;
    std::uint64_t m_recordStart = 0;
    /// The fields are the record's groups between its own group 0 and its extended data or the next group 0.
    std::size_t m_fieldsBegin = 0;
    std::size_t m_fieldsEnd = 0;
    std::size_t m_next = 0;
    std::size_t m_current = 0;
    /// Set while a subclass without a marker is read.
    bool m_skipsReadFields = false;
    /// The groups before the first marker, which the subclass being read sees after its own.
    struct Leftovers {
        std::size_t end = 0;
        std::size_t resumeAt = 0;
        bool arePending = false;
    };
    Leftovers m_leftovers;
    bool m_readsLeftovers = false;
    bool m_hasToldOfNonNumbers = false;
    bool m_hasBoundaries = true;
    bool m_includesDefaultValues = false;
    std::optional<bool> m_saysTextIsUtf8;
};
