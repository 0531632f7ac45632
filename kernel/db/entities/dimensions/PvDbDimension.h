/// Dimensions: measurements whose lines, arrows and text a drawing keeps in an anonymous block of their own.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/variables/PvDbVar.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/runtime/PvWarningHold.h"
#include "kernel/runtime/text/PvAnsiString.h"

#include <span>
#include <vector>

class PvDbBlockTableRecord;
class PvDbDimStyleTableRecord;
class PvDbDimensionObjectContextData;
class PvDbDimensionRecomputePE;
class PvDbMText;
class PvGiGeometry;

/// Points are in the world's coordinates, but for the text position and the point of the block's placement, which
/// lie in the plane of the normal. What the dimension shows is its block, which the program that wrote it drew.
class PvDbDimension : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbDimension, PvDbEntity);

    /// The kind's number in DXF group 70.
    enum class Kind : std::int16_t {
        Rotated = 0,
        Aligned = 1,
        TwoLineAngular = 2,
        Diametric = 3,
        Radial = 4,
        ThreePointAngular = 5,
        Ordinate = 6,
        ArcLength = 8,
        JoggedRadius = 9,
    };

    /// The block of the current annotation scale's data, when the dimension has data for it, else its own.
    PvDbObjectId dimBlockId() const;
    /// The dimension's block, and that of the current annotation scale's data; `singleReference` says that no other
    /// dimension shows it.
    void setDimBlockId(PvDbObjectId block, bool singleReference);
    PvDbObjectId dimensionStyle() const { return checked(m_dimStyle); }
    void setDimensionStyle(PvDbObjectId style);
    /// Whether the dimension is tied to what it measures through an associative dependency.
    bool hasAssocDependency() const;
    const PvString& dimensionText() const { return checked(m_text); }
    /// The text as files before 2007 keep it: the bytes that the font of the dimension's text style reads as its
    /// characters, in the drawing's code page.
    PvAnsiString textForOldVersion() const;
    void setDimensionText(PvStringView text);
    double measurement() const { return checked(m_measurement); }
    /// -1 until the dimension is measured.
    void setMeasurement(double measurement);
    const PvGeVector3d& normal() const { return checked(m_normal); }
    PvGeMatrix3d getEcs() const override { return PvGeMatrix3d::planeToWorld(normal()); }
    /// Where the text stands at the current annotation scale, in the world. Setting it at a scale with data of its
    /// own leaves the dimension's own place for it, but for the elevation, which every scale shares.
    PvGePoint3d textPosition() const;
    void setTextPosition(const PvGePoint3d& point);
    /// The dimension's own text position, in its plane, whatever the annotation scale; z is the elevation.
    const PvGePoint3d& textPositionInPlane() const { return checked(m_textPosition); }
    const PvGePoint3d& definitionPoint() const { return checked(m_definitionPoint); }
    double textRotation() const { return checked(m_textRotation); }
    /// The angle by which the plane's X axis turns into the text's horizontal, counted clockwise.
    double horizontalRotation() const { return checked(m_horizontalRotation); }
    double elevation() const { return checked(m_textPosition).z; }
    /// How the text's lines are attached and spaced, as for a multiline text.
    std::int16_t textAttachment() const { return checked(m_attachment); }
    std::int16_t textLineSpacingStyle() const { return checked(m_lineSpacingStyle); }
    double textLineSpacingFactor() const { return checked(m_lineSpacingFactor); }
    /// Whether the text stands where the style puts it, at the current annotation scale; the two setters set that
    /// for the current scale's data, and for the dimension's own where that data is the default or there is none.
    bool isUsingDefaultTextPosition() const;
    void useSetTextPosition();
    void useDefaultTextPosition();
    /// The text stands where the user put it, at the current annotation scale and, where that is the default one or
    /// there is none, the dimension's own.
    void markTextUserPositioned();
    bool flipArrow1() const { return checked(m_flipArrow1); }
    bool flipArrow2() const { return checked(m_flipArrow2); }
    /// Takes the values of one annotation scale: its block, text and flips, the fit variables that it overrides, and
    /// the points it keeps. NotThatKindOfClass for data of another kind of object.
    void setFromContextData(const PvDbObjectContextData& data);
    /// Moves the dimension and its points into the plane of its normal at that elevation.
    void setElevation(double elevation);
    /// A point by its DXF group: 10, or one of the kind's own. Null for a group that the kind does not have.
    const PvGePoint3d* dxfPoint(int group) const;

    // The block built anew

    /// Whether no other dimension shows its block.
    bool hasExclusiveBlock() const { return checked(m_blockIsOwnOnly); }
    /// The data of an annotation scale names the block too, which so is no longer the dimension's alone.
    void shareBlock();
    /// The block of a dimension outside a database, null when it has none.
    PvSmartPtr<PvDbBlockTableRecord> looseBlock() const;
    /// Its own block, null when it has none. For write, the block to build into: its own, unerased, where no other
    /// dimension shows it; else a new anonymous block of the block table, which becomes its own. A dimension outside a
    /// database keeps a block of its own outside it. NotThatKindOfClass when its block is no block.
    PvSmartPtr<PvDbBlockTableRecord> dimBlock(PvDbOpenMode mode);
    /// The block stands at that point of the plane, at the elevation, unscaled and unturned.
    void resetDimBlockTransform(const PvGePoint2d& place = PvGePoint2d::kOrigin);
    /// Places the block at the point of the world, projected into the dimension's plane.
    void setDimBlockPosition(const PvGePoint3d& point);
    /// From the block's coordinates to the world: its placement in the dimension's plane at its elevation, turned and
    /// scaled.
    PvGeMatrix3d dimBlockTransform() const;
    /// Gives the text a copy of the dimension's field "TEXT", with its children, in place of its own; InvalidInput
    /// when the dimension has none.
    void copyFieldToText(PvDbMText& text) const;
    /// The extension of the module "RecomputeDimBlock" for the dimension's class; null when it is not loaded.
    PvDbDimensionRecomputePE* recomputePE() const;
    /// Builds its block anew: with `force` always, else only after a change to its graphics that is not an undo nor
    /// an erasure. An annotative dimension builds the block of each of its annotation scales. Nothing happens without
    /// the module. False when the build failed.
    bool recomputeDimBlock(bool force = false);
    /// Builds the block that its first draw would build, where it has none: threads that draw a drawing together cannot
    /// build it then, since the build writes to the dimension while other threads read it. What the build warns of is
    /// told by each of its draws. A dimensional constraint has the block of the arrowheads that it draws with built,
    /// and the layer of its definition points.
    void buildBlockBeforeDrawing() const;
    /// The blocks that its draws may show, each once: its own and, for an annotative one, that of the scale that a draw
    /// of each of these viewports shows, and of none. Null ids are left out, and a dimensional constraint, which draws
    /// a copy of itself, shows none.
    std::vector<PvDbObjectId> blocksToDraw(std::span<const PvDbObjectId> viewports) const;

    /// Every dimension variable as the dimension sees it, one getter and one setter each: `getDimasz()`,
    /// `setDimasz(0.5)`. A getter gives the dimension's override, else its style's value; a setter makes the value
    /// the dimension's override, and throws PvError_InvalidSysvarValue, storing nothing, for one that the variable
    /// refuses. At an annotation scale with data of its own, the five fit variables that such data keep are read
    /// from and written to it.
