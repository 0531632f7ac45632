/// What an annotative dimension keeps for one annotation scale: the block drawn at that scale, the text's place,
/// the arrowheads' flips, the fit variables that the scale overrides, and the points of its kind that move with it.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/variables/PvDbVar.h"
#include "kernel/geometry/PvGePoint2d.h"

#include <array>
#include <optional>
#include <span>

class PvDbDimension;

class PvDbDimensionObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbDimensionObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    /// The bits of `overrides`: which of the five variables that this data keeps are in force at its scale.
    enum Override : std::uint8_t {
        Dimtofl = 0x01,
        Dimsoxd = 0x02,
        Dimatfit = 0x04,
        Dimtix = 0x08,
        Dimtmove = 0x10,
    };

    PvDbDimensionObjectContextData() = default;

    /// The anonymous block of the scale's graphics. Setting an id drops a block kept as an object.
    PvDbObjectId blockId() const { return checked(m_blockId); }
    void setBlockId(PvDbObjectId id);
    /// A block that is not in the database, or cannot be reached by its id.
    PvDbObjectPtr block() const { return checked(m_block); }
    void setBlock(PvDbObjectPtr block);

    bool hasOverride(std::uint8_t mask) const { return (checked(m_overrides) & mask) != 0; }
    void setOverride(std::uint8_t mask, bool on);
    std::int16_t getDimatfit() const { return checked(m_dimatfit); }
    bool getDimsoxd() const { return checked(m_dimsoxd); }
    bool getDimtix() const { return checked(m_dimtix); }
    std::int16_t getDimtmove() const { return checked(m_dimtmove); }
    bool getDimtofl() const { return checked(m_dimtofl); }
    void setDimatfit(std::int16_t value);
    void setDimsoxd(bool value);
    void setDimtix(bool value);
    void setDimtmove(std::int16_t value);
    /// Also sets or clears the override bit, unlike the other four.
    void setDimtofl(bool value);

    bool isDefaultTextPosition() const { return checked(m_isDefaultTextPosition); }
    /// The middle of the text in the dimension's plane.
    const PvGePoint2d& textLocation() const { return checked(m_textLocation); }
    double textRotation() const { return checked(m_textRotation); }
    bool isArrow1Flipped() const { return checked(m_isArrow1Flipped); }
    bool isArrow2Flipped() const { return checked(m_isArrow2Flipped); }
    void setDefaultTextPosition(bool isDefault);
    void setTextLocation(const PvGePoint2d& location);
    void setTextRotation(double rotation);
    void setArrow1Flipped(bool isFlipped);
    void setArrow2Flipped(bool isFlipped);

    /// The points of the kind, in world coordinates: NotApplicable for one that the kind does not have.
    PvGePoint3d defPoint() const { return kindPoint(0); }
    PvGePoint3d defPoint2() const { return kindPoint(1); }
    PvGePoint3d defPoint3() const { return kindPoint(2); }
    void setDefPoint(const PvGePoint3d& point) { setKindPoint(0, point); }
    void setDefPoint2(const PvGePoint3d& point) { setKindPoint(1, point); }
    /// The point that the data keeps for a dimension's point of that DXF group; nullopt when it keeps none, as for a
    /// dimension of a class that it does not serve.
    std::optional<PvGePoint3d> pointOfGroup(const PvDbDimension& dimension, int group) const;
    /// Sets that point; false when the data keeps none.
    bool setPointOfGroup(const PvDbDimension& dimension, int group, const PvGePoint3d& point);

    void transformBy(const PvGeMatrix3d& matrix);

    /// From data of this very class, or from a dimension of a kind that this class serves.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    static constexpr std::size_t kMaxKindPoints = 3;

    /// A subclass of the kind's in DXF files, and which of its points stand under its marker.
    struct PointSection {
        PvStringView marker;
        std::size_t first;
        std::size_t end;
    };
    /// The dimension classes whose points a kind copies, and the DXF groups of those points, in the kind's order.
    struct PointSource {
        const PvRxClass* dimension;
        std::array<int, kMaxKindPoints> groups;
    };

    virtual std::span<const PointSection> pointSections() const { return {}; }
    virtual std::span<const PointSource> pointSources() const { return {}; }
    virtual bool movesTextLocation() const { return true; }

private:
    std::size_t kindPointCount() const;
    std::optional<std::size_t> indexOfGroup(const PvDbDimension& dimension, int group) const;
    PvGePoint3d kindPoint(std::size_t index) const;
    void setKindPoint(std::size_t index, const PvGePoint3d& point);
    void copyFromDimension(const PvDbDimension& dimension);
    void readDxfDimensionFields(PvDbDxfFiler& filer);

    PvDbObjectPtr m_block;
    PvDbObjectId m_blockId;
    bool m_flag293 = false;
    bool m_isDefaultTextPosition = false;
    bool m_dimsoxd = false;
    bool m_dimtofl = false;
    bool m_dimtix = false;
    bool m_flag295 = false;
    bool m_isArrow2Flipped = false;
    bool m_isArrow1Flipped = false;
    PvGePoint2d m_textLocation;
    double m_textRotation = 0.0;
    std::int16_t m_dimatfit = 0;
    std::int16_t m_dimtmove = 0;
    std::uint8_t m_overrides = 0;
    std::array<PvGePoint3d, kMaxKindPoints> m_points{};
};

class PvDbAlignedDimensionObjectContextData final : public PvDbDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbAlignedDimensionObjectContextData, PvDbDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
};

class PvDbAngularDimensionObjectContextData final : public PvDbDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbAngularDimensionObjectContextData, PvDbDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
};

class PvDbDiametricDimensionObjectContextData final : public PvDbDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbDiametricDimensionObjectContextData, PvDbDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
    /// Whether it should is not known; what a diameter's data has always done is keep it.
    bool movesTextLocation() const override { return false; }
};

class PvDbOrdinateDimensionObjectContextData final : public PvDbDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbOrdinateDimensionObjectContextData, PvDbDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
};

class PvDbRadialDimensionObjectContextData : public PvDbDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbRadialDimensionObjectContextData, PvDbDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
};

/// A jogged radius: the chord point, the override centre and the jog point.
class PvDbRadialDimensionLargeObjectContextData final : public PvDbRadialDimensionObjectContextData
{
    PV_DECLARE_CLASS(PvDbRadialDimensionLargeObjectContextData, PvDbRadialDimensionObjectContextData);

protected:
    std::span<const PointSection> pointSections() const override;
    std::span<const PointSource> pointSources() const override;
};
