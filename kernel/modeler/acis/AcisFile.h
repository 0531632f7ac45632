/// One model in memory: its header, its record table and subtype objects, read from SAT text or SAB binary and
/// written in either form and any accepted version. AcisFile.cpp holds the reading and writing, AcisModelEditing.cpp
/// the edits of colours, materials and attributes, AcisPrimitives.cpp the solids built from their dimensions.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisAttributes.h"
#include "kernel/modeler/acis/AcisTypeVersion.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class PvGeCurve3d;
class PvStreamBuf;

namespace ACIS {

class Body;
class Face;
class Edge;
class Vertex;
class SUBTYPE_OBJECT;
class ENTITY;

/// The curves that bound a part of a model, each an edge's piece of its curve, and the points of the edges that have
/// no curve.
struct BoundaryCurves {
    std::vector<std::unique_ptr<PvGeCurve3d>> curves;
    std::vector<PvGePoint3d> points;
};

/// The kinds of the elements that the B-rep numbers from 1.
enum class SubentityKind { Face = 1, Edge = 2, Vertex = 3 };

/// What the first body of a model is.
enum class BodyKind { None = 0, WithoutFaces = 1, ClosedSolid = 2, PlanarRegion = 3, OpenSheet = 4 };

class File
{
public:
    static constexpr std::string_view kBinaryMagic = "ACIS BinaryFile";
    static constexpr int kDefaultVersion = 400;
    static constexpr double kDefaultResabs = 1e-7;
    static constexpr double kDefaultResnor = 1e-10;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Reads a model from SAT text or SAB bytes, whichever its first bytes say. Throws ABException (or PvError) for
    /// data it can't read, and leaves the model empty then. Data of 15 bytes or fewer is an empty model.
    void read(std::span<const std::uint8_t> data, bool standardForm = true);
    /// The type-and-version word of the last read.
    std::uint32_t typeVersion() const { return m_typeVersion; }
    /// SAT or SAB by the word, at its version (0: the model's own), with record indices when it asks for them.
    std::vector<std::uint8_t> write(std::uint32_t typeVersion, bool standardForm = true);

    static bool isSupportedVersion(int version);
    void reset();

    int version() const { return m_version; }
    double units() const { return m_units; }
    const std::string& productId() const { return m_productId; }

    std::size_t recordCount() const { return m_records.size(); }
    std::span<const std::unique_ptr<ENTITY>> records() const { return m_records; }
    ENTITY* recordAt(int index) const;
    std::vector<Body*> bodies() const;
    /// Every face, edge and vertex that the bodies reach, in the order the B-rep numbers them from 1.
    const std::vector<Face*>& faces() const { return m_faces; }
    const std::vector<Edge*>& edges() const { return m_edges; }
    const std::vector<Vertex*>& vertices() const { return m_vertices; }
    BodyKind bodyKind() const;
    /// The face, edge or vertex of that 1-based number; null for another number or kind.
    ENTITY* subentityAt(SubentityKind kind, int index) const;
    /// The curves of the edges of every wire, wire by wire in table order.
    void wireCurves(BoundaryCurves& boundary) const;
    /// The curves of the edges of the face's loops.
    void faceBoundaryCurves(const Face& face, BoundaryCurves& boundary) const;

    /// Makes a record of the class at the end of the table.
    template <class Record>
    Record& make()
    {
        auto record = std::make_unique<Record>(*this);
        Record& made = *record;
        made.setIndex(static_cast<int>(m_records.size()));
        m_records.push_back(std::move(record));
        return made;
    }
    SUBTYPE_OBJECT& addSubtype(std::unique_ptr<SUBTYPE_OBJECT> subtype);
    /// Gives the subtype the next number of the file being read or written.
    void numberSubtype(SUBTYPE_OBJECT& subtype);
    /// The subtype object that the file numbered so, or null.
    SUBTYPE_OBJECT* findSubtype(int number) const;
    int& subtypeDepth() { return m_subtypeDepth; }
    /// Turns a pointer read from the file into its record, by filed index: null for -1 and for an index that no
    /// record has.
    void resolvePointer(AUXPointer& pointer) const;

    // Edits. Each leaves every record's index equal to its position in the table, and the face, edge and vertex
    // lists rebuilt.

