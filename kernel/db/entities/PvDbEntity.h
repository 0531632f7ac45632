/// The base of every database object that has a place in the picture.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/PvDbEntityProperties.h"
#include "kernel/db/entities/PvDbSubentPath.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvString.h"

class PvCmColor;
class PvDbContextDataManager;
class PvDbObjectContextData;
class PvDbBlockTableRecord;
class PvDbEntity;
class PvDbFiler;
class PvGePlane;
class PvGiSubEntityTraits;
struct PvGiMapper;

using PvDbEntityPtr = PvSmartPtr<PvDbEntity>;
using PvDbEntityPtrArray = PvArray<PvDbEntityPtr>;

enum class PvDbPlanarity { NonPlanar, Planar, Linear };

/// What owners need to know of an entity's class.
enum class PvDbEntityRole {
    Ordinary,
    AttributeDefinition,
    Viewport,
    // A block lists none of the rest.
    Attribute,
    Vertex, ///< Face records too.
    Marker, ///< The begin or end of a block, or the end of a sequence.
};

/// A class gives its filing functions, `doWorldDraw` and `doTransformBy`. Extents and exploded geometry follow from
/// what it draws, unless it knows a better way. Setters with `doSubents` reach the vertices of a polyline too.
///
/// Its members lie in several files of this folder:
/// - PvDbEntity.cpp: transforms, explode, subentities and markers, graphics buffer, links, ownership and audit;
/// - PvDbEntityProperties.cpp: colour, layer, linetype, plot style, material, visual style and the other common
///   properties, their defaults and copies;
/// - PvDbEntityDxf.cpp and PvDbEntityDwg.cpp: the common fields of DXF and DWG files;
/// - PvDbEntityConversion.cpp: composing for load and decomposing for save, with what extended data keeps;
/// - PvDbEntityContextData.cpp: annotative scales and their context data;
/// - PvDbEntityExtents.cpp: the extents measured by drawing;
/// - explode/PvGiDrawObjectForExplode.cpp: the geometry that explode collects from drawing.
class PvDbEntity : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbEntity, PvDbObject);

    /// The neighbours of an entity in the chain that files up to R2000 keep in place of a list.
    struct Links {
        PvDbObjectId previous;
        PvDbObjectId next;
    };

    ~PvDbEntity() override;

    virtual PvDbEntityRole role() const { return PvDbEntityRole::Ordinary; }

    /// The data that the entity keeps per annotation scale, if its class can be annotative and it has any; else null.
    PvDbContextDataManager* contextDataManager() const { return m_contextData.get(); }
    /// The manager, made if the class can be annotative and the entity has none yet; null for other classes.
    PvDbContextDataManager* ensureContextDataManager();
    /// Keeps data per annotation scale and is marked annotative: such an entity draws in each viewport at the
    /// viewport's scale.
    bool isAnnotative() const;
    /// The data of the current annotation scale, else the default data; null without either.
    PvSmartPtr<PvDbObjectContextData> currentContextData() const;
    PvGiDrawable* drawable() override { return this; }
    /// The block that the entity lies in, through the polyline or block reference that owns it.
    PvDbObjectId blockId() const;

    // Properties

    /// With the names of its colour book, if it has any.
    PvCmColor color() const;
    PvCmEntityColor entityColor() const { return checked(m_properties).color; }
    std::int16_t colorIndex() const { return entityColor().colorIndex(); }
    /// The object of the colour dictionary that the colour comes from, if any.
    PvDbObjectId colorId() const;
    PvCmTransparency transparency() const { return checked(m_properties).transparency; }
    PvDbObjectId layerId() const;
    PvString layer() const;
    PvDbObjectId linetypeId() const;
    PvString linetype() const;
    double linetypeScale() const { return checked(m_properties).linetypeScale; }
    PvLineWeight lineWeight() const { return checked(m_properties).lineWeight; }
    PvDbVisibility visibility() const { return checked(m_properties).visibility; }
    PvGiPlotStyleNameType plotStyleNameType() const { return checked(m_properties).plotStyleType; }
    PvDbObjectId plotStyleNameId() const;
    PvString plotStyleName() const;
    PvDbObjectId materialId() const;
    const PvGiMapper* materialMapper() const;
    PvDbObjectId visualStyleId(PvDbVisualStyleKind kind = PvDbVisualStyleKind::Full) const;
    std::uint8_t shadowFlags() const { return checked(m_properties).shadowFlags; }
    /// Only planar entities have one; the others ignore the setter.
    virtual double thickness() const { return 0.0; }
    virtual void setThickness(double) {}

    /// An entity that has no database takes that of the first id that it is given.
    virtual PvResult setColor(const PvCmColor& color, bool doSubents = true);
    virtual PvResult setColorIndex(int index, bool doSubents = true);
    virtual PvResult setColorId(PvDbObjectId id, bool doSubents = true);
    virtual PvResult setTransparency(PvCmTransparency transparency, bool doSubents = true);
    virtual PvResult setLayer(PvDbObjectId id, bool doSubents = true, bool allowHiddenLayer = false);
    virtual PvResult setLinetype(PvDbObjectId id, bool doSubents = true);
    virtual PvResult setLinetypeScale(double scale, bool doSubents = true);
    virtual PvResult setLineWeight(PvLineWeight weight, bool doSubents = true);
    virtual PvResult setVisibility(PvDbVisibility visibility, bool doSubents = true);
    virtual PvResult setPlotStyleName(PvGiPlotStyleNameType type, PvDbObjectId id = {}, bool doSubents = true);
    virtual PvResult setMaterial(PvDbObjectId id, bool doSubents = true);
    virtual PvResult setMaterialMapper(const PvGiMapper* mapper, bool doSubents = true);
    PvResult setVisualStyle(PvDbObjectId id, PvDbVisualStyleKind kind = PvDbVisualStyleKind::Full,
                            bool doSubents = true);
    void setShadowFlags(std::uint8_t flags);
    /// By name: NoDatabase, or KeyNotFound when the drawing has no such thing.
    PvResult setLayer(PvStringView name, bool doSubents = true, bool allowHiddenLayer = false);
    PvResult setLinetype(PvStringView name, bool doSubents = true);
    PvResult setPlotStyleName(PvStringView name, bool doSubents = true);

    void copyPropertiesFrom(const PvDbEntity& source, bool doSubents = true);
    /// Takes the current properties of the database, or of its own when given none.
    void applyDatabaseDefaults(PvDbDatabase* database = nullptr, bool doSubents = false);
    /// For loaders: a change through this is neither checked nor recorded.
    PvDbEntityProperties& storedProperties() { return m_properties; }
    const PvDbEntityProperties& storedProperties() const { return m_properties; }

    // Geometry

    /// Nothing for an entity that draws nothing, has no end, or reaches beyond the coordinate limit.
    std::optional<PvGeExtents3d> getGeomExtents() const final;
    /// Fills `plane` unless the answer is NonPlanar.
    virtual PvDbPlanarity getPlane(PvGePlane& /*plane*/) const { return PvDbPlanarity::NonPlanar; }
    /// From the entity's own coordinates to the world: the identity for entities that hold world coordinates.
    virtual PvGeMatrix3d getEcs() const;
    /// An entity that cannot hold the result stays as it is, and answers CannotTransformByNonOrthoMatrix or the like.
    PvResult transformBy(const PvGeMatrix3d& matrix);
    /// The copy may be of another class, as the ellipse of a stretched circle is.
    PvResult getTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const;
    /// Appends the simpler entities that this one is made of. They are not resident.
    PvResult explode(PvDbEntityPtrArray& pieces) const;
    /// Appends entities for the primitives that this one draws.
    virtual PvResult explodeGeometry(PvDbEntityPtrArray& pieces) const;
    virtual PvResult explodeToBlock(PvDbBlockTableRecord& block, PvDbObjectIdArray* ids = nullptr) const;
    /// Draws what a file of that version can hold.
    virtual bool worldDrawForVersion(PvGiWorldDraw& draw, DwgVersion) const { return worldDraw(draw); }

    // Parts, for an entity that numbers them: NotApplicable for one that does not

    /// Appends the paths of the parts of that type that the graphics marker stands for.
    PvResult getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                      const PvGeMatrix3d& viewTransform, PvArray<PvDbFullSubentPath>& paths) const;
    /// Appends the graphics markers that the part is drawn with.
    PvResult getGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const;
    /// A new entity that is the part, not resident; null for a part that the entity does not have.
    PvDbEntityPtr subentPtr(const PvDbFullSubentPath& path) const;
    /// Removes the parts.
    PvResult deleteSubentPaths(std::span<const PvDbFullSubentPath> paths);
    /// Highlights the entity in the views of its drawing, or stops doing so: the whole entity, or the part that the
    /// path names, and through the block references that the path leads through, the first of which lies in a space.
    void highlight(bool on, const PvDbFullSubentPath& path = {});

    // Object snaps

    /// Appends the points of the snap mode near the pick point, numbered as point references number their snaps. A
    /// PvDbGripPointsPE attached to the class answers in the entity's place; NotApplicable for a class that has none.
    PvResult getOsnapPoints(std::int32_t snapMode, PvGiMarker marker, const PvGePoint3d& pickPoint,
                            const PvGePoint3d& lastPoint, const PvGeMatrix3d& worldToEye,
                            PvArray<PvGePoint3d>& points) const;
    /// Whether objects snap to what the entity shows of another document, such as an underlay's content.
    bool isContentSnappable() const;

    // What files keep beside the fields

    /// The recorded graphics that a proxy would draw.
    std::span<const std::uint8_t> graphicsBuffer() const;
    void setGraphicsBuffer(PvBinaryData bytes);
    /// Removes the links, and answers them if there were any.
    std::optional<Links> takeLinks();
    /// Two null ids remove them.
    void setLinks(const Links& links);
    /// Whether the record that was read says that the entity lies in paper space (DXF group 67).
    bool isFiledInPaperSpace() const { return m_isFiledInPaperSpace; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;
    /// For the `default:` of a class's group loop, since exporters put the layer, colour and thickness anywhere.
    /// False, having read nothing, for a group that is not common to entities.
    bool readCommonDxfGroup(PvDbDxfFiler& filer, int code);

    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;

protected:
    PvDbEntity();

    /// Sets the common traits, thickness included.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// Measures what the entity draws.
    virtual std::optional<PvGeExtents3d> doGetGeomExtents() const;
    /// An override checks write access; the extended data is transformed for it when it answers Ok.
    virtual PvResult doTransformBy(const PvGeMatrix3d&) { return PvResult::NotApplicable; }
    /// Whether the extended data moves with the entity under a matrix that `doTransformBy` accepted: not where the
    /// entity answers Ok but stays as it is.
    virtual bool movesExtendedDataBy(const PvGeMatrix3d&) const { return true; }
    /// Transforms a clone.
    virtual PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const;
    virtual PvResult doExplode(PvDbEntityPtrArray& /*pieces*/) const { return PvResult::NotApplicable; }
    /// These are called open for read.
    virtual PvResult doGetSubentPathsAtGsMarker(PvDbSubentType /*type*/, PvGiMarker /*marker*/,
                                                const PvGePoint3d& /*pickPoint*/, const PvGeMatrix3d& /*viewTransform*/,
                                                PvArray<PvDbFullSubentPath>& /*paths*/) const
    {
        return PvResult::NotApplicable;
    }
    virtual PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& /*path*/,
                                                PvArray<PvGiMarker>& /*markers*/) const
    {
        return PvResult::NotApplicable;
    }
    virtual PvDbEntityPtr doSubentPtr(const PvDbFullSubentPath& /*path*/) const { return nullptr; }
    /// Through the node cache that the drawing's views share; views that draw without one show no highlighting.
    virtual void doHighlight(bool on, const PvDbFullSubentPath& path);
    /// Called open for read.
    virtual PvResult doGetOsnapPoints(std::int32_t /*snapMode*/, PvGiMarker /*marker*/,
                                      const PvGePoint3d& /*pickPoint*/, const PvGePoint3d& /*lastPoint*/,
                                      const PvGeMatrix3d& /*worldToEye*/, PvArray<PvGePoint3d>& /*points*/) const
    {
        return PvResult::NotApplicable;
    }
    virtual bool doIsContentSnappable() const { return false; }
    /// Called open for write.
    virtual PvResult doDeleteSubentPaths(std::span<const PvDbFullSubentPath> /*paths*/)
    {
        return PvResult::NotApplicable;
    }
    /// For classes with defaults of their own, such as a text style.
    virtual void doApplyDatabaseDefaults(PvDbDatabase&) {}

    void setModified() override;
    bool canDiscardOnErase() const override { return m_linkForm == LinkForm::None; }
    void doHandOverTo(PvDbObject& successor) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;
    /// For classes that can be annotative: an empty manager in place of the one there was.
    void createContextDataManager();
    /// Classes that can be annotative, but whose objects seldom are, make their manager only when one is needed:
    /// when an object is read with an extension dictionary, copied with data, or given a scale.
    virtual bool makesContextDataOnDemand() const { return false; }
    void updateContextData() override;