#define PV_DIMENSION_VAR(field, name, kind, ...) \
    PvDbVarType::kind get##name() const \
    { \
        return getDimVar(PvDbVar::name).as<PvDbVarType::kind>(); \
    } \
    void set##name(PvDbVarArgument<PvDbVarType::kind> value) \
    { \
        setDimVar(PvDbVar::name, PvDbVarValue(value)); \
    }
    PV_DB_DIM_VARS(PV_DIMENSION_VAR)
#undef PV_DIMENSION_VAR
    PvDbVarValue getDimVar(PvDbVar var) const;
    void setDimVar(PvDbVar var, const PvDbVarValue& value);

    /// Fills the record with every variable as the dimension sees it.
    void getDimstyleData(PvDbDimStyleTableRecord& record) const;
    /// The linetypes of the dimension line and of the extension lines: the dimension's, else its style record's own.
    PvDbObjectId dimLinetype() const;
    PvDbObjectId dimExt1Linetype() const;
    PvDbObjectId dimExt2Linetype() const;
    /// How the text's background is filled, and with which colour when it is one of its own.
    std::int16_t textFill(PvCmColor& color) const;
    bool fixedExtLineOn() const
    {
        return getDimfxlon();
    }
    double fixedExtLineLength() const
    {
        return getDimfxl();
    }
    /// Whether the text is aligned with the dimension line, which only extended data keep.
    bool getDimtaln() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    /// Old files have one record for all kinds, which the kind's number in group 70 tells apart, and no markers.
    void readDxfFieldsR12(PvDbDxfFiler& filer) override;
    /// One record without subclasses, the kind's points among the rest.
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// What the dimension measures has changed: its class's evaluation watcher hears of it.
    void modified(const PvDbObject& changed) override;

