/// The conveyor stage that turns curves into the dashes, dots, shapes and texts of the current linetype.
#pragma once

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/conveyor/PvGiConveyorNode.h"
#include "kernel/gi/linetypes/PvGiDashPath.h"
#include "kernel/gi/linetypes/PvGiLinetypeApplier.h"
#include "kernel/gi/linetypes/PvGiLinetypeSymbols.h"
#include "kernel/gi/linetypes/PvGiScreenStretch.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <variant>

/// It needs a draw context, and takes itself out of the chain while it is disabled or the linetype is solid.
class PvGiLinetyper final : public PvGiConveyorNode, public PvGiGeometrySimplifier
{
public:
    /// A pattern shorter on the screen than `minPatternLength` is drawn solid, and so is a linetype that does not
    /// open: the stage passes its curves through where no line of any direction would show the pattern longer, and
    /// else draws solid each curve along which it shows shorter. Answers the linetype's attributes. With the cache on
    /// each linetype is opened once, until clearCache; with it off, each time.
    PvGiAttributes setLinetype(PvDbStub* id, double scale, double minPatternLength = 0);
    /// What setLinetype answers, and whether it was set: a linetype that only defers to another, ByBlock or ByLayer,
    /// is not set while the cache is on, since the one that it defers to is set next.
    struct Answer {
        PvGiAttributes attributes;
        bool isSet = true;
    };
    Answer setLinetypeUnlessDeferring(PvDbStub* id, double scale, double minPatternLength = 0)
    {
        if (id && id == m_lastDeferring.id)
            return {m_lastDeferring.attributes, false};
        return setOrFollow(id, scale, minPatternLength);
    }
    /// How the lengths of the stage's space show on the screen, for the next setLinetype: the stage's space is the
    /// screen's in a new stage.
    void setScreenStretch(const PvGiScreenStretch& stretch)
    {
        m_screenStretch = stretch;
        m_applied = {};
    }
    const PvGiScreenStretch& screenStretch() const { return m_screenStretch; }
    /// How the space in which drawables draw maps into the stage's, of which only the linear part counts: a dashed
    /// circle's pattern starts where the axes of its plane put them in the drawable's space, and turns as it turns
    /// there. The two are one in a new stage.
    void setDrawableSpace(const PvGeMatrix3d& toStage);
    void clearCache();
    /// Off in a new stage. Turning it on or off empties it.
    void enableCache() { setCacheEnabled(true); }
    void disableCache() { setCacheEnabled(false); }
    bool isCacheEnabled() const { return m_cacheEnabled; }

    void enable(bool on = true);
    bool isEnabled() const { return m_enabled; }
    bool isDashing() const { return m_enabled && m_applier; }
    /// Whether the linetype set last writes texts or shapes where it is dashed, at its scale here or at another.
    bool writesSymbols() const { return m_writesSymbols; }
    /// Whether the linetype set last has a pattern, dashed or too fine to see.
    bool hasPattern() const { return m_hasPattern; }
    /// The longest that the screen showed the pattern of a linetype with texts or shapes where the stage drew it
    /// solid as too fine to see, since the last forgetSymbolPatternsLeftSolid; 0 where it drew none so. In the units
    /// of the pattern lengths that setLinetype is given.
    double longestSymbolPatternLeftSolid() const { return m_longestSymbolPatternLeftSolid; }
    void forgetSymbolPatternsLeftSolid() { m_longestSymbolPatternLeftSolid = 0; }