private:
    friend class PvDbEntityDwgRecord;
    friend class PvDbGeometryOverrule;
    friend class PvDbTransformOverrule;

    /// What most entities never have.
    struct Rarities;
    /// Most links lead to the handles just before and after the entity's, and need no storage.
    enum class LinkForm : std::uint8_t { None, Adjacent, Stored };

    const Rarities& rarities() const;
    Rarities& ensureRarities();
    template <class Value>
    void setRarity(Value Rarities::*member, const Value& value);
    std::optional<Links> links() const;
    template <class Change>
    PvResult passOn(bool doSubents, const Change& change);
    PvResult transformWithXData(const PvGeMatrix3d& matrix);
    void adoptDatabaseOf(PvDbObjectId id);
    void storeLinetype(PvDbObjectId id);
    void storeMaterial(PvDbObjectId id);
    void storeColor(const PvCmColor& color);
    void resetProperties();
    void readDxfColorName(PvDbDxfFiler& filer);
    void readDxfLayer(PvDbDxfFiler& filer);
    void readDxfLinetype(PvDbDxfFiler& filer);
    void writeDxfSpaceLayerAndLinetype(PvDbDxfFiler& filer) const;
    void restoreFromXData();
    void takeColorOfColorObject();

    PvDbEntityProperties m_properties;
    std::unique_ptr<Rarities> m_rarities;
    std::unique_ptr<PvDbContextDataManager> m_contextData;
    LinkForm m_linkForm = LinkForm::None;
    bool m_isFiledInPaperSpace = false;
};

/// A layer that is added has default settings. Null when there is no layer table.
PvDbObjectId pvDbFindOrAddLayer(const PvDbDatabase& database, const PvString& name);
/// False, with a report, for a colour index out of range; the colour becomes ByLayer if `info` asks for repairs.
bool pvDbAuditEntityColor(PvCmColor& color, PvDbAuditInfo& info);