protected:
    /// Every kind can be annotative, and keeps a block per annotation scale.
    explicit PvDbDimension(Kind kind) : m_kind(kind)
    {
        createContextDataManager();
    }

    /// The drawing's current dimension style, with the drawing's dimension variables as overrides where they differ.
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    /// A dimension is what ByBlock means to the entities of its block.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    /// Draws the block; a dimension without one draws nothing, and says so. An annotative dimension draws in each
    /// viewport, the block of the viewport's annotation scale.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    /// Moves a dimension by a matrix that keeps its shape; it refuses another, which would stretch its text.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// A copy whose block is placed by the matrix, leaving the block that both share as it is. A matrix that no
    /// placement makes fails, and the caller explodes the dimension instead.
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;
    PvDbObjectPtr doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const override;
    /// The entities of its block, placed, but for its points; a dimensional constraint cannot be exploded.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// Its style and its overrides, then the angles of its block and text, and its text style.
    void doAudit(PvDbAuditInfo& info) override;
    /// The oblique angle of the extension lines, for the kinds that have one.
    virtual double* obliqueAngle()
    {
        return nullptr;
    }
    /// Files of R2000 to R2004 keep some variables and the arrowheads' flips in extended data.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;

    /// A point that a kind adds, by its DXF group.
    struct KindPoint {
        int group;
        PvGePoint3d PvDbDimension::*point;
        /// Written after the kind's other values rather than before them.
        bool followsValues = false;
        /// Kept in the world, but filed in the dimension's plane. Such a point also keeps its place when the
        /// dimension changes its elevation.
        bool filedInPlane = false;
    };
    /// Whether the values of an annotation scale give the kind's points too.
    virtual bool takesPointsFromScales() const
    {
        return true;
    }
    /// The kind's points in the order that DXF files give them, under the kind's subclass marker.
    virtual std::span<const KindPoint> kindPoints() const = 0;
    virtual PvStringView dxfSubclass() const = 0;
    /// The groups of a kind that are not points. False for a group that the kind does not have.
    virtual bool readDxfKindValue(PvDbDxfFiler&, int /*code*/)
    {
        return false;
    }
    virtual void writeDxfKindValues(PvDbDxfFiler&) const {}
    /// What a bag gets of a kind: every kind gives the same groups, with placeholders for those it lacks.
    struct BagGroup {
        enum class Source { Point, Origin, ZeroAngle, ZeroReal, Values };
        int group;
        Source source;
    };
    /// Empty for a kind that a bag gets as a file does.
    virtual std::span<const BagGroup> bagGroups() const
    {
        return {};
    }
    /// The same for R12 files, which leave out what is 0.
    virtual void writeDxfKindValuesR12(PvDbDxfFiler& filer) const
    {
        writeDxfKindValues(filer);
    }
    /// Files before R10 know points of the plane only, but for those that a kind always gives in full.
    virtual bool writesFullPointsToOldFiles() const
    {
        return false;
    }
    virtual void readDxfKind(PvDbDxfFiler& filer);
    /// Reads one group of the kind's own, which R12 files give among all the others. False for another group.
    bool readDxfKindGroup(PvDbDxfFiler& filer, int code);
    /// The fields of a kind, after those that all dimensions have.
    virtual void readDwgKind(PvDbDwgFiler& filer) = 0;
    virtual void writeDwgKind(PvDbDwgFiler& filer) const = 0;
    /// DWG files keep an ordinate's axis apart from the other flags.
    virtual std::int16_t kindFlags() const
    {
        return 0;
    }
    virtual void setKindFlags(std::int16_t) {}
    /// A point as DXF files give it, in the plane for one that is filed in the plane; and the way back.
    PvGePoint3d filedPoint(const KindPoint& point) const;
    void takeFiledPointsIntoTheWorld();
    /// Moves the values of a kind that are not points, before its points move. `planeToPlane` takes vectors of the
    /// dimension's plane into the plane it is moved to.
    virtual void transformKindValues(const PvGeMatrix3d& /*matrix*/, const PvGeMatrix3d& /*planeToPlane*/) {}
    /// A point by its DXF group as the current annotation scale has it: the scale's data keeps some of the kind's.
    PvGePoint3d pointAtScale(int group) const;
    void setPointAtScale(int group, const PvGePoint3d& point);
    /// Builds the block anew after a change, when it is closed.
    void doClose() override;

    PvGePoint3d m_definitionPoint;