    /// Whether circles and arcs are dashed into arcs, and not as the polylines that approximate them.
    void setAnalyticCircles(bool on) { m_analyticCircles = on; }
    bool analyticCircles() const { return m_analyticCircles; }
    /// Whether ellipses and splines are dashed into pieces of themselves, and not as the polylines that approximate
    /// them.
    void setAnalyticCurves(bool on) { m_analyticCurves = on; }
    bool analyticCurves() const { return m_analyticCurves; }
    /// Where sources are to draw: the stage itself while it dashes, else its destination.
    PvGiConveyorGeometry& activeGeometry() { return inputGeometry(); }
    /// The geometry that draws the picture, whose window of its view the stage's sampling of curves takes as it stands
    /// for each curve, also where that geometry records for later views: a dashed arc far larger than the picture, and
    /// one drawn solid as it needs too many patterns, keeps to the arc where it shows. None in a new stage, and null
    /// forgets it.
    void followPictureOf(const PvGiGeometrySimplifier* picture) { m_picture = picture; }
    /// How the stage's space maps into that of the picture; none, as in a new stage, where they are one. Where the map
    /// takes the stage's plane onto the picture's and no depth moves a point across it, as that of a block seen in plan
    /// does, the window is the box about what of that plane the picture shows; elsewhere, as in a view from aside or
    /// in perspective, it is the picture's own, which the map takes each curve into.
    void setPictureSpace(const std::optional<PvGeMatrix3d>& toPicture);
    std::optional<PvGiSamplingWindow> samplingWindow() const override;

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker baseMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                      PvGiArcType type = PvGiArcType::Simple, const PvGeVector3d* extrusion = nullptr) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    /// A glyph keeps its font's triangles for its fill; only its edges are dashed here.
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override;

    // What cannot carry a linetype.
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& way) override { destGeometry().xlineProc(base, way); }
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& way) override { destGeometry().rayProc(base, way); }
    void textProc(const PvGiText& text) override { destGeometry().textProc(text); }
    void shapeProc(const PvGiShape& shape) override { destGeometry().shapeProc(shape); }
    void rasterImageProc(const PvGiPlacedImage& image) override { destGeometry().rasterImageProc(image); }
    void metafileProc(const PvGiPlacedMetafile& metafile) override { destGeometry().metafileProc(metafile); }
    void setExtentsProc(const PvGeExtents3d& box, bool transform) override
    {
        destGeometry().setExtentsProc(box, transform);
    }
    void boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags) override
    {
        destGeometry().boundaryInfoProc(block, flags);
    }
    void ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> kinds) override
    {
        destGeometry().ttfPolyDrawProc(outline, kinds);
    }

