// The edits of a model's colours, materials and attributes.
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>

namespace ACIS {
namespace {

/// However an edit ends, even on damaged data, it leaves the table without empty slots.
auto compactAfterwards(File& file)
{
    return PvScopeExit([&file] { file.compact(); });
}

template <class Kind>
bool isA(const Attrib& attribute)
{
    return dynamic_cast<const Kind*>(&attribute) != nullptr;
}

/// Destroys every attribute that hangs in some record's chain and passes the test.
template <class Test>
void removeAttributes(File& file, Test isRemoved)
{
    const std::size_t count = file.recordCount();
    for (std::size_t i = 0; i < count; ++i)
        if (ENTITY* owner = file.recordAt(static_cast<int>(i)))
            for (Attrib* attribute : owner->removeAttributes(isRemoved))
                file.destroyRecord(*attribute);
}

/// Replaces the face's attributes of the kind by one that `fill` sets, at the end of its chain.
template <class Kind, class Fill>
void replaceAttribute(Face& face, Fill fill)
{
    for (Attrib* attribute : face.removeAttributes(isA<Kind>))
        face.file().destroyRecord(*attribute);
    Kind& made = face.file().make<Kind>();
    fill(made);
    face.attachAttribute(made);
}

void setFaceMaterialAttribute(Face& face, std::uint64_t handle)
{
    replaceAttribute<Adesk_material>(face, [&](Adesk_material& made) { made.setMaterialHandle(handle); });
}

void setFaceMapperAttribute(Face& face, const MaterialMapper& mapper)
{
    replaceAttribute<Adesk_MaterialMapper>(face, [&](Adesk_MaterialMapper& made) { made.setMapper(mapper); });
}

/// Applies the setter to the face with that 1-based number, if there is one; false for a kind other than a face.
template <class Setter>
bool setOnFace(File& file, SubentityKind kind, int index, Setter set)
{
    if (kind != SubentityKind::Face)
        return false;
    if (index >= 1 && static_cast<std::size_t>(index) <= file.faces().size()) {
        const auto compacted = compactAfterwards(file);
        set(*file.faces()[index - 1]);
    }
    return true;
}

} // namespace

void File::destroyRecord(ENTITY& record)
{
    const int index = record.index();
    if (index < 0 || static_cast<std::size_t>(index) >= m_records.size() || m_records[index].get() != &record)
        fail(ErrorCode::Invalid);
    // Kept as long as the model, so that a pointer to it that damaged data left elsewhere neither dangles nor files
    // an index.
    record.setIndex(AUXPointer::kNone);
    m_destroyed.push_back(std::move(m_records[index]));
}

void File::compact()
{
    std::erase(m_records, nullptr);
    renumber();
    listFacesEdgesVertices();
}

void File::removeMaterialMappers()
{
    const auto compacted = compactAfterwards(*this);
    removeAttributes(*this, isA<Adesk_MaterialMapper>);
}

void File::removeMaterials()
{
    const auto compacted = compactAfterwards(*this);
    removeAttributes(*this, isA<Adesk_material>);
}

void File::removeColorAttributes()
{
    const auto compacted = compactAfterwards(*this);
    removeAttributes(*this, [](const Attrib& attribute) {
        return isA<Adesk_attached_color>(attribute) || isA<Adesk_attached_truecolor>(attribute) ||
               isA<AttribST_attached_rgb_color>(attribute);
    });
}

void File::setColorAll(std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds, bool onlyWhereNone)
{
    const auto compacted = compactAfterwards(*this);
    // The setters add records at the end of the table, and those are attributes.
    const std::size_t count = m_records.size();
    for (std::size_t i = 0; i < count; ++i)
        if (auto* colored = dynamic_cast<ColoredEntity*>(m_records[i].get()))
            colored->setColor(trueColor, colorIndex, kinds, true, onlyWhereNone);
}

void File::setColor(ColoredEntity& record, std::uint32_t trueColor, std::uint16_t colorIndex, ColorKinds kinds,
                    bool onlyWhereNone)
{
    const auto compacted = compactAfterwards(*this);
    record.setColor(trueColor, colorIndex, kinds, false, onlyWhereNone);
    if (const auto* face = dynamic_cast<const Face*>(&record); face && face->loop())
        for (Coedge* coedge : face->loop()->coedges())
            if (Edge* edge = coedge->edge())
                edge->setColor(trueColor, colorIndex, kinds, false, onlyWhereNone);
}

void File::setMaterialAll(std::uint64_t handle, bool onlyWhereMissing)
{
    const auto compacted = compactAfterwards(*this);
    for (Face* face : std::vector<Face*>(m_faces))
        if (!onlyWhereMissing || !face->materialHandle())
            setFaceMaterialAttribute(*face, handle);
}

void File::setMapperAll(const MaterialMapper& mapper, bool onlyWhereMissing)
{
    const auto compacted = compactAfterwards(*this);
    for (Face* face : std::vector<Face*>(m_faces))
        if (!onlyWhereMissing || !face->materialMapper())
            setFaceMapperAttribute(*face, mapper);
}

bool File::setFaceMaterial(SubentityKind kind, int index, std::uint64_t handle)
{
    return setOnFace(*this, kind, index, [&](Face& face) { setFaceMaterialAttribute(face, handle); });
}

bool File::setFaceMapper(SubentityKind kind, int index, const MaterialMapper& mapper)
{
    return setOnFace(*this, kind, index, [&](Face& face) { setFaceMapperAttribute(face, mapper); });
}

void File::setDoubleSidedAll(bool doubleSided)
{
    for (Face* face : m_faces)
        face->setDoubleSided(doubleSided);
}

} // namespace ACIS
