/// The entity that shows a block, placed, scaled and turned, with attributes of its own: INSERT.
#pragma once

#include "kernel/db/entities/PvEntitySeqEndContainer.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <algorithm>

class PvDbSpatialFilter;
class PvGeExtents2d;
class PvGeExtents3d;
class PvGiCommonDraw;
class PvGiGeometry;
class PvGiViewportDraw;

/// Where a block's base point goes, and how the block is scaled and then turned in the plane of the normal.
struct PvDbBlockPlacement {
    /// In world coordinates.
    PvGePoint3d position;
    PvGeScale3d scale;
    double rotation = 0.0;
    PvGeVector3d normal = PvGeVector3d::kZAxis;

    PvGeMatrix3d matrix() const;
};

/// The placement whose matrix this is; a mirroring becomes a negative X scale. Nothing when the axes are not
/// perpendicular, or one has no length.
std::optional<PvDbBlockPlacement> pvDecomposeBlockTransform(const PvGeMatrix3d& matrix);

class PvDbBlockReference : public PvDbSequenceOwner<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbBlockReference, PvDbEntity);

    PvDbBlockReference();

    PvDbObjectId blockTableRecord() const { return checked(m_blockId); }
    const PvDbBlockPlacement& placement() const { return checked(m_placement); }
    const PvGePoint3d& position() const { return placement().position; }
    /// In the coordinates of the normal's plane: as a file gave them, while the position and the normal are as it
    /// left them, so that they are written back as they were.
    PvGePoint3d positionInOcs() const;
    /// The position that a file gave in the plane's coordinates, while it stands, where the world position cannot
    /// hold it exactly: the reference draws there.
    std::optional<PvGePoint3d> filedPositionInPlane() const;
    const PvGeScale3d& scaleFactors() const { return placement().scale; }
    double rotation() const { return placement().rotation; }
    const PvGeVector3d& normal() const { return placement().normal; }
    /// From the block's own coordinates, its base point counted, to those of the reference's owner.
    PvGeMatrix3d blockTransform() const;
    bool isAnnotative() const;

    void setBlockTableRecord(PvDbObjectId id);
    void setPosition(const PvGePoint3d& position);
    /// Throws InvalidInput for a factor of zero, and for unequal ones where the block allows only uniform scaling.
    void setScaleFactors(const PvGeScale3d& scale);
    void setRotation(double rotation);
    void setNormal(const PvGeVector3d& normal);
    /// For loaders, which have the position in the plane of the normal. Mends a bad normal or a factor of zero.
    void setPlacementFromFile(const PvDbBlockPlacement& inOcs, const PvDbFiler& filer);

    PvDbObjectId appendAttribute(PvDbEntity* attribute);
    PvDbObjectIterator attributeIterator() const { return ownedEntities().newIterator(); }
    /// Whether the DXF record that was read announces attributes (group 66).
    bool attributesFollow() const { return m_attributesFollow; }

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// Its data per annotation scale, where it has any, is kept for the protocol that attaches scales.
    bool makesContextDataOnDemand() const override { return true; }
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;

    /// The copies of the block that are shown, row by row. Steps and offsets are in the block's own coordinates.
    struct Grid {
        /// A few bytes of a file could ask for billions of cells: more than this are neither drawn nor exploded.
        static constexpr std::size_t kMaxCells = 1'000'000;

        std::size_t columns = 1;
        std::size_t rows = 1;
        double columnStep = 0.0;
        double rowStep = 0.0;
        /// The offset of its first cell, where it is the part of a larger grid that a view shows.
        PvGeVector3d origin;

        std::size_t cellCount() const { return columns * rows; }
        /// From the first cell.
        PvGeVector3d stepsTo(std::size_t cell) const
        {
            return {static_cast<double>(cell % columns) * columnStep, static_cast<double>(cell / columns) * rowStep, 0};
        }
        PvGeVector3d offsetOf(std::size_t cell) const { return origin + stepsTo(cell); }
        /// The cells at its corners, which reach as far as all of them.
        Grid corners() const
        {
            return {.columns = std::min<std::size_t>(columns, 2),
                    .rows = std::min<std::size_t>(rows, 2),
                    .columnStep = columnStep * static_cast<double>(columns - 1),
                    .rowStep = rowStep * static_cast<double>(rows - 1)};
        }
        /// Where `toWorld` places copies closer together than a view of that deviation can tell apart, fewer of them,
        /// spread over the same rows and columns, as close as lights the pixels that they all would: eight along each
        /// pixel of a single row; in a view whose pixels run along the axes of the eye that `toEye` places the grid
        /// in, as far apart as keeps the cell that they span within a pixel along each axis, one in each pixel where
        /// the rows and columns run along those of the pixels; elsewhere about two in each pixel.
        Grid thinnedFor(double deviation, const PvGeMatrix3d& toWorld,
                        const std::optional<PvGeMatrix3d>& toEye = std::nullopt) const;
        /// The finest deviation that the draw's view asks for at any of the cells that `toWorld` places; 0 where the
        /// grid reaches through the plane of a perspective's eye, next to which no deviation is fine enough.
        double finestDeviation(PvGiCommonDraw& draw, const PvGeMatrix3d& toWorld) const;
        /// The rows and columns of cells that may reach into `view`, a box in the plane of the eye: `toEye` places
        /// the block, whose contents lie in `block`, in the eye's coordinates. A grid seen edge on is kept whole.
        Grid cutTo(const PvGeExtents2d& view, const PvGeMatrix3d& toEye, const PvGeExtents3d& block) const;
    };

    virtual Grid grid() const { return {}; }

    /// For MINSERT, whose groups lie among those of the reference.
    virtual PvStringView dxfSubclassName() const { return u"AcDbBlockReference"; }
    virtual void readDxfGroup(PvDbDxfFiler& filer, int code) { readCommonDxfGroup(filer, code); }
    virtual void writeDxfGroups(PvDbDxfFiler& filer) const;