private:
    using Fit = PvGiLinetypeApplier::Fit;
    class Dasher;

    struct Linetype {
        PvGiAttributes attributes = PvGiAttribute::LinetypeContinuous;
        double scaleRatio = 1; ///< What the linetype makes of the scale that it is asked for.
        std::optional<PvGiLinetypeApplier> applier;
    };

    PvGiConveyorGeometry& inputGeometry() override;
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    PvGeCircArc3d ringOf(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) const override;

    Linetype openLinetype(PvDbStub* id) const;
    /// Opens the linetype the first time that it is asked for.
    const Linetype& cachedLinetype(PvDbStub* id);
    Answer setOrFollow(PvDbStub* id, double scale, double minPatternLength);
    /// Sets the linetype at that scale, and answers its attributes.
    PvGiAttributes apply(const Linetype& linetype, bool wasDashing, double scale, double minPatternLength);
    void setCacheEnabled(bool on);
    void dashPoints(std::span<const PvGePoint3d> points, Fit fit, const PvGeVector3d* normal,
                    const PvGeVector3d* extrusion);
    /// `normal` is the drawable's, which faces the symbols: a clockwise arc turns about the opposite one.
    void dashArc(const PvGeCircArc3d& arc, const PvGeVector3d& normal, const PvGeVector3d* extrusion);
    /// Along the curve's samples, in pieces of the curve itself.
    void dashCurve(const PvGeCurve3d& curve, const PvGeVector3d* normal, const PvGeVector3d* extrusion);
    void drawCurvePiece(double fromParam, double toParam, const PvGeVector3d* extrusion);
    bool dashesEdgesOf(const PvGiEdgeAttributes* edges) const;
    /// How long the screen shows the pattern along the path, where it shows too fine there to be seen; nothing where
    /// it can be seen.
    std::optional<double> tooFineAlong(const PvGiDashPath& path) const;
    /// The current linetype is drawn solid where the screen shows its pattern `shown` long.
    void noteLeftSolid(double shown)
    {
        if (m_writesSymbols)
            m_longestSymbolPatternLeftSolid = std::max(m_longestSymbolPatternLeftSolid, shown);
    }
    template <class Draw>
    void fillInSecondaryColor(Draw draw);
    /// Calls `passOn` for the faces of a shell, and dashes its edges here where they carry a linetype.
    template <class PassOn>
    void drawShell(const PvGiShell& shell, PassOn passOn);
    template <class Sample>
    void sampleCurveOfLength(double length, Sample sample);

    bool m_enabled = true;
    bool m_analyticCircles = false;
    bool m_analyticCurves = false;
    bool m_cacheEnabled = false;
    std::unordered_map<PvDbStub*, Linetype> m_linetypes;
    /// The two linetypes of the cache asked for last: an entity asks for ByLayer, then for its layer's.
    struct Recent {
        PvDbStub* id = nullptr;
        const Linetype* linetype = nullptr;
    };
    std::array<Recent, 2> m_recent{};
    std::size_t m_olderRecent = 0;
    /// The linetype of the cache that deferred last, and what it answered.
    struct Deferring {
        PvDbStub* id = nullptr;
        PvGiAttributes attributes;
    };
    Deferring m_lastDeferring;
    /// The linetype of the cache and the scale that apply last set, until the cache or the screen stretch changes:
    /// setting them again changes nothing.
    struct Applied {
        const Linetype* linetype = nullptr;
        double scale = 0;
    };
    Applied m_applied;
    std::optional<Linetype> m_uncached;             ///< The current linetype while the cache is off.
    const PvGiLinetypeApplier* m_applier = nullptr; ///< Null while the linetype is solid.
    double m_scale = 1;
    bool m_writesSymbols = false;
    bool m_hasPattern = false;
    PvGiScreenStretch m_screenStretch;
    /// From the drawable's space into the stage's, and back; linear parts alone.
    PvGeMatrix3d m_fromDrawableSpace;
    PvGeMatrix3d m_intoDrawableSpace;
    /// Of the current linetype, as the screen shows it.
    double m_finestPattern = 0;
    double m_longestSymbolPatternLeftSolid = 0;

    /// These hold for the polyline that the simplifier is making of a curve. Its chords are shorter than the curve: the
    /// pattern is laid along the curve's own length, so that as many patterns fit as on the curve, and each lies where
    /// it would on the curve.
    Fit m_polylineFit = Fit::Centered;
    const PvGeVector3d* m_polylineNormal = nullptr;
    std::optional<double> m_polylineCurveLength;
    /// Of a circle that the simplifier samples: its ring turns about this, whichever way it winds the face of a fill.
    const PvGeVector3d* m_ringTurn = nullptr;
    /// While an arc is dashed: it turns counter-clockwise about its normal, which a mirror turns over with it.
    bool m_normalOrientsPath = false;

    PvGiDashPath m_path;
    /// The curve that the path samples, while it is dashed as a curve.
    std::variant<std::monostate, PvGeEllipArc3d, PvGeNurbCurve3d> m_curve;
    PvArray<PvGePoint3d> m_curvePoints;
    PvArray<double> m_curveParams;
    PvGiLinetypeSymbols m_symbols;
    const PvGiGeometrySimplifier* m_picture = nullptr;
    /// From the stage's space into the picture's, and back, where they differ; see setPictureSpace.
    std::optional<PvGeMatrix3d> m_toPicture;
    std::optional<PvGeMatrix3d> m_fromPicture;
    bool m_picturesPlaneIsOurs = true;
};
