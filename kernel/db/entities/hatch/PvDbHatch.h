/// The hatch: an area bounded by loops in a plane, filled with a pattern of lines, a solid colour or a gradient.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/hatch/PvDbHatchLoop.h"
#include "kernel/db/entities/hatch/PvHatchCache.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/polygons/PvHatchPatternLine.h"

#include <limits>
#include <optional>

struct PvGeTriangulation;
struct PvGeMatrix2d;
struct PvGeMatrix3d;
class PvDbBlockReference;
class PvDbHatchScaleContextData;
class PvHatchRoundTripWriter;
class PvGiCommonDraw;
class PvGiGeometry;

/// Loops, seed points and pattern lines are in the hatch's plane: the plane of its normal, raised by its elevation.
/// The pattern lines are those of the pattern as placed, scaled and turned.
///
/// Its members lie in several files of this folder:
/// - PvDbHatch.cpp: loops, plane, style, solid fill, gradient settings and associativity; DWG and DXF filing;
///   transforms;
/// - PvDbHatchPattern.cpp: the pattern, its angle, scale and spacing, and its lines from the pattern manager;
/// - PvDbHatchBoundary.cpp: loops built from the boundary objects that they follow;
/// - PvDbHatchDraw.cpp: drawing, and the fill, strokes and outlines that it evaluates and caches;
/// - PvDbHatchGeometry.cpp: area, explode, and subentities by marker;
/// - PvDbHatchConversion.cpp and PvDbHatchRoundTrip.cpp: composing for load, and what round-trip data restores;
/// - PvDbHatchAudit.cpp: the audit and the check of associativity.
class PvDbHatch : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbHatch, PvDbEntity);
    /// An MPolygon keeps its data in a hatch of its own, and files it in its own layout.
    friend class PvDbMPolygon;

    /// A hatch can be annotative, with pattern lines per annotation scale.
    PvDbHatch() { createContextDataManager(); }

    using HatchStyle = PvHatchStyle;
    enum class HatchPatternType : std::int32_t { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };

    std::size_t numLoops() const { return checked(m_loops).size(); }
    /// Throws InvalidIndex beyond the loops.
    const PvDbHatchLoop& loopAt(std::size_t index) const { return checked(m_loops)[index]; }
    PvFlags<PvHatchLoopType> loopTypeAt(std::size_t index) const { return loopAt(index).type; }
    /// The loop's own edges; NotApplicable for a polyline loop. InvalidIndex beyond the loops.
    void getLoopAt(std::size_t index, std::span<const PvDbHatchEdge>& edges) const;
    /// The polyline's vertices and bulges; NotApplicable for a loop of edges. InvalidIndex beyond the loops.
    void getLoopAt(std::size_t index, std::span<const PvGePoint2d>& vertices, std::span<const double>& bulges) const;
    /// A closed polyline loop, without a last vertex that repeats the first. NotApplicable for a type without
    /// kPolyline; InvalidIndex for no vertices.
    void appendLoop(PvFlags<PvHatchLoopType> type, std::span<const PvGePoint2d> vertices,
                    std::span<const double> bulges = {});
    /// As appendLoop, before loop `index`; InvalidIndex also for an index beyond numLoops().
    void insertLoopAt(std::size_t index, PvFlags<PvHatchLoopType> type, std::span<const PvGePoint2d> vertices,
                      std::span<const double> bulges = {});
    /// NotApplicable for a type with kPolyline.
    void appendLoop(PvFlags<PvHatchLoopType> type, PvArray<PvDbHatchEdge> edges);
    /// A loop of the curves of the entities that bound it, which an associative hatch follows. InvalidInput for a
    /// type with kPolyline, or entities without curves.
    void appendLoop(PvFlags<PvHatchLoopType> type, std::span<const PvDbObjectId> sources);
    void removeLoopAt(std::size_t index);

    const PvGeVector3d& normal() const { return checked(m_normal); }
    void setNormal(const PvGeVector3d& normal);
    double elevation() const { return checked(m_elevation); }
    void setElevation(double elevation);

    HatchStyle hatchStyle() const { return checked(m_style); }
    void setHatchStyle(HatchStyle style);
    HatchPatternType patternType() const { return checked(m_patternType); }
    const PvString& patternName() const { return checked(m_patternName); }
    double patternAngle() const { return checked(m_angle); }
    double patternScale() const { return checked(m_scale); }
    bool patternDouble() const { return checked(m_patternDouble); }
    /// These build the pattern's lines again, as setPattern does. NotApplicable for a solid fill; a double hatch is
    /// user-defined only (InvalidInput).
    void setPatternAngle(double angle);
    void setPatternScale(double scale);
    /// The spacing of a user-defined pattern, which is its scale; InvalidInput for a solid fill.
    void setPatternSpace(double spacing);
    void setPatternDouble(bool crossed);
    /// Line `index` of the pattern as placed, built from the pattern's definition when the hatch has no lines yet.
    /// NotApplicable for a solid fill; InvalidIndex beyond the lines; NoDatabase outside a database for a pattern
    /// that is not user-defined.
    PvHatchPatternLine getPatternDefinitionAt(std::size_t index) const;
    /// Replaces the pattern: its lines as they are to be drawn.
    void setPattern(HatchPatternType type, PvStringView name, std::span<const PvHatchPatternLine> lines);
    /// Replaces the pattern by the one of that name, its lines built at once from its definition, or from the
    /// spacing and angle of a user-defined one. Throws NoDatabase outside a database.
    void setPattern(HatchPatternType type, PvStringView name);
    /// Where the pattern is placed, from the hatch's extended data; (0, 0) without.
    PvGePoint2d patternOrigin() const;
    /// The colour under the strokes of a pattern, from the hatch's extended data; of method None without.
    PvCmColor backgroundColor() const;
    std::span<const PvHatchPatternLine> patternLines() const { return checked(m_patternLines); }

    bool isSolidFill() const { return checked(m_solidFill); }
    /// A solid fill has no pattern lines.
    void setSolidFill(bool solid);
    bool associative() const { return checked(m_associative); }
    void setAssociative(bool associative);
    std::span<const PvGePoint2d> seedPoints() const { return checked(m_seedPoints); }

    bool isGradient() const { return checked(m_gradient); }
    bool isHatch() const { return !isGradient(); }
    const PvString& gradientName() const { return checked(m_gradientName); }
    double gradientAngle() const { return checked(m_angle); }
    double gradientShift() const { return checked(m_gradientShift); }
    double gradientTint() const { return checked(m_gradientTint); }
    bool isSingleColorGradient() const { return checked(m_singleColorGradient); }
    std::span<const PvCmColor> gradientColors() const { return checked(m_gradientColors); }
    /// Where each colour lies, from 0 to 1.
    std::span<const double> gradientValues() const { return checked(m_gradientValues); }
    enum class HatchObjectType : std::int32_t { kHatchObject = 0, kGradientObject = 1 };
    /// A gradient is a predefined solid fill.
    void setHatchObjectType(HatchObjectType type);
    /// These take a gradient only (NotApplicable otherwise).
    void setGradientName(PvStringView name);
    void setGradientAngle(double angle);
    /// Two colours, at 0 and at 1 (else InvalidInput); more are NotImplementedYet.
    void setGradientColors(std::span<const PvCmColor> colors, std::span<const double> values);

    /// Fills this new hatch from the extended data of the block reference that an old file kept in its place. False,
    /// and nothing changed, when they are no hatch's or do not read.
    bool composeFromRoundTripXData(const PvSmartPtr<PvResBuf>& chain, const PvDbBlockReference& reference);

    PvDbPlanarity getPlane(PvGePlane& plane) const override;
    PvGeMatrix3d getEcs() const override { return PvGeMatrix3d::planeToWorld(normal()); }
    /// Of the area that the loops enclose, in the plane's units squared; a host's PvDbHatchPE may measure it instead.
    std::optional<double> getArea() const;
    /// The strokes of the pattern inside the loops, with the pattern of the current annotation scale where that has
    /// its own: none for a solid fill, or for a pattern too dense to stroke. Stroke i is the part (Edge, i + 1).
    std::size_t strokeCount() const;
    /// Strokes the pattern anew, as a draw without a view would, into at most `limit` strokes. Ok, or why the
    /// pattern could not be stroked: HatchIsTooDense and ExtendedError for one of more strokes.
    PvResult generateStrokes(std::size_t limit) const;
    /// The most strokes that a hatch of the drawing may have: its host's limit, or 100,000 outside a drawing.
    static std::size_t strokeLimit(const PvDbDatabase* drawing);
    static constexpr std::size_t kAllStrokes = std::numeric_limits<std::size_t>::max();
    /// The pattern origin and the background colour are in the extended data.
    void setXData(const PvSmartPtr<PvResBuf>& chain) override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    /// A boundary object has changed: the evaluation watcher of the hatch's class, when it has one, hears of it.
    void modifiedGraphics(const PvDbObject& changed) override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// An annotative hatch draws in each viewport, with the pattern of the viewport's annotation scale.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    /// CannotTransformByNonUniformScalingMatrix for a matrix that does not keep shapes.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// Takes any matrix: the copy's circular arcs become elliptic ones where the matrix stretches them.
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// The parts are the strokes, as edges; a solid fill has none, and answers InvalidInput.
    PvResult doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                        const PvGeMatrix3d& viewTransform,
                                        PvArray<PvDbFullSubentPath>& paths) const override;
    PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const override;
    /// A line along the stroke, in the world.
    PvDbEntityPtr doSubentPtr(const PvDbFullSubentPath& path) const override;
    void doAudit(PvDbAuditInfo& info) override;
    void doClose() override;
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Before 2004 a gradient is kept in a round-trip record, and the hatch takes its first colour; files up to 2000
    /// get true colours as the nearest index.
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// Before R14, a reference to a block of the hatch's picture, which keeps the hatch's data for the round trip.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// How finely to cut curves for the draw; nothing for a hatch without loops.
    std::optional<double> deviationForDraw(PvGiCommonDraw& draw) const;
    void drawOutlines(PvGiCommonDraw& draw, PvGiGeometry& geometry) const;
    /// Tells the view the box of the loops, which the strokes of a pattern may not reach; false where it tells none,
    /// under a clip boundary, which leaves what is drawn to be measured.
    bool measureLoops(PvGiWorldDraw& draw) const;
    /// With the pattern of the data's annotation scale, when there is data.
    void drawHatch(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbHatchScaleContextData* data) const;
    /// The point of the plane about which the loops are cut, stroked and filled, and their strokes and fill kept: the
    /// middle of the loops, for a hatch so far from the plane's origin that its own coordinates would lose digits of
    /// its shape; else the origin.
    PvGePoint2d drawnOrigin() const;
    /// The coordinates of the strokes and the fill, about `origin`, to the world's, unless they are the same.
    std::optional<PvGeMatrix3d> drawnPlaneToWorld(const PvGePoint2d& origin = PvGePoint2d::kOrigin) const;
    /// What places the strokes and the fill, about `origin`, in the world, the outer first: their product
    /// (drawnPlaneToWorld); far out in a plane turned from the world's, the plane's turn and then the placement of
    /// `origin` in the plane, whose product the conveyor takes with the rounding of its far placement, which a world
    /// point would lose: 1.2e15 out, as much as an eighth of a unit.
    struct DrawnPlacement {
        std::optional<PvGeMatrix3d> outer, inner;
    };
    DrawnPlacement drawnPlacement(const PvGePoint2d& origin) const;
    /// Whether the clip boundaries under which the hatch is drawn leave nothing of it to see.
    bool isClippedOut(PvGiCommonDraw& draw) const;
    /// What a fill shell is drawn as.
    enum class ShellUse { kFill, kShade, kBackground };
    /// As the context's hatch polygon mode asks, the boundary may be drawn in place of the fill or before it; the
    /// boundary's curves are cut at the deviation.
    void drawShell(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvHatchShell& shell, ShellUse use,
                   double deviation, const std::optional<PvGeExtents2d>& window) const;
    /// False, and nothing drawn, where the loops cannot be drawn as one boundary.
    bool drawBoundary(PvGiGeometry& geometry, double deviation, const std::optional<PvGeExtents2d>& window) const;
    /// Whether the strokes drawn carry the markers that name them as the hatch's parts: those of their numbers among
    /// the whole pattern's strokes, or none where they were made without knowing those.
    enum class StrokeMarkers { kNumbered, kNone };
    void drawStrokes(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvHatchStrokes& strokes,
                     StrokeMarkers markers) const;
    /// The rings that the loops make when their curves are cut that finely, without what a solid fill leaves out: those
    /// far larger than the window, in the plane about the drawn origin, that finely only where they may reach it, which
    /// `followsWindow` learns where given.
    PvArray<PvGeRing> ringsAt(double deviation, const std::optional<PvGeExtents2d>& window = std::nullopt,
                              bool* followsWindow = nullptr) const;
    /// Which loops make rings: all; those that close, less duplicates and the text boxes in blank islands; or those
    /// that a solid fill takes, which are also not bridges to a closed curve.
    enum class LoopsTaken { kAll, kClosed, kFilled };
    PvArray<PvGeRing> ringsAt(double deviation, LoopsTaken taken, const std::optional<PvGeExtents2d>& window,
                              bool* followsWindow = nullptr) const;
    /// Where the draw's view shows the hatch's plane, about `origin`: the box of the view's picture taken back into the
    /// plane. None where the loops are small enough for their own sampling to keep within `deviation`, where the view
    /// has no single window, where it sees the plane edge on, or where a perspective sees a corner of its picture
    /// beyond the plane's horizon.
    std::optional<PvGeExtents2d> shownWindowInPlane(PvGiCommonDraw& draw, const PvGePoint2d& origin,
                                                    double deviation) const;
    /// Where the draw's view shows the hatch's plane, about `origin`, whatever the hatch's size: none where the view
    /// has no single window, sees the plane edge on, or in perspective sees a corner of its picture beyond the horizon.
    /// What is drawn does not yet depend on it: the caller tells the draw once it does.
    std::optional<PvGeExtents2d> viewedWindowInPlane(PvGiCommonDraw& draw, const PvGePoint2d& origin) const;
    /// What joins the rings and drops the strokes shorter than itself: the default tolerance, in proportion finer in a
    /// hatch less than a unit across, which a block may scale up.
    PvGeTolerance ringTolerance() const;
    /// How a draw sees the pattern: at no view's fineness, as the extents and a draw without a view do; in a view
    /// that draws fills as ink; or in one that removes hidden lines, which draws a fill as a face that hides.
    enum class Sight { kNone, kFlat, kHidingLines };
    /// Makes strokes and fill again at the cache's deviation, with the pattern of the data's annotation scale when
    /// there is data, whose strokes it then keeps. A pattern of more than `limit` strokes is filled instead, and the
    /// host hears of it; in a view that draws fills as ink (`Sight::kFlat`), so is one whose lines and gaps lie closer
    /// than the deviation, which would cover the area as a fill does, and one that removes hidden lines strokes as few
    /// of those lines as cover it so. Answers what stroking the pattern gave: Ok, or why there are no strokes.
    /// Where a draw's view shows the plane through `strokeWindow`, and the whole pattern has more strokes than that or
    /// the window shows little of the loops, only the strokes there are made, which then serve only a draw through
    /// that window; `wholeOverLimit` tells that the whole pattern is known to have too many at this deviation, which
    /// need not be stroked to find that out. `seenAs`, where given, is what a view's fineness made of the pattern, in
    /// place of what the sight would make of it.
    PvResult evaluate(const PvDbHatchScaleContextData* data, std::size_t limit, Sight sight = Sight::kNone,
                      const std::optional<PvGeExtents2d>& strokeWindow = std::nullopt, bool wholeOverLimit = false,
                      const std::optional<PvHatchFineness>& seenAs = std::nullopt) const;
    PvResult evaluateWithoutView(const PvDbHatchScaleContextData* data, std::size_t limit,
                                 const std::optional<PvHatchFineness>& seenAs = std::nullopt) const;
    /// Drops what the cache made for a coarser deviation than this, or for another sight of the pattern, then
    /// evaluates unless the strokes are valid.
    void evaluateFor(double deviation, const std::optional<PvGeExtents2d>& window,
                     const std::optional<PvGeExtents2d>& strokeWindow, const PvDbHatchScaleContextData* data,
                     Sight sight) const;
    std::shared_ptr<const PvHatchShell> makeFillShell(std::span<const PvGeRing> rings) const;
    /// The triangles in one colour.
    static std::shared_ptr<const PvHatchShell> makePlainShell(const PvGeTriangulation& triangles);
    /// HatchIsTooDense or ExtendedError, and no strokes, for a pattern with more than the drawing allows. Of family i,
    /// one line in `keptEvery[i]` is stroked, and those along the edges that run along them, where there is such a
    /// count. The strokes of a window are numbered as among the whole pattern's where so asked, which then walks the
    /// whole pattern and answers as making it would.
    enum class StrokeNumbers { kWhole, kNone };
    PvResult makeStrokes(std::span<const PvGeRing> rings, std::span<const PvHatchPatternLine> lines,
                         std::span<const std::size_t> keptEvery, const std::optional<PvGeExtents2d>& window,
                         std::size_t limit, PvHatchStrokes& strokes,
                         StrokeNumbers numbers = StrokeNumbers::kNone) const;
    /// The strokes of the current annotation scale's pattern, evaluated first when the hatch changed since; the
    /// caller's to hold while a draw on another thread makes the cache's next. Null where there are none.
    PvSharedHatchStrokes evaluatedStrokes() const;
    /// The data of the current annotation scale, unless the hatch's own values apply.
    PvSmartPtr<PvDbHatchScaleContextData> currentScaleData() const;
    /// Opens the hatch for a change of what it covers or how it fills it: what the cache made goes.
    void checkWriteAccessForShape();
    /// Moves loops, seeds, pattern and the data of the annotation scales by a matrix of space; a matrix that does not
    /// keep shapes turns the circular arcs into elliptic ones.
    void transformFields(const PvGeMatrix3d& matrix);
    bool isSubentStroke(const PvDbSubentId& part) const;
    /// The stored lines, or else those of the pattern's definition as the hatch places them.
    PvArray<PvHatchPatternLine> patternLinesForDraw() const;
    /// The lines of the pattern's definition, placed at the origin, scaled and turned into the hatch's plane; none
    /// for a scale of about 0. Throws NoDatabase outside a database for a pattern that is not user-defined.
    PvArray<PvHatchPatternLine> buildPatternLines() const;
    /// The same, or nothing in a database whose pattern file cannot be read now: the lines are then built again when
    /// the hatch is drawn, which tells the host why they cannot be.
    std::optional<PvArray<PvHatchPatternLine>> patternLinesIfReadable() const;
    void rebuildPatternLines();
    template <class Value>
    void setPatternValue(Value PvDbHatch::*field, Value value);
    /// Chains the edges of every loop that must close: InvalidInput, and the loops as they were, when one does not.
    void closeLoops();
    void auditAssociativity(PvDbAuditInfo& info);
    void followSources(std::span<const PvDbObjectId> sources) const;
    /// Makes the object of `id` a reactor of every source of the loops.
    void followSourcesAs(PvDbObjectId id) const;
    static void addAsReactorOf(std::span<const PvDbObjectId> sources, PvDbObjectId id);
    void detachFromSources();
    /// What a file before R14 keeps of the hatch in its reference's extended data.
    PvSmartPtr<PvResBuf> roundTripXData() const;
    void writeBoundsGroup(PvHatchRoundTripWriter& out) const;
    void writeHatchData(PvHatchRoundTripWriter& out) const;
    void restoreRoundTripGradient();
    void saveRoundTripGradient();
    void flagDuplicateLoops();
    void readDxfGroup(PvDbDxfFiler& filer, int code);
    void readDwgGradient(PvDbDwgFiler& filer);
    void writeDwgGradient(PvDbDwgFiler& filer) const;
    void writeDxfGradient(PvDbDxfFiler& filer) const;
    /// Files make a gradient a predefined solid fill; one that is not is mended and reported.
    void checkGradientFlags(const PvDbFiler& filer);
    bool hasDerivedLoop() const;
    /// The plane's coordinates to the world's.
    PvGeMatrix3d planeToWorld() const;

    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    double m_elevation = 0.0;
    PvString m_patternName;
    PvArray<PvDbHatchLoop> m_loops;
    /// The pattern's angle, or the gradient's for a gradient.
    double m_angle = 0.0;
    /// The pattern's scale, or the spacing of a user-defined one.
    double m_scale = 1.0;
    bool m_associative = true;
    bool m_solidFill = false;
    bool m_gradient = false;
    bool m_patternDouble = false;
    double m_pixelSize = 0.0;
    PvArray<PvGePoint2d> m_seedPoints;
    HatchStyle m_style = HatchStyle::kNormal;
    HatchPatternType m_patternType = HatchPatternType::kUserDefined;
    bool m_singleColorGradient = true;
    double m_gradientShift = 0.0;
    double m_gradientTint = 0.0;
    PvString m_gradientName;
    PvArray<PvCmColor> m_gradientColors;
    PvArray<double> m_gradientValues;
    PvArray<PvHatchPatternLine> m_patternLines;
    mutable PvHatchCache m_cache;
};

/// Pattern lines as hatches file them, which the data of their annotation scales share. DXF reading starts after
/// group 78.
void pvDbReadDwgPatternLines(PvDbDwgFiler& filer, PvArray<PvHatchPatternLine>& lines);
void pvDbWriteDwgPatternLines(PvDbDwgFiler& filer, std::span<const PvHatchPatternLine> lines);
void pvDbReadDxfPatternLines(PvDbDxfFiler& filer, PvArray<PvHatchPatternLine>& lines);
void pvDbWriteDxfPatternLines(PvDbDxfFiler& filer, std::span<const PvHatchPatternLine> lines);
/// Moves a pattern line by a matrix of its plane: its base point with the translation, its offset without, its angle
/// with its direction, and its dashes by how much the matrix stretches that direction.
void pvTransformHatchPatternLine(PvHatchPatternLine& line, const PvGeMatrix2d& matrix);
