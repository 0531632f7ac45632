/// How the ACIS data of a solid, body or region travels in DWG and DXF records: the ACIS version for each file
/// version, SAT blocks or SAB bytes in DWG, SAT lines in DXF groups 1 and 3, and the character swap that files apply
/// to SAT text.
#pragma once

#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class PvDbDwgFiler;
class PvDbDxfFiler;
class PvDbFiler;

namespace PvAcisVersion {
inline constexpr std::uint32_t k106 = 106;
inline constexpr std::uint32_t k400 = 400;
inline constexpr std::uint32_t k20800 = 20800;
inline constexpr std::uint32_t k21200 = 21200;
inline constexpr std::uint32_t k21500 = 21500;
inline constexpr std::uint32_t k21800 = 21800;
} // namespace PvAcisVersion

/// The forms of an ACIS block in a DWG record.
enum class PvDwgAcisForm : std::int16_t { Sat = 1, Sab = 2 };

/// SAT text in DWG blocks of at most this many bytes, and in DXF strings of at most this many.
inline constexpr std::size_t kDwgSatBlockSize = 4096;
inline constexpr std::size_t kDxfSatStringSize = 255;
/// The writer that SAT text made here names in its product line.
inline constexpr std::string_view kPvAcisProductId = "Plotvane solid writer version 1.0";

/// The version that a file of the filer's version receives; 0 (the data's own) for filers other than the file filer.
/// From 21200 on it is at most the model's own version, and never below 400. A version newer than the newest known
/// throws InvalidInput.
std::uint32_t pvAcisVersionForFiler(const PvDbFiler& filer, PvModelerGeometry* modeler);

/// Swaps the printable characters that files store swapped (159 minus the byte); tabs become spaces.
void pvTransformAcisText(std::span<std::uint8_t> bytes);

/// Loads ACIS bytes into the model in `field`, or into a new placeholder there; a failure throws.
void pvLoadAcisData(PvModelerGeometryPtr& field, PvStreamBuf& stream, bool saveFlag);

/// Writes the ACIS block: SAT blocks up to R2000, SAB from R2004 on, falling back to SAT, then to an empty block.
/// True when data was written.
bool pvDwgWriteAcisData(PvDbDwgFiler& filer, PvModelerGeometry* modeler, bool saveFlag);
/// Reads one ACIS block into `field`: null for an empty block; else the model there, or a new placeholder, loads it.
void pvDwgReadAcisData(PvDbDwgFiler& filer, PvModelerGeometryPtr& field, bool saveFlag);

/// Group 70, then the SAT text in groups 3 and 1; when the modeler cannot save, an empty body.
void pvDxfWriteAcisData(PvDbDxfFiler& filer, PvModelerGeometry* modeler);
/// The SAT text of groups 1 and 3 up to the end of the subclass, as the modeler reads it.
PvBinaryData pvDxfReadAcisData(PvDbDxfFiler& filer);

/// The 16 bytes of a GUID, as its four fields.
struct PvGUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool operator==(const PvGUID&) const = default;
};
/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
PvString pvGuidToString(const PvGUID& guid);
/// The form that pvGuidToString writes, in either case; anything else throws InvalidInput.
PvGUID pvGuidFromString(PvStringView text);
