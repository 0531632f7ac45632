/// The modeler geometry over a model in memory: it reads and writes ACIS data and draws the model's edges.
#pragma once

#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/modeler/render/PvBrepRenderer.h"

#include <atomic>
#include <memory>
#include <optional>

namespace ACIS {
class ColoredEntity;
class File;
} // namespace ACIS

class PvBrEntity;

class PvModelerGeometryImpl final : public PvModelerGeometry
{
    PV_DECLARE_CLASS(PvModelerGeometryImpl, PvModelerGeometry);

    PvModelerGeometryImpl();
    ~PvModelerGeometryImpl() override;

    /// 5 "Invalid input" for data that cannot be read, which keeps the model held before.
    PvResult in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm) override;
    /// 144 "General modeling failure" when the model cannot be written in the form and version.
    PvResult out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm) override;
    /// Draws the representation of the mode: shaded faces, isolines, edges or loop edges. Shaded meshes are kept
    /// until the model changes. False when some face could not be drawn.
    bool worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines) override;
    /// From the shaded meshes, which it makes when there are none.
    bool drawSilhouettes(PvGiViewportDraw& draw) override;
    /// Moves the model's bodies: what it writes and draws from then on is placed so.
    void transformBy(const PvGeMatrix3d& matrix) override;
    PvResult getPlane(PvGePlane& plane) override;
    bool isNull() const override { return !m_model; }
    void createBox(double x, double y, double z) override;
    void createFrustum(double height, double baseX, double baseY, double topX) override;
    void createSphere(double radius) override;
    void createTorus(double majorRadius, double minorRadius) override;
    void createWedge(double x, double y, double z) override;
    void clearColorAttributes() override;
    void clearMaterialAttributes() override;
    void clearMaterialMapperAttributes() override;
    bool hasTrueColorAttributes() override;
    PvResult setColor(const PvCmEntityColor& color) override;
    PvResult setSubentColor(PvDbSubentType type, int index, const PvCmEntityColor& color) override;
    PvResult getSubentColor(PvDbSubentType type, int index, PvCmEntityColor& color) override;
    PvResult setSubentMaterial(PvDbSubentType type, int index, std::uint64_t handle) override;
    PvResult getSubentMaterial(PvDbSubentType type, int index, std::uint64_t& handle) override;
    PvResult setMaterial(std::uint64_t handle) override;
    PvResult setMaterialMapper(const PvGeMatrix3d& matrix, std::uint8_t projection, std::uint8_t tiling,
                               std::uint8_t autoTransform) override;
    PvResult setFacesDoubleSided(bool doubleSided) override;
    bool explode(PvDbEntityPtrArray& pieces) override;
    PvResult getPerimeter(double& length) override;
    PvResult getGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) override;
    PvResult getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvArray<PvDbObjectId>& ids,
                                      PvArray<PvDbFullSubentPath>& paths) override;
    PvResult convertSubentToEntity(const PvDbSubentId& id, PvDbEntityPtr& entity) override;
    bool getEdgeCurves(PvArray<std::shared_ptr<PvGeCurve3d>>& curves) override;
    PvResult getNurbSurface(PvGeNurbSurface& surface) override;
    bool hasFaces() override;
    /// From the meshes of the model's faces, which the plane cuts facet by facet: the outlines and the area are
    /// those of the meshes, within their deviation of the faces. The cut yields no tangency lines. 144 "General
    /// modeling failure" when the model cannot be meshed.
    PvResult sectionGeometry(const PvDbSection& section, const PvDbEntity& entity,
                             PvDbSectionGeometryLists& lists) override;
    /// Binds a model, face, edge or vertex access object to the part of this model that the path names, below the
    /// path's ids. 4 "Not applicable" for another kind of access object, 21 "Null object Id" for a path without ids,
    /// 5 "Invalid input" when its entity does not open or the part is not there, 28 "Invalid index" for a part of
    /// number 0, 189 "Wrong subentity type" for a kind that the access object is not. Throws NotThatKindOfClass when
    /// the path leads to an object that is not an entity.
    PvResult bindBrEntity(PvBrEntity& entity, const PvDbFullSubentPath& path) const;
    PvResult setSubentMaterialMapper(PvDbSubentType type, int index, const PvGeMatrix3d& matrix,
                                     std::uint8_t projection, std::uint8_t tiling, std::uint8_t autoTransform) override;
    PvResult getSubentMaterialMapper(PvDbSubentType type, int index, PvGeMatrix3d& matrix, std::uint8_t& projection,
                                     std::uint8_t& tiling, std::uint8_t& autoTransform) override;

    /// Holds a model that another operation made, in place of the one held.
    void hold(std::unique_ptr<ACIS::File> model);

    /// How many models all modeler geometries have read, for the tests that check that loading reads none.
    static std::uint64_t parseCount() { return s_parseCount.load(std::memory_order_relaxed); }

private:
    /// Holds the model that `build` makes in a new one, or none when it makes no records or fails.
    template <class Build>
    void createSolid(Build build);
    /// The face or edge of that 1-based number; null for another kind, or without one.
    ACIS::ColoredEntity* coloredSubentity(PvDbSubentType type, int index) const;
    /// Runs an edit of the model held; false when there is none or it fails on damaged data.
    template <class Edit>
    bool editModel(Edit edit);
    /// The placement of the model's first body; nothing when it has none or it is the identity.
    std::optional<PvGeMatrix3d> placement() const;

    std::unique_ptr<ACIS::File> m_model;
    PvBrepRenderer m_renderer;
    static inline std::atomic<std::uint64_t> s_parseCount = 0;
};
