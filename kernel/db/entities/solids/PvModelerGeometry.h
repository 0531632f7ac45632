/// The solid modeler as the database sees it: one object that holds the ACIS model of a solid, body or region, and
/// the module "ModelerGeometry" that makes such objects from ACIS bytes.
#pragma once

#include "kernel/db/entities/PvDbSubentPath.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/modeler/acis/AcisTypeVersion.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/modules/PvRxModule.h"

#include <array>
#include <cstdint>
#include <memory>

class PvDbEntity;
class PvDbSection;
class PvGeCurve3d;
class PvGeKnotVector;
class PvGeNurbSurface;
struct PvGePoint3d;
struct PvGeMatrix3d;
class PvGePlane;
class PvGiCommonDraw;
class PvGiViewportDraw;
class PvStreamBuf;

using PvDbEntityPtr = PvSmartPtr<PvDbEntity>;
using PvDbEntityPtrArray = PvArray<PvDbEntityPtr>;
/// An argument of a modeling operation that this system does not implement: a pointer, a reference or a 32-bit
/// integer, handed on unread.
using PvModelerWord = std::uintptr_t;

/// How `PvModelerGeometry::worldDraw` draws the model; the modes other than the edges draw nothing yet.
namespace PvModelerDrawMode {
inline constexpr std::uint32_t kIsolines = 0x1;
/// Every edge once, with selection markers 6, 10, 14 and so on in the order of the model's edges.
inline constexpr std::uint32_t kEdges = 0x2;
inline constexpr std::uint32_t kShaded = 0x4;
/// The edges of each face's loops, face by face.
inline constexpr std::uint32_t kFaceEdges = 0x8;
inline constexpr std::uint32_t kIsolinesGiven = 0x10;
} // namespace PvModelerDrawMode

/// What a section's plane makes of an entity, kind by kind.
struct PvDbSectionGeometryLists {
    /// The outlines of the cut, and the area that they enclose.
    PvDbEntityPtrArray boundaries;
    PvDbEntityPtrArray fills;
    /// What lies behind the plane, against its normal, and what lies before it, which the section cuts away.
    PvDbEntityPtrArray background;
    PvDbEntityPtrArray foreground;
    PvDbEntityPtrArray tangencyLines;
};

/// The boolean operations of modeler entities, by their codes.
enum class PvDbBoolOperType : std::uint32_t {
    Unite = 0,
    Intersect = 1,
    Subtract = 2,
};

inline bool pvIsBoolOperType(PvDbBoolOperType type)
{
    return type <= PvDbBoolOperType::Subtract;
}

/// One ACIS model. Every operation reports a failure through its result; none throws for bad model data.
class PvModelerGeometry : public PvRxObject
{
    PV_DECLARE_CLASS(PvModelerGeometry, PvRxObject);

