/// One model in memory: its header, its record table and subtype objects, read from SAT text or SAB binary and
/// written in either form and any accepted version.
#pragma once

#include "kernel/modeler/acis/AcisEntity.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class PvStreamBuf;

namespace ACIS {

class Body;
class Face;
class Edge;
class Vertex;
class SUBTYPE_OBJECT;

/// What the first body of a model is.
enum class BodyKind { None = 0, WithoutFaces = 1, ClosedSolid = 2, PlanarRegion = 3, OpenSheet = 4 };

/// The type-and-version word that loads answer and saves take: the form in the high bits, the version in the low 24.
namespace TypeVersion {
inline constexpr std::uint32_t kSat = 0x1000000;
inline constexpr std::uint32_t kSab = 0x2000000;
/// Asks for a record index before every SAT record.
inline constexpr std::uint32_t kWithIndices = 0x80000000;
inline constexpr std::uint32_t kVersionMask = 0xFFFFFF;
} // namespace TypeVersion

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

private:
    void readModel(AUXStreamIn& reader);
    void resolveRecords();
    void putBodiesFirst();
    void ensureAsmHeader();
    void renumber();
    void listFacesEdgesVertices();
    void resetSubtypes();
    void writeModel(AUXStreamOut& writer, bool withIndices);
    void writeHeader(AUXStreamOut& writer);

    std::vector<std::unique_ptr<ENTITY>> m_records;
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
