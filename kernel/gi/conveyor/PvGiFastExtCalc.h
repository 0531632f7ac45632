/// Measures drawables straight from their primitives, without a conveyor.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <vector>

/// What is drawn under a transform is boxed first and transformed then, so a turned block gets a loose box. Clip
/// boundaries, widths, xlines and rays do not count. The boxes of all that is drawn accumulate.
class PvGiFastExtCalc : public PvGiNullDraw
{
public:
    /// Invalid when nothing was drawn.
    const PvGeExtents3d& getExtents() const { return m_root; }
    /// Starts anew, as if nothing had been drawn.
    void resetExtents();
    /// Whether invisible drawables count: the first one drawn, and those after it. By default all do.
    void setMeasuresInvisible(bool first, bool later);

    PvGiRegenType regenType() const override { return PvGiRegenType::Extents; }
    bool regenAbort() const override { return m_extentsReported; }

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                  PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygon(std::span<const PvGePoint3d> points) override;
    void pline(const PvGiPolyline& polyline, std::size_t firstSegment = 0, std::size_t segmentCount = 0) override;
    void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) override;
    void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) override;
    void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) override;
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweepAngle,
                     PvGiArcType type = PvGiArcType::Simple) override;
    void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                     PvGiArcType type = PvGiArcType::Simple) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                  PvGiArcType type = PvGiArcType::Simple) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;
    void mesh(const PvGiMesh& mesh) override;
    void shell(const PvGiShell& shell) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, double height,
              double widthFactor, double obliquingAngle, PvStringView characters) override;
    /// Throws EntityReferencesItself for drawables that nest without end.
    void draw(const PvGiDrawable& drawable) override;
    /// The rest of the drawable is skipped.
    void setExtents(const PvGeExtents3d& extents) override;

    void pushModelTransform(const PvGeMatrix3d& transform) override;
    /// Throws InvalidIndex when nothing is pushed.
    void popModelTransform() override;
    PvGeMatrix3d getModelToWorldTransform() const override;
    PvGeMatrix3d getWorldToModelTransform() const override;

protected:
    /// The box of what has been drawn since the last transform was pushed, in the coordinates it was drawn in.
    PvGeExtents3d& currentExtents() { return m_levels.empty() ? m_root : m_levels.back().box; }

private:
    struct Level {
        PvGeMatrix3d toWorld;
        mutable std::optional<PvGeMatrix3d> toModel;
        PvGeExtents3d box;
    };

    void add(const PvGeExtents3d& box);
    void addWithThickness(PvGeExtents3d box, PvGeVector3d normal);
    template <class Arc>
    void addArc(const Arc& arc, PvGiArcType type);

    PvGeExtents3d m_root;
    std::vector<Level> m_levels;
    PvArray<PvGePoint3d> m_samples;
    bool m_extentsReported = false;
    bool m_measuresFirstInvisible = true;
    bool m_measuresLaterInvisible = true;
    bool m_hasDrawn = false;
};