    /// Reads SAT or SAB data from the stream's position. Without a stream, only reports the word of the data held:
    /// 144 "General modeling failure" when there is none.
    virtual PvResult in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm) = 0;
    /// Writes the data held in the form and version of the word (0 in either keeps the data's own); 0 and nothing
    /// written when it holds none.
    virtual PvResult out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm) = 0;
    /// `isolines` gives the U and V counts of mode 0x10. False when the model cannot be drawn.
    virtual bool worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines) = 0;
    /// The outlines of the model's curved faces as the viewport sees them. False when there are none to draw.
    virtual bool drawSilhouettes(PvGiViewportDraw& /*draw*/) { return false; }
    virtual void transformBy(const PvGeMatrix3d& matrix) = 0;
    /// The plane of a planar model: through the first vertex of its first face's first loop, facing as the face
    /// does. 147 "Degenerate geometry" and a default plane when the first face is not on a plane or there is none.
    virtual PvResult getPlane(PvGePlane& plane) = 0;
    /// Whether it holds no model.
    virtual bool isNull() const = 0;

    /// Each replaces the model held by a solid built from its dimensions, centred on the origin, and holds none
    /// when the dimensions make no solid or it cannot be built. A geometry that only keeps bytes builds nothing.
    virtual void createBox(double /*x*/, double /*y*/, double /*z*/) {}
    /// Along the z axis, from an ellipse of the base radii to one of the same shape with the top x radius.
    virtual void createFrustum(double /*height*/, double /*baseX*/, double /*baseY*/, double /*topX*/) {}
    virtual void createSphere(double /*radius*/) {}
    virtual void createTorus(double /*majorRadius*/, double /*minorRadius*/) {}
    virtual void createWedge(double /*x*/, double /*y*/, double /*z*/) {}

    /// Cuts the model of the entity, a solid, region, body or surface, by the plane of the section, whatever this
    /// geometry holds itself: the cut's outlines as 3D polylines, its area as a solid hatch, and the faces on either
    /// side as polyface meshes that show the model's edges. 5 "Invalid input" for an entity without a model or a
    /// section without a plane; 4 "Not applicable" for a section that cuts with a boundary or a volume, or a geometry
    /// that only keeps bytes.
    virtual PvResult sectionGeometry(const PvDbSection& /*section*/, const PvDbEntity& /*entity*/,
                                     PvDbSectionGeometryLists& /*lists*/)
    {
        return PvResult::NotApplicable;
    }

    /// Each removes every attribute of its kind from the model. A geometry that only keeps bytes keeps them.
    virtual void clearColorAttributes() {}
    virtual void clearMaterialAttributes() {}
    virtual void clearMaterialMapperAttributes() {}
    /// Whether some face, or else some edge, has a colour by value.
    virtual bool hasTrueColorAttributes() { return false; }
    /// The colour for each face and edge that has none of its own: by value, or the index of a colour by layer,
    /// block, index or pen; a foreground colour changes nothing. 5 "Invalid input" without a model.
    virtual PvResult setColor(const PvCmEntityColor& /*color*/) { return PvResult::InvalidInput; }
    /// The colour of one face (and the edges of its loops) or edge, by its 1-based number, whatever colour it has.
    /// 5 "Invalid input" without a model, for a number that no face or edge has, another kind, or a face without
    /// loops (which is coloured all the same).
    virtual PvResult setSubentColor(PvDbSubentType /*type*/, int /*index*/, const PvCmEntityColor& /*color*/)
    {
        return PvResult::InvalidInput;
    }
    /// The colour of a face or edge by its 1-based number: its true colour, else its colour index up to 256; 4 "Not
    /// applicable" when it has neither, 5 "Invalid input" without a model or such a face or edge.
    virtual PvResult getSubentColor(PvDbSubentType /*type*/, int /*index*/, PvCmEntityColor& /*color*/)
    {
        return PvResult::InvalidInput;
    }
    /// The material, by its handle, of a face by its 1-based number. 5 "Invalid input" without a model or for
    /// another kind; 33 when it is not set.
    virtual PvResult setSubentMaterial(PvDbSubentType /*type*/, int /*index*/, std::uint64_t /*handle*/)
    {
        return PvResult::InvalidInput;
    }
    /// 33 for a face that has no material, or a number that no face has.
    virtual PvResult getSubentMaterial(PvDbSubentType /*type*/, int /*index*/, std::uint64_t& /*handle*/)
    {
        return PvResult::InvalidInput;
    }
    /// The material, by its handle, for every face that has none yet. 5 "Invalid input" without a model.
    virtual PvResult setMaterial(std::uint64_t /*handle*/) { return PvResult::InvalidInput; }
    /// How the material is mapped, for every face that has no mapping yet: its matrix and its projection, tiling
    /// and automatic-transform settings. 5 "Invalid input" without a model.
    virtual PvResult setMaterialMapper(const PvGeMatrix3d& /*matrix*/, std::uint8_t /*projection*/,
                                       std::uint8_t /*tiling*/, std::uint8_t /*autoTransform*/)
    {
        return PvResult::InvalidInput;
    }
    /// 144 "General modeling failure" without a model.
    virtual PvResult setFacesDoubleSided(bool /*doubleSided*/) { return PvResult::GeneralModelingFailure; }

    /// Appends what the model explodes into, in its placement: a region, a surface or a body for each face, or for
    /// a model of a single face the lines, arcs, circles, ellipses and splines of its boundary, then the curves of
    /// its wires, and a point for each edge without a curve. False, with nothing appended, without a model or when
    /// it cannot be exploded.
    virtual bool explode(PvDbEntityPtrArray& /*pieces*/) { return false; }
    /// The sum of the lengths of the model's edges. 5 "Invalid input" without a model.
    virtual PvResult getPerimeter(double& /*length*/) { return PvResult::InvalidInput; }

    // Faces, edges and vertices, by their 1-based numbers; each is drawn with the marker 4 x number + kind.

    /// Replaces `markers` by the part's own marker and, for a face, those of its loops' edges. 189 "Wrong subentity
    /// type" for a part that is not a face or an edge, 5 "Invalid input" without a model, 28 "Invalid index" for a
    /// number that none has.
    virtual PvResult getGsMarkersAtSubentPath(const PvDbFullSubentPath& /*path*/, PvArray<PvGiMarker>& /*markers*/)
    {
        return PvResult::InvalidInput;
    }
    /// Appends, after `ids` (the path to the entity), the parts of the kind that the marker stands for: the part of
    /// that marker, or the faces whose loops use the edge of an edge marker. 189 for a kind other than face, edge or
    /// vertex, or a marker of another kind; 5 for a marker below 5 or a multiple of 4, or no ids; 28 for an edge that
    /// the model lacks.
    virtual PvResult getSubentPathsAtGsMarker(PvDbSubentType /*type*/, PvGiMarker /*marker*/,
                                              const PvArray<PvDbObjectId>& /*ids*/,
                                              PvArray<PvDbFullSubentPath>& /*paths*/)
    {
        return PvResult::InvalidInput;
    }
    /// The part as a new entity in the model's placement: a face as a region, surface or body, an edge as its
    /// curve, a vertex as a point. 5 without a model, for another kind or for a part that makes no entity; 28 for an
    /// edge or vertex that the model lacks.
    virtual PvResult convertSubentToEntity(const PvDbSubentId& /*id*/, PvDbEntityPtr& /*entity*/)
    {
        return PvResult::InvalidInput;
    }
    /// Appends a copy of each edge's curve, in the model's coordinates, null for an edge without one. True without a
    /// model; false when the curves cannot be made.
    virtual bool getEdgeCurves(PvArray<std::shared_ptr<PvGeCurve3d>>& /*curves*/) { return true; }
    /// How the material of a face by its 1-based number is mapped on it: its matrix and its projection, tiling and
    /// automatic-transform settings. 5 "Invalid input" without a model or for another kind; 33 when the face cannot
    /// take it, or has none.
    virtual PvResult setSubentMaterialMapper(PvDbSubentType /*type*/, int /*index*/, const PvGeMatrix3d& /*matrix*/,
                                             std::uint8_t /*projection*/, std::uint8_t /*tiling*/,
                                             std::uint8_t /*autoTransform*/)
    {
        return PvResult::InvalidInput;
    }
    /// The NURBS surface of a model of one face, on which a NURBS surface entity's queries are answered. 5 "Invalid
    /// input" without a model, for a model of more than one face, or a face that is not a spline.
    virtual PvResult getNurbSurface(PvGeNurbSurface& /*surface*/) { return PvResult::InvalidInput; }
    /// Whether the model has a face; false without a model.
    virtual bool hasFaces() { return false; }

    // What a model of one face answers of its NURBS surface: each takes `getNurbSurface`, and answers its error
    // with the out values untouched. Closed means closed within 1e-10; a direction that is not periodic has the
    // period 0. Control points are u-major: the point of u index i and v index j stands at i x (number in v) + j.

    PvResult numControlPointsInU(int& count);
    PvResult numControlPointsInV(int& count);
    PvResult numKnotsInU(int& count);
    PvResult numKnotsInV(int& count);
    PvResult degreeInU(int& degree);
    PvResult degreeInV(int& degree);
    PvResult isClosedInU(bool& closed);
    PvResult checkClosedInU(bool& closed) { return isClosedInU(closed); }
    PvResult isClosedInV(bool& closed);
    PvResult getUKnots(PvGeKnotVector& knots);
    PvResult getVKnots(PvGeKnotVector& knots);
    PvResult isPeriodicInU(bool& periodic);
    PvResult isPeriodicInV(bool& periodic);
    PvResult getPeriodInU(double& period);
    PvResult getPeriodInV(double& period);
    PvResult getControlPoints(int& countInU, int& countInV, PvArray<PvGePoint3d>& points);
    /// All of the surface's definition but its weights: `weights` is left as it is.
    PvResult getNurbSurfaceData(int& degreeInU, int& degreeInV, bool& rational, int& countInU, int& countInV,
                                PvArray<PvGePoint3d>& points, PvArray<double>& weights, PvGeKnotVector& uKnots,
                                PvGeKnotVector& vKnots);
    /// The control point of those indices with its weight (0 for a surface without weights), and whether the
    /// surface is closed in u. Throws InvalidIndex for an index past the points of its direction.
    PvResult getControlPointAt(int uIndex, int vIndex, PvGePoint3d& point, double& weight, bool& closedInU);
    virtual PvResult getSubentMaterialMapper(PvDbSubentType /*type*/, int /*index*/, PvGeMatrix3d& /*matrix*/,
                                             std::uint8_t& /*projection*/, std::uint8_t& /*tiling*/,
                                             std::uint8_t& /*autoTransform*/)
    {
        return PvResult::InvalidInput;
    }

    /// Unites, intersects or subtracts the other model with this one, and appends the entities that the operation
    /// makes. This system's modelers perform no boolean operations: each form lets the other model go, changes
    /// nothing and answers 3 "Not implemented yet".
    virtual PvResult booleanOper(PvDbBoolOperType /*type*/, PvSmartPtr<PvModelerGeometry> /*other*/,
                                 PvDbEntityPtrArray& /*made*/)
    {
        return PvResult::NotImplementedYet;
    }
    /// The same, keeping the result in this model.
    virtual PvResult booleanOper(PvDbBoolOperType /*type*/, PvSmartPtr<PvModelerGeometry> /*other*/)
    {
        return PvResult::NotImplementedYet;
    }
    /// The area of the model's faces: this system's modelers work out none, and answer 3 "Not implemented yet".
    virtual PvResult getArea(double& /*area*/) { return PvResult::NotImplementedYet; }

    // The slots through which the entities forward modeling operations that this system does not implement. Each
    // changes nothing and answers 3 "Not implemented yet", but for the two that answer values.

    virtual PvResult modelerOperation1(PvRxObject* /*object*/) { return PvResult::NotImplementedYet; }
    virtual PvResult modelerOperation9(PvModelerWord) { return PvResult::NotImplementedYet; }
    virtual PvResult modelerOperation10(double, PvModelerWord, PvModelerWord) { return PvResult::NotImplementedYet; }
    /// Answers 0.
    virtual PvModelerWord modelerOperation11(PvModelerWord) { return 0; }
    virtual PvResult modelerOperation12(PvModelerWord, PvModelerWord, PvModelerWord, PvModelerWord)
    {
        return PvResult::NotImplementedYet;
    }
    virtual PvResult modelerOperation13(PvModelerWord, PvModelerWord) { return PvResult::NotImplementedYet; }
    /// Answers a pair of zero words.
    virtual std::array<PvModelerWord, 2> solidOperation19(PvModelerWord) { return {0, 0}; }
    virtual PvResult solidOperation20(PvModelerWord, PvModelerWord, double, double)
    {
        return PvResult::NotImplementedYet;
    }
    virtual PvResult surfaceOperation2(PvModelerWord, PvModelerWord, PvModelerWord, PvModelerWord)
    {
        return PvResult::NotImplementedYet;
    }
    virtual PvResult surfaceOperation3(const PvSmartPtr<PvRxObject>& /*object*/, PvModelerWord, PvModelerWord,
                                       PvModelerWord)
    {
        return PvResult::NotImplementedYet;
    }
    virtual PvResult surfaceOperation4(PvModelerWord) { return PvResult::NotImplementedYet; }
};
using PvModelerGeometryPtr = PvSmartPtr<PvModelerGeometry>;

/// The module "ModelerGeometry": it builds the models that the placeholders only keep.
class PvModelerGeometryCreator : public PvRxModule
{
    PV_DECLARE_CLASS(PvModelerGeometryCreator, PvRxModule);

    static constexpr PvStringView kModuleName = u"ModelerGeometry";

    /// The models that the stream holds from its position, each read from its bytes; empty when it holds none that
    /// can be read.
    virtual PvArray<PvModelerGeometryPtr> createModelers(PvStreamBuf& stream, bool standardForm) = 0;
    /// A geometry that holds no model, for the operations that work on other entities' models.
    virtual PvModelerGeometryPtr createEmptyModeler() { return nullptr; }
};
