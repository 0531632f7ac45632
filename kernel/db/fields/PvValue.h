/// The typed value of a field or a table cell, with the format that turns it into text, as files keep it.
#pragma once

#include "kernel/db/fields/PvFieldVariant.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <optional>

class PvDbDatabase;
class PvDbDwgFiler;
class PvDbDxfFiler;

class PvValue
{
public:
    /// The kinds of value, as files number them.
    enum class DataType : std::int32_t {
        Unknown = 0,
        Long = 1,
        Double = 2,
        String = 4,
        Date = 8, ///< Seconds since 1970-01-01 00:00:00 universal time.
        Point2d = 16,
        Point3d = 32,
        ObjectId = 64,
        Buffer = 512,
    };
    /// A double that is an angle, in radians.
    static constexpr std::int32_t kUnitAngle = 2;
    /// The flag that says no value has been set yet.
    static constexpr std::int32_t kHasNoValue = 0x1;

    PvValue() = default;
    explicit PvValue(double value) { setDouble(value); }
    explicit PvValue(PvDbObjectId id) { setObjectId(id); }
    explicit PvValue(PvStringView text) { setString(text); }

    DataType dataType() const { return m_dataType; }
    bool isValid() const { return m_dataType != DataType::Unknown; }
    std::int32_t unitType() const { return m_unitType; }
    std::int32_t flags() const { return m_flags; }
    const PvString& formatString() const { return m_format; }
    void setFormat(PvStringView format) { m_format = format; }
    const PvString& cachedText() const { return m_formattedText; }

    void setString(PvStringView text);
    void setInt(std::int32_t value);
    void setDouble(double value);
    void setDate(std::int64_t seconds);
    void setObjectId(PvDbObjectId id);
    /// Forgets the kind of value and keeps the rest.
    void reset() { m_dataType = DataType::Unknown; }
    /// Keeps the kind of value and says that none is set: the value holds the kind's zero.
    void setUnset();

    std::optional<std::int32_t> getInt() const;
    std::optional<double> getDouble() const;
    std::optional<PvDbObjectId> getObjectId() const;
    /// Seconds since 1970-01-01 00:00:00 universal time; none unless the value is a date.
    std::optional<std::int64_t> getDate() const;
    /// Null unless the value is an object id.
    PvDbObjectId objectId() const { return getObjectId().value_or(PvDbObjectId()); }
    /// Null unless the variant holds a string.
    const PvString* getString() const;
    /// What holds the value, whose kind follows the data type: an integer for a date, a buffer for bytes.
    const PvFieldVariant& variant() const { return m_value; }

    /// Options of formatting: the text for an edit box, with all the digits and without prefix, suffix or
    /// conversion factor; sixteen decimals.
    static constexpr std::uint32_t kForEditing = 0x2;
    static constexpr std::uint32_t kFullPrecision = 0x4;

    /// The display text by the codes of a format string: empty for a kind that has no text.
    PvString format(PvStringView format, std::uint32_t options = 0) const;
    /// The display text by the value's own format, which the value also keeps.
    PvString formattedText(std::uint32_t options = 0);

    void readDwgFields(PvDbDwgFiler& filer);
    void writeDwgFields(PvDbDwgFiler& filer) const;
    /// From the current group on: up to the end marker in files from 2007 on, else through the first value group.
    void readDxfFields(PvDbDxfFiler& filer);
    void writeDxfFields(PvDbDxfFiler& filer) const;
    /// The value as a chain of groups: flags, data type, the value unless there is none, unit, format and text.
    PvResBufPtr toResBuf() const;
    /// Takes what each group of the chain says in turn, such as the kind that its value gives; `database` looks up
    /// the handles of object ids that a chain gives as handles.
    void fromResBuf(const PvResBuf* chain, PvDbDatabase* database = nullptr);

private:
    void setZeroOf(DataType type);
    /// The value that the variant holds, of whichever kind; none for another.
    std::optional<std::int32_t> heldInt() const;
    std::optional<double> heldDouble() const;
    std::optional<std::int64_t> heldSeconds() const;
    /// A 2D point with z 0.
    std::optional<PvGePoint3d> heldPoint() const;
    std::span<const std::uint8_t> heldBytes() const;

    PvFieldVariant m_value;
    DataType m_dataType = DataType::Unknown;
    std::int32_t m_unitType = 0;
    PvString m_format;
    PvString m_formattedText;
    std::int32_t m_flags = 3;
};

/// A long text of a field or a value for DXF, in pieces of at least 250 characters that never split a surrogate
/// pair: each piece that another follows under `pieceCode`, the one that ends the text under `lastCode`.
void pvWriteDxfPieces(PvDbDxfFiler& filer, PvStringView text, int pieceCode, int lastCode);

/// The value that fields keep.
class PvFieldValue : public PvValue
{
public:
    using PvValue::PvValue;
    PvFieldValue(const PvValue& value) : PvValue(value) {}
};