    /// Destroys a record that nothing points to any more, leaving its slot in the table empty until `compact`.
    void destroyRecord(ENTITY& record);
    /// Drops the empty slots of the table, numbers the records by position and lists the faces, edges and vertices.
    void compact();
    void removeMaterialMappers();
    void removeMaterials();
    void removeColorAttributes();
    /// Gives every face and edge the colour of each kind, leaving it with no colour attribute of another kind;
    /// `onlyWhereNone` passes over those that have an index or true colour already.
    void setColorAll(std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds, bool onlyWhereNone);
    /// One face or edge, keeping its colour attributes of other kinds; a face's colour goes to the edges of its
    /// first loop too.
    void setColor(ColoredEntity& record, std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds,
                  bool onlyWhereNone);
    /// The material of every face, or only of those without one.
    void setMaterialAll(std::uint64_t handle, bool onlyWhereMissing);
    void setMapperAll(const MaterialMapper& mapper, bool onlyWhereMissing);
    /// Sets the material of the face with that 1-based number, if there is one. False for a kind other than a face.
    bool setFaceMaterial(SubentityKind kind, int index, std::uint64_t handle);
    bool setFaceMapper(SubentityKind kind, int index, const MaterialMapper& mapper);
    void setDoubleSidedAll(bool doubleSided);

    // Cutting and merging (AcisModelCutting.cpp).

    /// A new model that holds the body alone, with every record that it leads to through its pointers.
    std::unique_ptr<File> extractBody(Body& body);
    /// A new model of one body, lump and shell that hold the face alone, double-sided, with every record that the
    /// face leads to through its loops; this model is left as it was.
    std::unique_ptr<File> extractFace(Face& face);
    /// A model for each face, and the curves of the wires; a model of a single face with loops gives the curves of
    /// its boundary instead. True.
    bool explode(std::vector<std::unique_ptr<File>>& models, BoundaryCurves& boundary);
    /// The model of the face of that 1-based number; false, with none, for another number or kind.
    bool copyFace(SubentityKind kind, int index, std::unique_ptr<File>& model);
    /// One new model for each body, in table order; false, with none, for a model of fewer than two bodies.
    bool splitBodies(std::vector<std::unique_ptr<File>>& models);
    /// Moves the records and subtypes of the other models to the end of this one, leaving out their asmheaders,
    /// brings the bodies forward and leaves the others empty. `reload` then reads the model back from its SAB form.
    void merge(std::span<File* const> others, bool reload);

    // Building (AcisPrimitives.cpp): each fills an empty model with one body, centred on the origin, or leaves it
    // empty for dimensions that make no solid.

    /// "%.17g", as the built models file their dimensions.
    static std::string formatNumber(double value);
    void loadSatText(std::string_view text);
    void makeSphere(double radius);
    void makeBox(double x, double y, double z);
    /// Round the z axis. A ring is one face without loops; a tube that meets the axis has a loop of one vertex at
    /// each point where it does. Nothing for a negative minor radius, or a negative major one no larger than it.
    void makeTorus(double majorRadius, double minorRadius);
    /// Along the z axis, from an ellipse of the base radii at -height / 2 to one of the same shape and the top x
    /// radius at +height / 2: a cone whose top radius is no more than 1e-6.
    void makeFrustum(double height, double baseX, double baseY, double topX);
    /// The box whose top face slopes down from its edge at -x / 2 to the base at +x / 2.
    void makeWedge(double x, double y, double z);
    /// The planar region inside a closed chain of lines, arcs and NURBS curves, each one edge. False, with the model
    /// empty, for curves that are not in one plane or of another kind.
    bool makeRegion(std::span<const PvGeCurve3d* const> curves);

private:
    void readModel(AUXStreamIn& reader);
    void resolveRecords();
    void putBodiesFirst();
    void ensureAsmHeader();
    void renumber();
    void listFacesEdgesVertices();
    void resetSubtypes();
    void writeModel(AUXStreamOut& writer, bool withIndices);
    /// Writes the records whose index is not kNone, which number them in table order.
    void writeNumbered(AUXStreamOut& writer, bool withIndices);
    /// The chosen records, in table order, read as a model of their own.
    std::unique_ptr<File> modelOf(const std::unordered_set<const ENTITY*>& chosen);
    void writeHeader(AUXStreamOut& writer);

    std::vector<std::unique_ptr<ENTITY>> m_records;
    /// What edits destroyed: nothing points to it unless damaged data did.
    std::vector<std::unique_ptr<ENTITY>> m_destroyed;
    /// While a file is read: its records by filed index.
    std::unordered_map<int, ENTITY*> m_byFiledIndex;
    bool m_resolveByPosition = false;
    std::vector<std::unique_ptr<SUBTYPE_OBJECT>> m_subtypes;
    /// The subtypes by their number in the file being read or written.
    std::vector<SUBTYPE_OBJECT*> m_numbered;
    int m_subtypeDepth = 0;

    int m_version = kDefaultVersion;
    int m_recordCount = 0;
    int m_bodyCount = 1;
    int m_flags = 0;
    std::string m_productId;
    std::string m_acisVersion;
    std::string m_date;
    double m_units = 1.0;
    double m_resabs = kDefaultResabs;
    double m_resnor = kDefaultResnor;
    std::uint32_t m_typeVersion = 0;

    std::vector<Face*> m_faces;
    std::vector<Edge*> m_edges;
    std::vector<Vertex*> m_vertices;
};

} // namespace ACIS
