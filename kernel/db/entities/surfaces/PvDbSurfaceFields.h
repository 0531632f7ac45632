/// The fields that the lofted, extruded, swept and revolved surfaces file after a surface's own. Each kind lists
/// its fields once, in DWG order and each with its DXF group, and gives the order of the groups in DXF; the DWG
/// and DXF filers both walk that one table, so that the two formats cannot disagree on a field.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurfaceOptions.h"

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

class PvDbDwgFiler;
class PvDbDxfFiler;

namespace PvDbSurfaceFields {

/// The group of a field that DXF does not file.
inline constexpr int kNoGroup = -1;

enum class Role : std::uint8_t {
    Value,
    /// DWG only, ahead of the entities it counts: a list's size as a 32-bit integer, or a flag that says whether
    /// an optional entity is filed.
    Count,
    /// An entity filed only when there is one, as its count says in DWG.
    OptionalEntity,
    /// A matrix whose DXF reading takes the sixteen values after its group whatever their groups; the other
    /// matrices must have their own group sixteen times.
    AnyGroupMatrix,
};

/// One filed member: a 32-bit integer is filed as 16 bits, a matrix as its sixteen entries row by row, an entity
/// as a creation entity, and the sweep options as a table of their own that begins at the field's group.
template <bool Const>
struct Field {
    template <class T>
    using Ref = std::conditional_t<Const, const T*, T*>;
    using Target =
        std::variant<Ref<double>, Ref<bool>, Ref<std::int32_t>, Ref<PvGePoint3d>, Ref<PvGeVector3d>, Ref<PvGeMatrix3d>,
                     Ref<PvDbEntityPtr>, Ref<PvDbEntityPtrArray>, Ref<SweepOptionsRecord>>;

    int group = kNoGroup;
    Target target;
    Role role = Role::Value;
};

template <class T>
Field<std::is_const_v<T>> field(int group, T& member)
{
    return {group, &member};
}

template <class T>
Field<std::is_const_v<T>> count(T& entities)
{
    return {kNoGroup, &entities, Role::Count};
}

template <class T>
Field<std::is_const_v<T>> optionalEntity(int group, T& entity)
{
    return {group, &entity, Role::OptionalEntity};
}

template <class T>
Field<std::is_const_v<T>> anyGroupMatrix(int group, T& matrix)
{
    return {group, &matrix, Role::AnyGroupMatrix};
}

/// The fields in table order.
void writeDwg(PvDbDwgFiler& filer, std::span<const Field<true>> fields);
void readDwg(PvDbDwgFiler& filer, std::span<const Field<false>> fields);
/// The fields of each group in `dxfOrder` in turn.
void writeDxf(PvDbDxfFiler& filer, std::span<const Field<true>> fields, std::span<const int> dxfOrder);
/// Reads the groups from the one at hand to the end of the subclass, in any order, after emptying the lists;
/// groups of no field are passed over. Any error is BadDxfSequence.
void readDxf(PvDbDxfFiler& filer, std::span<const Field<false>> fields);

} // namespace PvDbSurfaceFields