private:
    /// The data of the current annotation scale, the default one included, or of the scale whose block is being
    /// built; NotThatKindOfClass for data of another kind.
    PvSmartPtr<PvDbDimensionObjectContextData> currentDimensionData() const;
    /// The same, but null for the default data, whose values are the dimension's own.
    PvSmartPtr<PvDbDimensionObjectContextData> nonDefaultDimensionData() const;
    void setUsesDefaultTextPosition(bool usesDefault);
    /// Moves the points, the text, the block's placement and the data of the annotation scales. With
    /// `carriesHorizontalDirection`, the kinds whose text follows the horizontal direction (radial, diametric,
    /// ordinate, jogged radius) turn it with the matrix too.
    void transformPoints(const PvGeMatrix3d& matrix, bool carriesHorizontalDirection = false);
    /// The block's placement at `position` in the new plane, turned and scaled as the matrix turns and scales.
    void moveBlockPlacement(const PvGeMatrix3d& matrix, const PvGeMatrix3d& planeToPlane, const PvGePoint2d& position);
    void decodeOldText();
    /// Group 70: the kind's number and the flags.
    std::int16_t dxfTypeFlags() const;
    /// The style whose font old files' bytes are meant for: the text style in force, or else the standard one.
    PvDbObjectId oldTextStyle() const;
    /// The text that a filer of that version writes.
    PvString textForFiler(const PvDbFiler& filer) const;
    void auditAngles(PvDbAuditInfo& info);
    void auditTextStyle(PvDbAuditInfo& info);
    /// The block of the data's annotation scale, where the data has one that opens; else the dimension's own.
    PvDbObjectId blockToDraw(const PvDbObjectContextData* data) const;
    /// That of the current annotation scale.
    PvDbObjectId blockToDraw() const;
    void drawBlock(PvGiGeometry& geometry, const PvDbObjectContextData* data) const;
    /// Through the dimension's block transform.
    void drawPlaced(PvGiGeometry& geometry, const PvDbBlockTableRecord& block) const;
    /// The block transform's turn and scale, about the block's place.
    PvGeMatrix3d blockTurn() const;
    /// Where the block's origin lies in the plane: its place there, at the elevation.
    PvGePoint3d blockPlaceInPlane() const;
    /// The place of the block from a point of the world, projected into the plane.
    void setBlockPlaceFromWorld(const PvGePoint3d& point);
    /// Whether the world point of the block's place cannot hold the one in the plane: far out in a plane turned from
    /// the world's, it keeps only the digits that its distance leaves, 1.2e15 out an eighth of a unit.
    bool blockPlaceLosesDigitsInTheWorld() const;
    void drawAsConstraint(PvGiViewportDraw& draw) const;
    /// Builds the block that a drawing needs and the dimension lacks, once: a failure is reported and not tried again.
    bool buildMissingBlock() const;
    /// Whether the data is that of an annotation scale whose block is yet to be built, in a dimension with a block of
    /// its own.
    bool lacksBlockOfItsScale(const PvDbObjectContextData* data) const;
    std::vector<PvSmartPtr<PvDbDimensionObjectContextData>> scalesLackingBlocks() const;
    /// Builds the blocks of the annotation scales that lack one, as `buildMissingBlock` builds the dimension's.
    bool buildMissingScaleBlocks() const;
    /// Builds the block of the data's scale where the dimension's block transform places it.
    bool buildScaleBlock(PvDbDimensionObjectContextData& data);
    bool mayRecompute() const;
    void addLooseBlockToDrawing();
    void repairErasedStyle();
    void giveZeroScaleOne();
    std::optional<double> ownOrStyleScale() const;
    /// Joins or leaves the persistent reactors of its style.
    void followStyle(bool follows);
    void readDxfGroup(PvDbDxfFiler& filer, int code);
    void addOverrideReferences(PvDbDwgFiler& filer) const;
    void readDxfBlockName(PvDbDxfFiler& filer);
    void writeDxfKind(PvDbDxfFiler& filer) const;
    void writeBagGroups(PvDbDxfFiler& filer) const;
    /// The elevation that an old file gives: the text's, the definition point's and the block's.
    void liftToElevation(double elevation);
    // Conversions for older file versions, which lack some variables and properties.
    void restoreLegacyVariables(const PvDbConversion& from);
    void saveLegacyVariables();
    void restoreRoundTripVariables();
    void saveRoundTripVariables();
    void restoreTextFill();
    void saveTextFill();
    void restoreStruckText();
    void saveStruckText();
    void restoreConstraintVisibility();
    void saveConstraintVisibility();

    Kind m_kind;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    /// In the plane's coordinates, with the elevation as its z.
    PvGePoint3d m_textPosition;
    bool m_textIsPlaced = false;
    bool m_blockIsOwnOnly = true;
    /// A bit of DWG records' flags that only goes back out.
    bool m_dwgFlagKept = false;
    PvString m_text;
    double m_textRotation = 0.0;
    double m_horizontalRotation = 0.0;
    /// How the block is placed, for a dimension that was copied as a block: in the plane, at the elevation.
    PvGePoint2d m_blockPosition;
    PvGeScale3d m_blockScale;
    double m_blockRotation = 0.0;
    static constexpr std::int16_t kDefaultLineSpacingStyle = 1;
    static constexpr double kDefaultLineSpacingFactor = 1.0;
    std::int16_t m_attachment = 5;
    std::int16_t m_lineSpacingStyle = kDefaultLineSpacingStyle;
    double m_lineSpacingFactor = kDefaultLineSpacingFactor;
    double m_measurement = -1.0;
    bool m_flipArrow1 = false;
    bool m_flipArrow2 = false;
    std::uint8_t m_version = 0;
    PvDbObjectId m_dimStyle;
    PvDbObjectId m_block;
    /// The block of a dimension outside a database.
    PvSmartPtr<PvDbBlockTableRecord> m_looseBlock;
    /// While the block of an annotation scale is built, that scale's data, which stands for the current scale's: what
    /// the build writes back through the dimension's setters lands in the data of the scale built.
    PvDbDimensionObjectContextData* m_dataBuilt = nullptr;
    /// The build of a missing block failed, and was reported.
    mutable bool m_blockBuildFailed = false;
    /// The same for the blocks of its annotation scales.
    mutable bool m_scaleBlockBuildFailed = false;
    /// What building its blocks before threads drew the drawing warned of, which each of its draws tells again, as the
    /// draw that would have built them told it.
    mutable PvRetoldWarnings m_buildWarnings;
};

