/// The entities whose shape is an ACIS model: 3D solids, bodies and regions. They keep the model's bytes as the file
/// has them until the model is first needed, and file them back unchanged.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/solids/PvDbAcisData.h"
#include "kernel/db/entities/solids/PvDbAcisWires.h"
#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeVector2d.h"

#include <functional>
#include <optional>

/// What the three share: the model, the curves captured from it, and the change GUID that newer files carry.
class PvDbModelerEntity : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbModelerEntity, PvDbEntity);

public:
    /// An object id and two numbers that files from R2007 on keep beside the model; nothing here reads them.
    struct IdTriple {
        std::int32_t first = 0;
        std::int32_t second = 0;
        PvDbObjectId id;
    };

    /// Null when the entity is empty. Otherwise the model, which is a placeholder over the filed bytes until
    /// something needs more than those.
    PvModelerGeometry* modelerGeometry() const;
    /// The model that an operation handed to the modeler takes: the entity's own or, for an empty entity, an empty
    /// model made for the call, which answers as this system's modeler does. The entity stays empty.
    PvModelerGeometryPtr modelerGeometryOnDemand() const;
    /// Replaces the model and drops what was captured from the old one.
    void setModelerGeometry(PvModelerGeometryPtr modeler);
    /// Raised by every change of the model.
    std::int32_t modificationCount() const { return m_modificationCount; }

    /// The model written in the form and version of the word, through the modeler.
    PvResult acisOut(PvStreamBuf& stream, std::uint32_t typeVersion) const;
    /// Takes SAT or SAB data from the stream's position, kept as bytes until the model is needed.
    PvResult acisIn(PvStreamBuf& stream, std::uint32_t* typeVersion = nullptr);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbModelerEntity() = default;

    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// What a live section cuts: the entity's own traits, sectionable.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// The outlines of the curved faces, which a wireframe view adds where the drawing asks for them.
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// Into a region, surface or body for each face, or the curves and points of a single face's boundary, each
    /// with this entity's properties. 4 "Not applicable" when it is empty, 153 "Can not explode entity" when the
    /// model cannot be exploded.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// Faces, edges and vertices, by the markers the model draws them with. 4 "Not applicable" when it is empty.
    PvResult doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                        const PvGeMatrix3d& viewTransform,
                                        PvArray<PvDbFullSubentPath>& paths) const override;
    PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const override;
    /// A face as a region, surface or body, an edge as its curve, a vertex as a point, with this entity's properties.
    PvDbEntityPtr doSubentPtr(const PvDbFullSubentPath& path) const override;
    /// Before the 2013 format the change GUID travels in extended data, which a load takes back into the entity.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

    /// Drops the captured curves; a solid drops its history link as well.
    virtual void invalidateCache();
    /// The u and v isoline counts a standard display draws; none for the drawing's own number.
    virtual std::optional<std::array<int, 2>> isolineCounts() const { return std::nullopt; }
    /// Draws the model in the mode, warning once for a model that cannot be built.
    void drawModel(PvGiWorldDraw& draw, std::uint32_t mode) const;
    /// The same with the isolines of the faces in u and v given, or the drawing's own number without them.
    void drawModel(PvGiWorldDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines) const;
    /// The plane of a planar model; 144 "General modeling failure" without one.
    PvResult modelPlane(PvGePlane& plane) const;
    /// The sum of the lengths of the model's edges; 5 "Invalid input" without one.
    PvResult modelPerimeter(double& length) const;
    /// Whether an edit that answers Ok counts as a change of the model.
    enum class Change { Counted, Uncounted };
    /// Runs an edit of the model made on demand, open for write: drops the captured curves first, and counts a change
    /// when the edit answers Ok, as told.
    PvResult editModel(const std::function<PvResult(PvModelerGeometry&)>& edit, Change change = Change::Counted);
    /// Runs a question to the model made on demand, open for read.
    PvResult askModel(const std::function<PvResult(PvModelerGeometry&)>& question) const;

    /// Unites, intersects or subtracts the model of the other entity, both open for write, with this one's. An empty
    /// entity on either side needs no modeler: intersecting with an empty entity empties this one, and uniting an
    /// empty entity with another moves the other's model here; whenever this one is empty the other is emptied. With
    /// two models, each model's faces take their entity's colour, material and mapping first, which this entity then
    /// gives up (its colour is reset, its material becomes by layer); the other entity is emptied when the modeler
    /// succeeds. 5 "Invalid input" for another type, the entity itself as the other, or a model that refuses its
    /// entity's colour, material or mapping; else the modeler's answer.
    PvResult booleanOperWith(PvDbBoolOperType type, PvDbModelerEntity& other);
    /// Hands the boolean operation with the other model to this entity's model made on demand, as it is: drops the
    /// captured curves and counts a change when the modeler answers Ok. The modeler appends what it makes to `made`
    /// when there is one. 5 "Invalid input" for another type or no other model.
    PvResult modelerBooleanOper(PvDbBoolOperType type, PvModelerGeometryPtr other, PvDbEntityPtrArray* made);

