/// Turns what an entity draws into entities.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"

class PvGiTextStyle;

/// A raw text, whose characters stand as they are, "%%" among them, as a single-line text's string that shows the same
/// characters wherever it is joined to codes or other such texts: each percent sign that may begin a code, in a run of
/// them or at either end, becomes "%%%", which a single-line text reads as one.
PvString pvDbSingleLineOfRawText(PvStringView text);

/// Each primitive becomes the plainest entity that looks the same, with the traits that it was drawn in. Fills become
/// solids, meshes and shells faces, and texts single-line texts, with their underline and overline as "%%U" and "%%O"
/// codes. Clip boundaries and images are ignored. A class that wants other entities overrides the primitive, and
/// hands what it makes to `addEntity`.
class PvGiDrawObjectForExplode : public PvGiNullDraw
{
public:
    /// Appends nothing unless the answer is Ok; CanNotExplodeEntity when nothing was drawn.
    PvResult explode(const PvDbEntity& entity, PvDbEntityPtrArray& pieces, DwgVersion version = DwgVersion::Current);

    PvGiRegenType regenType() const override { return PvGiRegenType::Explode; }

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker) override;
    void polygon(std::span<const PvGePoint3d> points) override;
    void pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount) override;
    void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) override;
    void xline(const PvGePoint3d& first, const PvGePoint3d& second) override;
    void ray(const PvGePoint3d& base, const PvGePoint3d& through) override;
    void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) override;
    void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) override;
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type) override;
    void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                     PvGiArcType type) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d>, PvGiArcType type) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;
    void mesh(const PvGiMesh& mesh) override;
    void shell(const PvGiShell& shell) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void draw(const PvGiDrawable& drawable) override;

    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override { m_transforms.pop_back(); }
    PvGeMatrix3d getModelToWorldTransform() const override;
    PvGeMatrix3d getWorldToModelTransform() const override { return getModelToWorldTransform().inverse(); }

protected:
    /// Takes a new entity in model coordinates, and gives it the current traits.
    void addEntity(const PvDbEntityPtr& entity);
    /// Takes a copy of an entity in model coordinates, with the properties that it has.
    void addCopyOf(const PvDbEntity& entity);
    /// Covers the rings, an outline and its holes, with solids or else with faces. Rings that cross too often to be
    /// cut give none, and the host hears so once for each entity exploded.
    void addFacets(std::span<const PvArray<PvGePoint3d>> rings, bool asSolids);
    /// The style of the text made for one drawn in `drawn`: a style of the drawing with its fonts that sets a text down
    /// or across as `drawn` does, made where there is none.
    virtual PvDbObjectId styleFor(const PvGiTextStyle& drawn);
    PvDbDatabase* database() const { return m_database; }

private:
    void closeArc(const PvGePoint3d& start, const PvGePoint3d& center, const PvGePoint3d& end, PvGiArcType type);

    PvDbDatabase* m_database = nullptr;
    PvDbObjectId m_entityId;
    bool m_hasWarnedOfTangle = false;
    PvDbEntityPtrArray m_pieces;
    PvArray<PvGeMatrix3d> m_transforms;
    PvResult m_result = PvResult::Ok;
};

/// For entities that draw a block: the block's entities are taken as they are, not as what they draw.
class PvGiDrawObjectForExplodeBlockRefGeometry : public PvGiDrawObjectForExplode
{
public:
    void draw(const PvGiDrawable& drawable) override;
};

/// Appends a transformed copy; an entity that cannot take the matrix is taken apart until its pieces can.
PvResult pvDbAppendTransformed(const PvDbEntity& entity, const PvGeMatrix3d& matrix, PvDbEntityPtrArray& result);

/// What a file of that version gets for an entity that it cannot hold: its one piece, or a reference to a new
/// anonymous block of its pieces. Neither when it draws nothing.
PvDbObject::Replacement pvDbDecomposeByExplode(const PvDbEntity& entity, DwgVersion version);
/// The same, with the sink of the entity's own explode.
PvDbObject::Replacement pvDbDecomposeByExplode(const PvDbEntity& entity, DwgVersion version,
                                               PvGiDrawObjectForExplode& sink);