/// Measures the distance between two points along its own direction.
class PvDbAlignedDimension : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDbAlignedDimension, PvDbDimension);
    PvDbAlignedDimension() : PvDbDimension(Kind::Aligned) {}

    const PvGePoint3d& xLine1Point() const { return checked(m_xLine1); }
    const PvGePoint3d& xLine2Point() const { return checked(m_xLine2); }
    void setXLine1Point(const PvGePoint3d& point);
    void setXLine2Point(const PvGePoint3d& point);
    /// The point that the dimension line passes through, at the current annotation scale.
    PvGePoint3d dimLinePoint() const { return pointAtScale(10); }
    void setDimLinePoint(const PvGePoint3d& point) { setPointAtScale(10, point); }
    double oblique() const { return checked(m_oblique); }
    /// The jog of a linear dimension's line, which extended data keep.
    PvGePoint3d jogSymbolPosition() const;
    void setJogSymbolPosition(const PvGePoint3d& position);
    /// The jog's height as a factor of the text height: the dimension's own, else its style's.
    double jogSymbolHeight() const;

protected:
    explicit PvDbAlignedDimension(Kind kind) : PvDbDimension(kind) {}
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    bool readDxfKindValue(PvDbDxfFiler& filer, int code) override;
    void writeDxfKindValues(PvDbDxfFiler& filer) const override;
    void writeDxfKindValuesR12(PvDbDxfFiler& filer) const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;
    double* obliqueAngle() override { return &m_oblique; }
    std::span<const BagGroup> bagGroups() const override;

    PvGePoint3d m_xLine1, m_xLine2;
    double m_oblique = 0.0;
};

