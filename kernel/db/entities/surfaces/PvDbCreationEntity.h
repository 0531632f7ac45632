/// The entities that a lofted, extruded, swept or revolved surface was made from. They belong to the surface alone
/// and are filed inside its record: a type code, then ACIS data or a small bit-coded record of their geometry.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvDbDwgFiler;
class PvDbDxfFiler;

namespace PvDbCreationCode {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t k2dPolyline = 15;
inline constexpr std::int32_t k3dPolyline = 16;
inline constexpr std::int32_t kArc = 17;
inline constexpr std::int32_t kCircle = 18;
inline constexpr std::int32_t kLine = 19;
inline constexpr std::int32_t kEllipse = 35;
inline constexpr std::int32_t kSpline = 36;
inline constexpr std::int32_t kRegion = 37;
inline constexpr std::int32_t k3dSolid = 38;
inline constexpr std::int32_t kBody = 39;
inline constexpr std::int32_t kLightweightPolyline = 77;
inline constexpr std::int32_t kHelix = 501;
} // namespace PvDbCreationCode

/// The code that files the entity; 0 for none.
std::int32_t pvDbCreationEntityCode(const PvDbEntity* entity);

void writeCreationEntity(PvDbDwgFiler& filer, const PvDbEntity* entity);
/// Throws ObjectImproperlyRead when the geometry's bit count runs past the record.
PvDbEntityPtr readCreationEntity(PvDbDwgFiler& filer);

/// The code goes in `codeGroup`, the bit count of geometry bytes in `sizeGroup`, the bytes in 310 chunks.
void writeCreationEntityDxf(PvDbDxfFiler& filer, int codeGroup, const PvDbEntity* entity, int sizeGroup);
/// Called with the code group just read. Throws BadDxfSequence when geometry bytes come without their size group.
PvDbEntityPtr readCreationEntityDxf(PvDbDxfFiler& filer, int sizeGroup);

/// The geometry of an entity of one of the codes filed as bytes, at the file version; padded to whole 16-bit words
/// with 0xCC. Other codes give no bytes.
PvBinaryData pvDbCreationGeometryBytes(const PvDbEntity& entity, std::int32_t code, DwgVersion version,
                                       std::uint64_t* bitCount = nullptr);

/// What a surface keeps of a profile it is made from.
PvDbEntityPtr convertProfileEntity(const PvDbEntity* entity);
PvDbEntityPtrArray convertProfileEntities(const PvDbEntityPtrArray& entities);
