/// The variants of field values and table cells, which hold kinds of value beyond those of PvVariant. The added
/// kinds are numbered on from 10, after PvVariant's own, and each variant class numbers its own.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvVariant.h"

#include <memory>
#include <span>
#include <variant>

/// Bytes that copies share. A new buffer shares the one empty buffer; the bytes go with their last holder.
class PvSharedBuffer
{
public:
    PvSharedBuffer();
    explicit PvSharedBuffer(PvBinaryData bytes);

    std::span<const std::uint8_t> bytes() const { return *m_bytes; }
    std::size_t size() const { return m_bytes->size(); }
    /// How many buffers hold these bytes, this one among them.
    long holders() const { return m_bytes.use_count(); }
    bool operator==(const PvSharedBuffer& other) const { return m_bytes == other.m_bytes; }

private:
    std::shared_ptr<const PvBinaryData> m_bytes;
};

/// PvVariant's empty value of a kind; InvalidInput for a number that is none of its kinds.
PvVariant pvEmptyVariant(int type);

/// The value of a PvVariant kind, or of one of the `Added` kinds, numbered from 10 in their order. Switching to
/// another kind destroys the value held and makes the new kind's empty value; switching to the kind held keeps
/// the value. A getter of a kind that is not held throws PvError_InvalidVariantType.
template <class... Added>
class PvExtendedVariant
{
public:
    static constexpr int kFirstAddedType = 10;

    PvExtendedVariant() = default;
    explicit PvExtendedVariant(PvVariant value) : m_value(std::move(value)) {}

    /// A PvVariant::Type, or an added kind from 10.
    int varType() const
    {
        return m_value.index() == 0 ? static_cast<int>(std::get<0>(m_value).type())
                                    : kFirstAddedType + static_cast<int>(m_value.index()) - 1;
    }
    bool holdsAddedType() const { return m_value.index() != 0; }
    /// The value of a PvVariant kind.
    const PvVariant& base() const
    {
        if (const PvVariant* value = std::get_if<0>(&m_value))
            return *value;
        throw PvError_InvalidVariantType();
    }
    /// A kind that neither PvVariant nor this class has throws InvalidInput.
    void setVarType(int type)
    {
        if (type == varType())
            return;
        if (type >= kFirstAddedType && type < kFirstAddedType + static_cast<int>(sizeof...(Added)))
            emplaceEmpty(static_cast<std::size_t>(type - kFirstAddedType) + 1,
                         std::index_sequence_for<PvVariant, Added...>());
        else
            m_value = pvEmptyVariant(type);
    }
    /// As PvVariant's assignment: an added kind held is left.
    PvExtendedVariant& operator=(const PvVariant& value)
    {
        m_value = value;
        return *this;
    }

protected:
    template <int Kind>
    const auto& added() const
    {
        if (const auto* value = std::get_if<Kind - kFirstAddedType + 1>(&m_value))
            return *value;
        throw PvError_InvalidVariantType();
    }
    template <int Kind, class Value>
    void setAdded(Value&& value)
    {
        m_value.template emplace<Kind - kFirstAddedType + 1>(std::forward<Value>(value));
    }

private:
    template <std::size_t... Index>
    void emplaceEmpty(std::size_t index, std::index_sequence<Index...>)
    {
        ((index == Index ? (void)m_value.template emplace<Index>() : void()), ...);
    }

    std::variant<PvVariant, Added...> m_value;
};

/// The variant of field values: an object id (10), a 2D point (11), a 3D point (12) or shared bytes (13).
class PvFieldVariant : public PvExtendedVariant<PvDbObjectId, PvGePoint2d, PvGePoint3d, PvSharedBuffer>
{
public:
    enum AddedType : int { kObjectId = 10, kPoint2d = 11, kPoint3d = 12, kBuffer = 13 };

    using PvExtendedVariant::PvExtendedVariant;
    using PvExtendedVariant::operator=;

    PvDbObjectId getObjectId() const { return added<kObjectId>(); }
    void setObjectId(PvDbObjectId id) { setAdded<kObjectId>(id); }
    const PvGePoint2d& getPoint2d() const { return added<kPoint2d>(); }
    void setPoint2d(const PvGePoint2d& point) { setAdded<kPoint2d>(point); }
    const PvGePoint3d& getPoint3d() const { return added<kPoint3d>(); }
    void setPoint3d(const PvGePoint3d& point) { setAdded<kPoint3d>(point); }
    const PvSharedBuffer& getBuffer() const { return added<kBuffer>(); }
    /// Shares the bytes, and lets go of those held before.
    void setBuffer(const PvSharedBuffer& buffer) { setAdded<kBuffer>(buffer); }
};

/// How a cell's value shows: the kinds of PvValue's data type and unit type, and its format codes.
struct PvTableFormatData {
    std::int32_t dataType = 0;
    std::int32_t unitType = 0;
    PvString dataFormat;
};

/// The variant of table overrides: a colour (10), an object id (11) or a value format (12).
class PvTableVariant : public PvExtendedVariant<PvCmColor, PvDbObjectId, PvTableFormatData>
{
public:
    enum AddedType : int { kColor = 10, kObjectId = 11, kFormatData = 12 };

    using PvExtendedVariant::PvExtendedVariant;
    using PvExtendedVariant::operator=;

    const PvCmColor& getCmColor() const { return added<kColor>(); }
    void setColor(const PvCmColor& color) { setAdded<kColor>(color); }
    PvDbObjectId getObjectId() const { return added<kObjectId>(); }
    void setObjectId(PvDbObjectId id) { setAdded<kObjectId>(id); }
    const PvTableFormatData& getFormatData() const { return added<kFormatData>(); }
    void setFormatData(const PvTableFormatData& format) { setAdded<kFormatData>(format); }
};