private:
    bool becomesHatch();
    PvGeMatrix3d blockTransform(const PvDbBlockTableRecord& block) const;
    /// The grid that the draw's view shows, thinned where its cells lie closer together than it can show, or its
    /// corners alone for the extents; OutOfRange when that is still more than the most cells.
    Grid shownGrid(PvGiCommonDraw& draw, const PvGeMatrix3d& transform) const;
    /// The cells of the thinned grid that reach into the viewport; OutOfRange when they are more than the most cells
    /// or a few for each of its pixels, or when the viewport or the block's extents cannot tell where they lie, as
    /// those of an endless line cannot.
    Grid viewportGrid(PvGiViewportDraw& draw, const PvGeMatrix3d& transform, const PvDbBlockTableRecord& block) const;
    /// The cells that may reach into the boundary of the clip, which lies in the space of the first cell, so that a
    /// grid of millions of cells draws as fast as the few that its clip keeps: those of an inverted clip, which keeps
    /// what lies outside, are all of them, and none where they are more than the most cells, which are then drawn as
    /// the view shows them, clipped; so are those of a block whose extents do not hold all that it draws, as an
    /// endless line. OutOfRange when they are more than the most cells.
    std::optional<Grid> clippedGrid(const PvDbSpatialFilter& filter, const PvDbBlockTableRecord& block) const;
    /// The clip that the reference draws by: none where its boundary is not finite, which the draw is warned of.
    PvSmartPtr<PvDbSpatialFilter> drawnClip(PvGiCommonDraw& draw) const;
    /// `filedInPlane` is the reference's own `filedPositionInPlane`, where the block is drawn at its own placement.
    void drawCells(PvGiCommonDraw& draw, const PvDbBlockTableRecord& block, const Grid& cells,
                   const PvGeMatrix3d& transform, const std::optional<PvGePoint3d>& filedInPlane,
                   const PvDbSpatialFilter* filter) const;
    /// Whether the block may be drawn inside this reference: it is not being drawn further out already, and the
    /// nesting leaves room for it. Where not, the block reports the cut.
    bool mayDrawBlock(PvGiGeometry& geometry, const PvDbBlockTableRecord& block) const;
    /// Whether the draw shows the reference as an annotation scale places it: a reference of an annotative block
    /// that keeps data per scale, drawn for a view.
    bool drawsPerScale(const PvGiCommonDraw& draw, const PvDbBlockTableRecord& block) const;
    /// The placement at the scale that the draw shows: its data's, or the reference's own where that is the
    /// default or holds no placement that can be drawn; nullopt where the reference is not shown at that scale.
    std::optional<PvDbBlockPlacement> placementForScale(const PvGiCommonDraw& draw) const;
    /// The whole grid; OutOfRange when it has more than the most cells.
    Grid checkedGrid() const;
    void drawAttributes(PvGiCommonDraw& draw, const Grid& cells, const PvGeMatrix3d& transform) const;
    void storeBlock(PvDbObjectId id);
    void readDxfBlockName(PvDbDxfFiler& filer);

    PvDbObjectId m_blockId;
    PvDbBlockPlacement m_placement;
    /// The position as a file gave it in the plane's coordinates, where the world position cannot hold it exactly: far
    /// out in a plane turned from the world's, the world position holds only the digits that its distance leaves,
    /// 1.2e15 out an eighth of a unit. It stands only while the plane's turn still takes it to the world position.
    std::optional<PvGePoint3d> m_filedPositionInPlane;
    bool m_attributesFollow = false;
};

using PvDbBlockReferencePtr = PvSmartPtr<PvDbBlockReference>;