private:
    /// Gives the model's faces the entity's colour, material and mapping, before a boolean operation joins them with
    /// another model's; false when the model refuses one.
    bool attachPropertiesToFaces() const;

    /// Reads the GUID that the extended data holds and removes it from there; clears it when there is none.
    void takeChangeGuidFromXData();
    /// The filers that only follow references: they see no model and no curves.
    static bool skipsModel(const PvDbFiler& filer);
    /// From R2013 on the file keeps the model in its data storage, under the entity's handle.
    static bool modelIsStored(const PvDbFiler& filer);
    void loadStoredAcisData();
    /// Puts the model, as SAB in its own version, into the data storage under the entity's handle, for the file
    /// to write there.
    void storeAcisData() const;
    void readWireSection(PvDbDwgFiler& filer);
    void writeWireSection(PvDbDwgFiler& filer, bool modelWritten) const;

    mutable PvModelerGeometryPtr m_modeler;
    /// A point that the wire section keeps; filed back as read.
    std::optional<PvGePoint3d> m_point;
    /// The number of isolines the wires were captured for; -1 when there are none.
    std::int32_t m_isolineCount = -1;
    PvArray<PvDbWire> m_wires;
    /// A transformation made since the wires were captured.
    PvGeMatrix3d m_wireTransform;
    PvArray<PvDbSilhouette> m_silhouettes;
    /// The "edges cached data" model that a wire section may end with.
    PvModelerGeometryPtr m_edgesCache;
    std::int32_t m_changeGuidTrailer = 0;
    bool m_changeGuidFlag = false;
    PvGUID m_changeGuid;
    PvArray<IdTriple> m_idTriples;
    /// Handed to the modeler's loads and saves as it is.
    bool m_saveFlag = true;
    std::int32_t m_modificationCount = 0;
    /// A model that cannot be built is reported once.
    mutable bool m_reportedBroken = false;
    /// Whether the file's data storage held no model under the entity's handle, where the file keeps it there.
    bool m_isModelNotStored = false;
};

class PvDb3dSolid : public PvDbModelerEntity
{
    PV_DECLARE_CLASS(PvDb3dSolid, PvDbModelerEntity);

public:
    /// The solid-history object, which this system keeps as a proxy.
    PvDbObjectId historyId() const { return m_historyId; }
    /// Unites, intersects or subtracts the other solid with this one, as `booleanOperWith` does; 5 "Invalid input"
    /// for no other solid.
    PvResult booleanOper(PvDbBoolOperType type, PvDb3dSolid* other);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    void invalidateCache() override;
    /// Files before the 2007 format have no place for the history link: it travels in the round-trip record, with
    /// the solid's handle, so that a load takes it back only for the solid that saved it.
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doComposeForLoad(const PvDbConversion& from) override;

private:
    PvDbObjectId m_historyId;
};

class PvDbBody : public PvDbModelerEntity
{
    PV_DECLARE_CLASS(PvDbBody, PvDbModelerEntity);
};

/// What a region's area properties give, in the plane system they are asked in.
struct PvDbRegionAreaProperties {
    double perimeter = 0.0;
    double area = 0.0;
    PvGePoint2d centroid;
    double momentsOfInertia[2] = {0.0, 0.0};
    double productOfInertia = 0.0;
    double principalMoments[2] = {0.0, 0.0};
    PvGeVector2d principalAxes[2];
    double radiiOfGyration[2] = {0.0, 0.0};
    PvGePoint2d extentsLow;
    PvGePoint2d extentsHigh;
};

/// A planar model; drawn in a standard display by the edges of its faces' loops.
class PvDbRegion : public PvDbModelerEntity
{
    PV_DECLARE_CLASS(PvDbRegion, PvDbModelerEntity);

public:
    /// Through the first vertex of its first loop, facing as its face does; non-planar, with a default plane, when
    /// its model has no plane.
    PvDbPlanarity getPlane(PvGePlane& plane) const override;
    /// The normal of its plane; the zero vector and the error when it has none.
    PvResult getNormal(PvGeVector3d& normal) const;
    /// The sum of the lengths of its edges. 5 "Invalid input" when it is empty.
    PvResult getPerimeter(double& length) const;
    /// Unites, intersects or subtracts the other region with this one, as `booleanOperWith` does; 5 "Invalid input"
    /// for no other region.
    PvResult booleanOper(PvDbBoolOperType type, PvDbRegion* other);
    /// Its area, centroid, moments and extents in the plane system given: 3 "Not implemented yet", the modeler
    /// works out no area properties.
    PvResult getAreaProperties(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis,
                               PvDbRegionAreaProperties& properties) const;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
};