/// Measures the distance between two points along a direction given by an angle.
class PvDbRotatedDimension final : public PvDbAlignedDimension
{
    PV_DECLARE_CLASS(PvDbRotatedDimension, PvDbDimension);
    PvDbRotatedDimension() : PvDbAlignedDimension(Kind::Rotated) {}

    double rotation() const { return checked(m_rotation); }
    void setRotation(double rotation);

protected:
    void readDxfKind(PvDbDxfFiler& filer) override;
    bool readDxfKindValue(PvDbDxfFiler& filer, int code) override;
    void writeDxfKindValues(PvDbDxfFiler& filer) const override;
    void writeDxfKindValuesR12(PvDbDxfFiler& filer) const override;
    bool writesFullPointsToOldFiles() const override { return true; }
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;
    std::span<const BagGroup> bagGroups() const override;
    /// The rotation and the oblique angle turn with the plane.
    void transformKindValues(const PvGeMatrix3d& matrix, const PvGeMatrix3d& planeToPlane) override;

private:
    double m_rotation = 0.0;
};

/// The angle at a vertex between two points, with the arc through the definition point.
class PvDb3PointAngularDimension final : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDb3PointAngularDimension, PvDbDimension);
    PvDb3PointAngularDimension() : PvDbDimension(Kind::ThreePointAngular) {}
    std::span<const BagGroup> bagGroups() const override;

    /// A point on each leg, and the vertex.
    const PvGePoint3d& xLine1Point() const { return checked(m_xLine1); }
    const PvGePoint3d& xLine2Point() const { return checked(m_xLine2); }
    const PvGePoint3d& centerPoint() const { return checked(m_center); }
    /// Whether an arc extends the extension lines to the dimension arc, which extended data keep.
    bool extArcOn() const;
    /// A point of the dimension arc, at the current annotation scale.
    PvGePoint3d arcPoint() const { return pointAtScale(10); }
    void setArcPoint(const PvGePoint3d& point) { setPointAtScale(10, point); }

