#include "kernel/db/entities/surfaces/PvDbSurfaceFields.h"

#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace PvDbSurfaceFields {
namespace {

constexpr int kMatrixEntries = 16;
/// Every creation entity gives the bit count of its geometry bytes in this group.
constexpr int kEntitySizeGroup = 90;
/// The most fields of one table.
constexpr std::size_t kMostFields = 32;

template <class... Visits>
struct Overloaded : Visits... {
    using Visits::operator()...;
};
// Not every compiler deduces the arguments of an aggregate yet.
template <class... Visits>
Overloaded(Visits...) -> Overloaded<Visits...>;

/// The sweep options in DWG order, each with its DXF group; the table starts at group 42.
template <class Options>
auto sweepOptionFields(Options& options)
{
    return std::array{
        field(42, options.draftAngle),
        field(43, options.startDraftDistance),
        field(44, options.endDraftDistance),
        field(45, options.twistAngle),
        field(48, options.scale),
        field(49, options.alignAngle),
        field(290, options.solid),
        field(70, options.alignment),
        field(71, options.miterOption),
        field(292, options.alignStart),
        field(293, options.bank),
        field(294, options.basePointSet),
        field(11, options.twistRefVector),
        field(295, options.sweepEntityTransformComputed),
        field(296, options.pathEntityTransformComputed),
        field(46, options.sweepEntityTransform),
        field(47, options.pathEntityTransform),
    };
}

constexpr int kSweepOptionsDxfOrder[] = {42, 43, 44, 45, 48, 49, 46, 47, 290, 70, 71, 292, 293, 294, 295, 296, 11};

// Matrices

void writeMatrixDwg(PvDbDwgFiler& filer, const PvGeMatrix3d& matrix)
{
    for (int entry = 0; entry < kMatrixEntries; ++entry)
        filer.writeDouble(matrix(entry / 4, entry % 4));
}

PvGeMatrix3d readMatrixDwg(PvDbDwgFiler& filer)
{
    PvGeMatrix3d matrix;
    for (int entry = 0; entry < kMatrixEntries; ++entry)
        matrix(entry / 4, entry % 4) = filer.readDouble();
    return matrix;
}

void writeMatrixDxf(PvDbDxfFiler& filer, int group, const PvGeMatrix3d& matrix)
{
    for (int entry = 0; entry < kMatrixEntries; ++entry)
        filer.writeDouble(group, matrix(entry / 4, entry % 4));
}

/// Sixteen items from the one at hand, row by row. With `sameGroup`, each must have the group of the first.
PvGeMatrix3d readMatrixDxf(PvDbDxfFiler& filer, bool sameGroup)
{
    const int group = filer.currentCode();
    filer.pushBackItem();
    PvGeMatrix3d matrix;
    for (int entry = 0; entry < kMatrixEntries; ++entry) {
        // A matrix cut short ends with its object: the next object's groups are not its entries.
        if (filer.atEndOfObject())
            throw PvError(PvResult::BadDxfSequence);
        const int next = filer.nextItem();
        if (sameGroup && next != group)
            throw PvError(PvResult::BadDxfSequence);
        matrix(entry / 4, entry % 4) = filer.readDouble();
    }
    return matrix;
}

// The plain values, which both filers read with the same operations.

template <class Filer>
void readValue(Filer& filer, double& value)
{
    value = filer.readDouble();
}

template <class Filer>
void readValue(Filer& filer, bool& value)
{
    value = filer.readBool();
}

template <class Filer>
void readValue(Filer& filer, std::int32_t& value)
{
    value = filer.readInt16();
}

template <class Filer>
void readValue(Filer& filer, PvGePoint3d& value)
{
    value = filer.readPoint3d();
}

template <class Filer>
void readValue(Filer& filer, PvGeVector3d& value)
{
    value = filer.readVector3d();
}

/// The place of the entity field that a count counts.
template <bool Const>
std::size_t countedField(std::span<const Field<Const>> fields, std::size_t countPlace)
{
    for (std::size_t place = countPlace + 1; place < fields.size(); ++place) {
        if (fields[place].role != Role::Count && fields[place].target == fields[countPlace].target)
            return place;
    }
    throw PvError(PvResult::InvalidInput);
}

} // namespace

void writeDwg(PvDbDwgFiler& filer, std::span<const Field<true>> fields)
{
    for (const Field<true>& field : fields) {
        const bool counting = field.role == Role::Count;
        std::visit(Overloaded{
                       [&](const double* value) { filer.writeDouble(*value); },
                       [&](const bool* value) { filer.writeBool(*value); },
                       [&](const std::int32_t* value) { filer.writeInt16(static_cast<std::int16_t>(*value)); },
                       [&](const PvGePoint3d* value) { filer.writePoint3d(*value); },
                       [&](const PvGeVector3d* value) { filer.writeVector3d(*value); },
                       [&](const PvGeMatrix3d* value) { writeMatrixDwg(filer, *value); },
                       [&](const PvDbEntityPtr* entity) {
                           if (counting)
                               filer.writeBool(*entity != nullptr);
                           else if (*entity || field.role != Role::OptionalEntity)
                               writeCreationEntity(filer, entity->get());
                       },
                       [&](const PvDbEntityPtrArray* entities) {
                           if (counting) {
                               filer.writeInt32(static_cast<std::int32_t>(entities->size()));
                               return;
                           }
                           for (const PvDbEntityPtr& entity : *entities)
                               writeCreationEntity(filer, entity.get());
                       },
                       [&](const SweepOptionsRecord* options) { writeDwg(filer, sweepOptionFields(*options)); },
                   },
                   field.target);
    }
}

