/// The placement of an annotative single-line text, attribute or attribute definition at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbMTextObjectContextData.h"
#include "kernel/geometry/PvGePoint2d.h"

class PvDbText;

/// The points are in the text's own plane, as the text keeps its own.
class PvDbTextObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbTextObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbTextObjectContextData() = default;

    const PvGePoint2d& position() const { return checked(m_position); }
    const PvGePoint2d& alignmentPoint() const { return checked(m_alignment); }
    /// The text's horizontal mode, as files number it.
    std::int16_t horizontalMode() const { return checked(m_horizontalMode); }
    double rotation() const { return checked(m_rotation); }
    void setPosition(const PvGePoint2d& position);
    void setAlignmentPoint(const PvGePoint2d& point);
    void setHorizontalMode(std::int16_t mode);
    void setRotation(double rotation);

    /// From data of this class, or from a text: its placement. Anything else: nothing.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void copyFromText(const PvDbText& text);
    /// Reads a group of this class; false for another.
    bool readTextGroup(PvDbDxfFiler& filer, int code);
    void writeTextGroups(PvDbDxfFiler& filer) const;

private:
    std::int16_t m_horizontalMode = 0;
    double m_rotation = 0.0;
    PvGePoint2d m_alignment;
    PvGePoint2d m_position;
};

/// An attribute's data: that of its single line and, when it holds a multiline text, that text's own, embedded.
/// The embedded data is no database object: it lives and goes with this one.
class PvDbMTextAttributeObjectContextData : public PvDbTextObjectContextData
{
    PV_DECLARE_CLASS(PvDbMTextAttributeObjectContextData, PvDbTextObjectContextData);

public:
    PvDbMTextAttributeObjectContextData() = default;

    const PvDbMTextObjectContextDataPtr& mtextContextData() const { return m_mtext; }
    void setMTextContextData(PvDbMTextObjectContextDataPtr data);

    /// From data of this class, or from an attribute or attribute definition: its single line and, for a
    /// multi-line one, its multiline text.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    /// New embedded data, tied to this one's scale.
    PvDbMTextObjectContextDataPtr makeEmbedded() const;

    PvDbMTextObjectContextDataPtr m_mtext;
};