protected:
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;

private:
    PvGePoint3d m_xLine1, m_xLine2, m_center;
};

/// The angle between two lines: the first from its start (13) to its end (14), the second ending at the definition
/// point and starting at 15; the arc passes through 16.
class PvDb2LineAngularDimension final : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDb2LineAngularDimension, PvDbDimension);
    PvDb2LineAngularDimension() : PvDbDimension(Kind::TwoLineAngular) {}
    std::span<const BagGroup> bagGroups() const override;

    const PvGePoint3d& xLine1Start() const { return checked(m_xLine1Start); }
    const PvGePoint3d& xLine1End() const { return checked(m_xLine1End); }
    const PvGePoint3d& xLine2Start() const { return checked(m_xLine2Start); }
    const PvGePoint3d& xLine2End() const { return definitionPoint(); }
    /// Whether an arc extends the extension lines to the dimension arc, which extended data keep.
    bool extArcOn() const;
    /// A point of the dimension arc, at the current annotation scale.
    PvGePoint3d arcPoint() const { return pointAtScale(16); }
    void setArcPoint(const PvGePoint3d& point) { setPointAtScale(16, point); }

protected:
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;

private:
    PvGePoint3d m_xLine1Start, m_xLine1End, m_xLine2Start, m_arcPoint;
};

/// A radius or a diameter: from the definition point to the chord point.
class PvDbRadialDimension : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDbRadialDimension, PvDbDimension);
    PvDbRadialDimension() : PvDbDimension(Kind::Radial) {}

    /// Where the dimension meets the curve, at the current annotation scale.
    PvGePoint3d chordPoint() const { return pointAtScale(15); }
    double leaderLength() const { return checked(m_leaderLength); }
    void setLeaderLength(double length);
    /// The arc that extends the measured arc to the chord point, which extended data keep.
    bool extArcOn() const;
    double extArcStartAngle() const;
    double extArcEndAngle() const;

protected:
    explicit PvDbRadialDimension(Kind kind) : PvDbDimension(kind) {}
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    bool readDxfKindValue(PvDbDxfFiler& filer, int code) override;
    void writeDxfKindValues(PvDbDxfFiler& filer) const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;
    /// DWG files give a diameter's far point before its near one, a radius's centre before its chord point.
    virtual bool filesChordPointFirst() const { return false; }
    std::span<const BagGroup> bagGroups() const override;
    /// The leader, which runs on from the chord point away from the definition point, scales with the dimension.
    void transformKindValues(const PvGeMatrix3d& matrix, const PvGeMatrix3d& planeToPlane) override;

private:
    PvGePoint3d m_chordPoint;
    double m_leaderLength = 0.0;
};

class PvDbDiametricDimension final : public PvDbRadialDimension
{
    PV_DECLARE_CLASS(PvDbDiametricDimension, PvDbDimension);
    PvDbDiametricDimension() : PvDbRadialDimension(Kind::Diametric) {}

    /// The opposite end of the diameter: the definition point, at the current annotation scale.
    PvGePoint3d farChordPoint() const { return pointAtScale(10); }

protected:
    PvStringView dxfSubclass() const override;
    bool filesChordPointFirst() const override { return true; }
    std::span<const BagGroup> bagGroups() const override;
};

/// The x or the y of a point, measured from the origin of the coordinate system it was drawn in.
class PvDbOrdinateDimension final : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDbOrdinateDimension, PvDbDimension);
    PvDbOrdinateDimension() : PvDbDimension(Kind::Ordinate) {}

    bool isUsingXAxis() const { return checked(m_usesXAxis); }
    void setUsingXAxis(bool usesXAxis);
    const PvGePoint3d& featureLocation() const { return checked(m_definingPoint); }
    void setFeatureLocation(const PvGePoint3d& point);
    /// The origin is the definition point; it and the leader's end are kept per annotation scale.
    PvGePoint3d originPoint() const { return pointAtScale(10); }
    void setOriginPoint(const PvGePoint3d& point) { setPointAtScale(10, point); }
    PvGePoint3d leaderEndPoint() const { return pointAtScale(14); }
    void setLeaderEndPoint(const PvGePoint3d& point) { setPointAtScale(14, point); }

