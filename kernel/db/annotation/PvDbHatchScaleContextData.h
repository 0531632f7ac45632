/// What an annotative hatch keeps for one annotation scale, and for one view at a scale: the pattern's lines sized
/// for that scale, its loops there, and the strokes last cut from that pattern.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/entities/hatch/PvDbHatchLoop.h"
#include "kernel/db/entities/hatch/PvHatchCache.h"
#include "kernel/geometry/polygons/PvHatchPatternLine.h"

struct PvGeMatrix2d;

class PvDbHatchScaleContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbHatchScaleContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbHatchScaleContextData() = default;

    const PvArray<PvHatchPatternLine>& pattern() const { return checked(m_pattern); }
    void setPattern(PvArray<PvHatchPatternLine> pattern);
    /// The hatch's pattern scale at this annotation scale: the reciprocal of the scale's ratio.
    double scaleFactor() const { return checked(m_scaleFactor); }
    const PvGeVector3d& direction() const { return checked(m_direction); }
    std::span<const PvDbHatchLoop> loops() const { return checked(m_loops); }

    // The strokes are a cache of what the pattern gives inside the loops, which the hatch keeps here while the data
    // is in use; they are not filed, and check no access.
    bool strokesValid() const { return m_strokesValid; }
    void invalidateStrokes(bool invalid) const { m_strokesValid = !invalid; }
    void getStrokes(PvArray<PvGePoint2d>& starts, PvArray<PvGePoint2d>& ends) const;
    const PvSharedHatchStrokes& strokes() const { return m_strokes; }
    /// Makes the strokes valid. The two arrays may differ in length; a stroke is one that both have.
    void setStrokes(PvArray<PvGePoint2d> starts, PvArray<PvGePoint2d> ends) const;
    void setStrokes(PvHatchStrokes strokes) const;
    std::size_t strokeCount() const { return m_strokes ? m_strokes->starts.size() : 0; }
    /// Throws InvalidIndex for a stroke that either array lacks.
    void strokeAt(std::size_t index, PvGePoint2d& start, PvGePoint2d& end) const;

    /// Moves strokes, pattern and edge loops within the hatch's plane. Polyline loops stay, and so do the direction
    /// and the scale factor.
    void transformBy(const PvGeMatrix2d& matrix);

    /// From data of this very class, or from a hatch: its pattern, sized by this data's scale.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    void readDxfLoopGeometry(PvDbDxfFiler& filer);

    PvArray<PvHatchPatternLine> m_pattern;
    double m_scaleFactor = 1.0;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    PvArray<PvDbHatchLoop> m_loops;
    mutable PvSharedHatchStrokes m_strokes;
    mutable bool m_strokesValid = false;
};

/// The data of one view of an annotative hatch, which names the view's object and direction.
class PvDbHatchViewContextData final : public PvDbHatchScaleContextData
{
    PV_DECLARE_CLASS(PvDbHatchViewContextData, PvDbHatchScaleContextData);

public:
    PvDbHatchViewContextData() = default;

    PvDbObjectId viewId() const { return checked(m_viewId); }
    const PvGeVector3d& viewDirection() const { return checked(m_viewDirection); }
    double angle() const { return checked(m_angle); }
    bool flag() const { return checked(m_flag); }

    /// From data of this very class only.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvStringView contextCollectionName() const override { return kAnnotationScaleViewsCollection; }

private:
    PvDbObjectId m_viewId;
    PvGeVector3d m_viewDirection;
    double m_angle = 0.0;
    bool m_flag = false;
};
