/// The placement, size and columns of an annotative multiline text at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/geometry/PvGePoint3d.h"

class PvDbMText;

/// Files keep the location, direction, attachment, sizes and columns. A copy from a multiline text also takes the
/// rest of its block (height, spacing, normal, contents), which no file holds here.
class PvDbMTextObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbMTextObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    /// Column types as files number them.
    static constexpr std::int32_t kNoColumns = 0;
    static constexpr std::int32_t kStaticColumns = 1;
    static constexpr std::int32_t kDynamicColumns = 2;
    /// What the multiline text keeps beside the filed values, taken only by a copy from one.
    struct TextBlock {
        double textHeight = 0.0;
        double lineSpacingFactor = 1.0;
        PvGeVector3d normal = PvGeVector3d::kZAxis;
        PvString contents;
    };

    PvDbMTextObjectContextData() = default;

    /// In world coordinates.
    const PvGePoint3d& location() const { return checked(m_location); }
    void setLocation(const PvGePoint3d& location);
    const PvGeVector3d& direction() const { return checked(m_direction); }
    /// Stored as given.
    void setDirection(const PvGeVector3d& direction);
    /// The multiline text keeps its own between 1 and 9; this keeps what it is given.
    std::int32_t attachment() const { return checked(m_attachment); }
    void setAttachment(std::int32_t attachment);
    /// The width of the text's frame at this scale, in drawing units; 0 does not wrap.
    double width() const { return checked(m_width); }
    void setWidth(double width);
    double definedHeight() const { return checked(m_definedHeight); }
    void setDefinedHeight(double height);
    double actualWidth() const { return checked(m_actualWidth); }
    double actualHeight() const { return checked(m_actualHeight); }
    void setActualSize(double width, double height);
    const TextBlock& textBlock() const { return checked(m_block); }

    /// On paper: the stored sizes times the scale's ratio; 0 without a scale. The setters store the given value
    /// over the ratio, and nothing without a scale or with a ratio of about 0.
    double scaledWidth() const;
    double scaledDefinedHeight() const;
    void setScaledWidth(double width);
    void setScaledDefinedHeight(double height);

    /// Set by an attribute that has placed its multiline part at this scale.
    bool isPlacedByAttribute() const { return checked(m_placedByAttribute); }
    void setPlacedByAttribute(bool placed);

    std::int32_t columnType() const { return checked(m_columnType); }
    void setColumnType(std::int32_t type);
    std::int16_t columnCount() const { return checked(m_columnCount); }
    void setColumnCount(std::int16_t count);
    double columnWidth() const { return checked(m_columnWidth); }
    void setColumnWidth(double width);
    double columnGutter() const { return checked(m_gutter); }
    void setColumnGutter(double gutter);
    bool columnAutoHeight() const { return checked(m_autoHeight); }
    void setColumnAutoHeight(bool autoHeight);
    bool columnFlowReversed() const { return checked(m_flowReversed); }
    void setColumnFlowReversed(bool reversed);
    std::size_t columnHeightCount() const { return checked(m_columnHeights).size(); }
    /// InvalidIndex outside the stored heights.
    double columnHeight(int index) const;
    /// InvalidIndex outside the stored heights.
    void setColumnHeight(int index, double height);
    void setColumnHeights(PvArray<double> heights);
    /// The columns as the layout takes them.
    PvMTextColumnSettings columns() const;

    /// Moves the location as a point, turns the direction as a vector, and scales the sizes.
    void transformBy(const PvGeMatrix3d& matrix);

    /// From data of this class, or from a multiline text: its whole block and columns. Anything else: nothing.
    void copyFrom(const PvRxObject& source) override;
    void copyFromText(const PvDbMText& text);

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The groups of this class alone, from the filer's place on: where another object embeds one.
    void readTextDxfGroups(PvDbDxfFiler& filer);
    void writeTextDxfGroups(PvDbDxfFiler& filer) const;
    /// Without the filer's scale id: where another object embeds one.
    void readTextDwgFields(PvDbDwgFiler& filer);
    void writeTextDwgFields(PvDbDwgFiler& filer) const;

private:
    bool hasColumns() const { return m_columnType != kNoColumns; }
    /// Fixed heights are kept, and filed, for dynamic columns without auto height.
    bool filesColumnHeightsToDwg() const { return !m_autoHeight && m_columnType == kDynamicColumns; }
    /// The ratio of the scale; nullopt without a scale. Throws for an id that is no scale.
    std::optional<double> scaleRatio() const;

    PvGePoint3d m_location;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    std::int32_t m_attachment = 1;
    double m_width = 0.0;
    double m_definedHeight = 0.0;
    double m_actualWidth = 0.0;
    double m_actualHeight = 0.0;
    TextBlock m_block;
    bool m_placedByAttribute = false;

    std::int32_t m_columnType = kNoColumns;
    bool m_autoHeight = false;
    std::int16_t m_columnCount = 0;
    bool m_flowReversed = false;
    double m_gutter = 0.0;
    double m_columnWidth = 0.0;
    PvArray<double> m_columnHeights;
};

using PvDbMTextObjectContextDataPtr = PvSmartPtr<PvDbMTextObjectContextData>;