void readDwg(PvDbDwgFiler& filer, std::span<const Field<false>> fields)
{
    if (fields.size() > kMostFields)
        throw PvError(PvResult::InvalidInput);
    // Which optional entities their counts said are filed.
    std::bitset<kMostFields> filed;
    for (std::size_t place = 0; place < fields.size(); ++place) {
        const Field<false>& field = fields[place];
        const bool counting = field.role == Role::Count;
        std::visit(Overloaded{
                       [&](auto* value) { readValue(filer, *value); },
                       [&](PvGeMatrix3d* value) { *value = readMatrixDwg(filer); },
                       [&](PvDbEntityPtr* entity) {
                           if (counting)
                               filed[countedField(fields, place)] = filer.readBool();
                           else if (field.role != Role::OptionalEntity || filed[place])
                               *entity = readCreationEntity(filer);
                           else
                               *entity = nullptr;
                       },
                       [&](PvDbEntityPtrArray* entities) {
                           if (counting) {
                               // Each entity takes at least its 32-bit type code.
                               entities->resize(filer.readCount(PvMinBits::Int));
                               return;
                           }
                           for (PvDbEntityPtr& entity : *entities)
                               entity = readCreationEntity(filer);
                       },
                       [&](SweepOptionsRecord* options) { readDwg(filer, sweepOptionFields(*options)); },
                   },
                   field.target);
    }
}

void writeDxf(PvDbDxfFiler& filer, std::span<const Field<true>> fields, std::span<const int> dxfOrder)
{
    for (const int group : dxfOrder) {
        for (const Field<true>& field : fields) {
            if (field.group != group || field.role == Role::Count)
                continue;
            std::visit(
                Overloaded{
                    [&](const double* value) { filer.writeDouble(group, *value); },
                    [&](const bool* value) { filer.writeBool(group, *value); },
                    [&](const std::int32_t* value) { filer.writeInt16(group, static_cast<std::int16_t>(*value)); },
                    [&](const PvGePoint3d* value) { filer.writePoint3d(group, *value); },
                    [&](const PvGeVector3d* value) { filer.writeVector3d(group, *value); },
                    [&](const PvGeMatrix3d* value) { writeMatrixDxf(filer, group, *value); },
                    [&](const PvDbEntityPtr* entity) {
                        if (*entity || field.role != Role::OptionalEntity)
                            writeCreationEntityDxf(filer, group, entity->get(), kEntitySizeGroup);
                    },
                    [&](const PvDbEntityPtrArray* entities) {
                        for (const PvDbEntityPtr& entity : *entities)
                            writeCreationEntityDxf(filer, group, entity.get(), kEntitySizeGroup);
                    },
                    [&](const SweepOptionsRecord* options) {
                        writeDxf(filer, sweepOptionFields(*options), kSweepOptionsDxfOrder);
                    },
                },
                field.target);
        }
    }
}

namespace {

void readGroups(PvDbDxfFiler& filer, std::span<const Field<false>> fields)
{
    for (const Field<false>& field : fields) {
        if (auto* const* entities = std::get_if<PvDbEntityPtrArray*>(&field.target))
            (*entities)->clear();
    }
    for (const int group : filer.groups()) {
        const auto found = std::find_if(fields.begin(), fields.end(), [&](const Field<false>& field) {
            return field.group == group && field.role != Role::Count;
        });
        if (found == fields.end())
            continue;
        std::visit(Overloaded{
                       [&](auto* value) { readValue(filer, *value); },
                       [&](PvGeMatrix3d* value) { *value = readMatrixDxf(filer, found->role != Role::AnyGroupMatrix); },
                       [&](PvDbEntityPtr* entity) { *entity = readCreationEntityDxf(filer, kEntitySizeGroup); },
                       [&](PvDbEntityPtrArray* entities) {
                           entities->push_back(readCreationEntityDxf(filer, kEntitySizeGroup));
                       },
                       // The options take the rest of the subclass.
                       [&](SweepOptionsRecord* options) {
                           filer.pushBackItem();
                           readGroups(filer, sweepOptionFields(*options));
                       },
                   },
                   found->target);
    }
}

} // namespace

void readDxf(PvDbDxfFiler& filer, std::span<const Field<false>> fields)
{
    try {
        readGroups(filer, fields);
    } catch (const PvError&) {
        throw PvError(PvResult::BadDxfSequence);
    }
}

} // namespace PvDbSurfaceFields
