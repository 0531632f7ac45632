/// Drawings that tests write as DXF text, group by group, each as its text and as its binary form, and where the
/// ink of a picture lies.
#pragma once

#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/PictureInk.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

class PvDbDatabase;
class PvDbEntity;
class PvDbHostAppServices;
class PvDbObject;

/// Joins numbers and texts into groups separated by bars, each closed by one; numbers keep every digit.
template <typename... Values>
std::string groups(const Values&... values)
{
    std::ostringstream joined;
    joined.precision(17);
    ((joined << values << '|'), ...);
    return joined.str();
}

/// A DXF file of R2000 from groups and values separated by bars. `tables` are the records of a TABLES section.
std::string dxfFile(const std::string& blocks, const std::string& entities, const std::string& tables = {});
/// A block definition of these entities.
std::string block(const std::string& name, const std::string& entities);
/// A reference to the block at the origin, scaled alike on each axis.
std::string insert(const std::string& name, const std::string& scale = "1");

/// Where a reference places its block, and how it scales and turns it.
struct Placement {
    double x = 0, y = 0, z = 0;
    double xScale = 1, yScale = 1;
    double rotation = 0;
};
std::string insert(const std::string& name, const Placement& placement);

/// The table of viewports with the active one alone, in perspective, looking down from straight above, as high as
/// `side`, at the middle of the square from (0, 0) to (side - 1, side - 1): of a picture `side` pixels a side whose
/// drawing spans that square, it shows the plane of the drawing nearly as a parallel view does.
std::string perspectiveViewFromAbove(int side);

/// A paper viewport of that number, centred at `x` on the sheet, that looks at the model at (`lookAtX`, `lookAtY`)
/// with as much of it as it is high, its view turned by `twist` degrees: the first is the sheet's own.
std::string sheetViewport(int number, double x, double width, double lookAtX, double lookAtY, double twist);

/// The same groups in binary DXF.
std::string binaryDxf(const std::string& text);

/// The two forms of one DXF file.
struct DxfForm {
    const char* name;
    bool isBinary;
    std::string (*of)(const std::string& text);
};
inline constexpr DxfForm kDxfForms[] = {
    {"text", false, [](const std::string& text) { return text; }},
    {"binary", true, binaryDxf},
};

/// The columns and rows between the first and last pixel that is not white.
struct Ink {
    int left = 0, right = -1, top = 0, bottom = -1;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Ink inkOf(const LoadedPicture& picture);
/// The share of the ink of `picture` that lies within `reach` pixels of ink of `other`, which is turned over left to
/// right first where `isMirrored`; 1 when `picture` has no ink. The pictures are of one size.
double shareOfInkNear(const LoadedPicture& picture, const LoadedPicture& other, bool isMirrored, int reach = 1);

/// The versions of DWG whose entities are records of their own.
inline constexpr DwgVersion kDwgObjectVersions[] = {DwgVersion::R13,   DwgVersion::R14,   DwgVersion::R2000,
                                                    DwgVersion::R2004, DwgVersion::R2007, DwgVersion::R2010,
                                                    DwgVersion::R2013};
/// Calls `visit` for each entity of every block, open for write, and then for the vertices, faces and attributes
/// that it owns.
void forEachEntity(PvDbDatabase& drawing, const std::function<void(PvDbEntity&)>& visit);
/// Puts the pieces that each entity of model space for which `isExploded` holds explodes into there in its place, and
/// erases the entity.
void explodeInModel(PvDbDatabase& drawing, const std::function<bool(const PvDbEntity&)>& isExploded);
/// Every entity of every block of the drawing, and every vertex, face and attribute that one owns, written as its DWG
/// record of that version, and read back in its place as a load reads it.
void refileThroughDwg(PvDbDatabase& drawing, DwgVersion version);
/// Every object of the drawing for which `isRefiled` holds, written as its DWG record of that version and read back in
/// its place, as a load reads it.
void refileObjectsThroughDwg(PvDbDatabase& drawing, DwgVersion version,
                             const std::function<bool(const PvDbObject&)>& isRefiled);
/// Every layout written as its DWG record of that version and read back in its place, as a load reads it.
void refileLayoutsThroughDwg(PvDbDatabase& drawing, DwgVersion version);
/// The versions of DXF that the writer of a record knows.
inline constexpr DwgVersion kDxfRecordVersions[] = {DwgVersion::R12,   DwgVersion::R13,   DwgVersion::R14,
                                                    DwgVersion::R2000, DwgVersion::R2004, DwgVersion::R2007,
                                                    DwgVersion::R2010, DwgVersion::R2013};
/// Whether DXF files of the version have a record for the entity's kind: R12 files have none for those that came
/// later, such as ellipses, splines and hatches.
bool hasDxfRecordIn(const PvDbEntity& entity, DwgVersion version);
/// The object's own DXF record of that version, as ASCII DXF, without the entities that it owns.
std::string dxfRecordOf(const PvDbObject& object, DwgVersion version);
/// Reads such a record into the object, as a load reads it.
void readDxfRecord(PvDbObject& object, const std::string& record, DwgVersion version);
/// The same as refileObjectsThroughDwg, through the DXF records of the version.
void refileObjectsThroughDxf(PvDbDatabase& drawing, DwgVersion version,
                             const std::function<bool(const PvDbObject&)>& isRefiled);
/// The same as refileThroughDwg, through DXF records: every entity that the version has a record for.
void refileThroughDxf(PvDbDatabase& drawing, DwgVersion version);
/// Takes the objects of the drawing, which a save's conversion left as a file of its content version holds them, as a
/// load finds them: yet to be composed from that version, and composes them as the load of a DWG or DXF file does.
void finishLoadOfWhatWasSaved(PvDbDatabase& drawing, bool wasDxf);
/// The model space fitted into a picture of that many pixels a side.
PictureInk modelPicture(PvDbDatabase& drawing, int side);
/// The sheet "Layout1" in a picture of that many pixels a side, drawn by that device.
PvSmartPtr<PvGiRasterImage> firstSheetPicture(PvDbDatabase& drawing, int side, PvStringView device);
/// Expects the DXF file, read anew and refiled through DWG in each of kDwgObjectVersions, to give the model picture
/// `fromDxf` that it gives as it is read: of the same size, and at least `likeness` alike.
void expectAlikeThroughEachDwgVersion(PvDbHostAppServices& host, const std::filesystem::path& file,
                                      const PictureInk& fromDxf, int side, double likeness, std::string_view name);