protected:
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;
    std::int16_t kindFlags() const override;
    void setKindFlags(std::int16_t flags) override;
    std::span<const BagGroup> bagGroups() const override;
    /// An ordinate's points at a scale are read from its data, but never taken from it.
    bool takesPointsFromScales() const override { return false; }

private:
    PvGePoint3d m_definingPoint, m_leaderEndPoint;
    bool m_usesXAxis = false;
};

/// The radius of an arc whose centre lies off the drawing: the dimension line starts at an override centre and jogs.
class PvDbRadialDimensionLarge final : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDbRadialDimensionLarge, PvDbDimension);
    PvDbRadialDimensionLarge() : PvDbDimension(Kind::JoggedRadius) {}

    /// The arc's centre is the definition point.
    const PvGePoint3d& center() const { return definitionPoint(); }
    /// These three are kept per annotation scale.
    PvGePoint3d chordPoint() const { return pointAtScale(15); }
    PvGePoint3d overrideCenter() const { return pointAtScale(13); }
    PvGePoint3d jogPoint() const { return pointAtScale(14); }
    void setJogPoint(const PvGePoint3d& point) { setPointAtScale(14, point); }
    /// The dimension's `dimjogang`: its override, else its style's.
    double jogAngle() const;

protected:
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    bool readDxfKindValue(PvDbDxfFiler& filer, int code) override;
    void writeDxfKindValues(PvDbDxfFiler& filer) const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;

private:
    PvGePoint3d m_chordPoint, m_overrideCenter, m_jogPoint;
};

/// The length along an arc, between two extension lines, with an optional leader to the text.
class PvDbArcDimension final : public PvDbDimension
{
    PV_DECLARE_CLASS(PvDbArcDimension, PvDbDimension);
    PvDbArcDimension() : PvDbDimension(Kind::ArcLength) {}

    /// A point on the dimension's arc: the definition point, at the current annotation scale.
    PvGePoint3d arcPoint() const { return pointAtScale(10); }
    void setArcPoint(const PvGePoint3d& point) { setPointAtScale(10, point); }
    const PvGePoint3d& xLine1Point() const { return checked(m_xLine1); }
    const PvGePoint3d& xLine2Point() const { return checked(m_xLine2); }
    const PvGePoint3d& centerPoint() const { return checked(m_center); }
    bool isPartial() const { return checked(m_isPartial); }
    double arcStartParam() const { return checked(m_arcStartParam); }
    double arcEndParam() const { return checked(m_arcEndParam); }
    bool hasLeader() const { return checked(m_hasLeader); }
    const PvGePoint3d& leader1Point() const { return checked(m_leader1); }
    const PvGePoint3d& leader2Point() const { return checked(m_leader2); }
    /// Where the arc symbol stands: the dimension's `dimarcsym`, its override else its style's.
    std::int16_t arcSymbolType() const;

protected:
    std::span<const KindPoint> kindPoints() const override;
    PvStringView dxfSubclass() const override;
    bool readDxfKindValue(PvDbDxfFiler& filer, int code) override;
    void writeDxfKindValues(PvDbDxfFiler& filer) const override;
    void readDwgKind(PvDbDwgFiler& filer) override;
    void writeDwgKind(PvDbDwgFiler& filer) const override;

private:
    PvGePoint3d m_xLine1, m_xLine2, m_center, m_leader1, m_leader2;
    bool m_isPartial = false;
    bool m_hasLeader = false;
    double m_arcStartParam = 0.0;
    double m_arcEndParam = 0.0;
};
