#include "kernel/db/io/dwg/r12/PvDwgR12FileLoader.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockEnd.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/entities/PvDbSequenceEnd.h"
#include "kernel/db/entities/PvEntitySeqEndContainer.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbShape.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/io/dwg/PvDwgChecksumPolicy.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/r12/PvDwgR12XData.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformFileMapping.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

/// Offsets in the file header.
constexpr std::uint64_t kHeaderRevisionOffset = 0x11;
constexpr std::uint64_t kSectionsOffset = 0x14;
constexpr std::uint64_t kFirstTablesOffset = 0x2C;
constexpr std::uint64_t kInsBaseOffset = 0x5E;
constexpr std::uint64_t kCurrentLayerOffset = 0x14A;
constexpr std::uint64_t kCurrentTextStyleOffset = 0x18E;
constexpr std::uint64_t kCurrentLinetypeOffset = 0x31D;
constexpr std::uint64_t kCurrentDimStyleOffset = 0x52C;
constexpr std::uint64_t kCurrentViewportOffset = 0x635;
constexpr std::uint64_t kCurrentUcsOffset = 0x510;
constexpr std::uint64_t kCurrentPaperUcsOffset = 0x62F;
constexpr std::uint64_t kUcsTableOffset = 0x3EF;
constexpr std::uint64_t kViewportTableOffset = 0x500;
constexpr std::uint64_t kRegAppTableOffset = 0x512;
constexpr std::uint64_t kDimStyleTableOffset = 0x522;
constexpr std::uint64_t kVxTableOffset = 0x69F;
constexpr std::uint32_t kLow30Bits = 0x3FFFFFFF;
constexpr std::uint32_t kJumpToExtras = 0x80000000;

/// Texts of fixed size in table records.
constexpr std::size_t kRecordNameSize = 32;
constexpr std::size_t kLinetypeDescriptionSize = 48;
constexpr std::size_t kFontNameSize = 64;
constexpr int kMaxDashes = 12;
/// The generation flags of a text style.
constexpr std::uint8_t kTextBackwards = 2, kTextUpsideDown = 4;
/// The bits of a viewport's UCS icon.
constexpr std::int16_t kUcsIconVisible = 1, kUcsIconAtOrigin = 2;
/// Render modes of views beyond the last that R12 knows read as 0.
constexpr std::int16_t kLastR12RenderMode = 6;

/// Entity record types.
enum EntityType : std::uint8_t {
    kLine = 1,
    kPoint,
    kCircle,
    kShape,
    kText = 7,
    kArc,
    kTrace,
    kSolid = 11,
    kBlockBegin,
    kBlockEnd,
    kInsert,
    kAttributeDefinition,
    kAttribute,
    kSequenceEnd,
    kJump,
    kPolyline,
    kVertex,
    kLine3d,
    kFace3d,
    kDimension,
    kViewport,
    kEndOfEntities = 0xFF,
};
constexpr std::uint8_t kErasedBit = 0x80;

/// The curve that a fitted polyline or mesh follows; a number that names none gives none.
PvDbSmoothing smoothingOf(std::int16_t curveType)
{
    using enum PvDbSmoothing;
    for (const PvDbSmoothing smoothing : {Quadratic, Cubic, Bezier})
        if (curveType == static_cast<std::int16_t>(smoothing))
            return smoothing;
    return None;
}

bool isValidType(std::uint8_t type)
{
    return (type >= kLine && type <= kShape) || (type >= kText && type <= kTrace) ||
           (type >= kSolid && type <= kViewport);
}

/// The codes by which a damaged record fails, whose message a load without recovery places in the file.
constexpr PvResult kDamageErrors[] = {PvResult::InvalidInput,         PvResult::IllegalEntityType,
                                      PvResult::CrcDoesNotMatch,      PvResult::UnexpectedEndOfFile,
                                      PvResult::InvalidIndex,         PvResult::OutOfRange,
                                      PvResult::ObjectImproperlyRead, PvResult::DwgFileNeedsRecovery};

/// Called while `error` is handled: throws it with `where` beneath its message, or throws it again as it is when it
/// already says more or fails for another reason than damage.
[[noreturn]] void throwPlaced(const PvError& error, const PvString& where)
{
    if (error.previous() ||
        std::find(std::begin(kDamageErrors), std::end(kDamageErrors), error.code()) == std::end(kDamageErrors))
        throw;
    throw PvError(error.code(), error.message(), PvError(where));
}

/// Whether nothing but zero bytes lies from `start` to the end of the file, as where a failed copy left its tail. Read
/// a piece at a time up to the first byte that is not zero: a recovery asks at each damaged record.
bool isZeroToTheEnd(PvStreamBuf& file, std::uint64_t start)
{
    constexpr std::uint64_t kPieceBytes = std::uint64_t{64} << 10;
    // Nothing but zeros lies in the hole in which a mapped file ends.
    const std::optional<std::span<const std::uint8_t>> inPlace = file.contiguousBytes();
    const std::uint64_t length =
        inPlace ? std::min<std::uint64_t>(pvStoredByteCount(*inPlace), file.length()) : file.length();
    file.seek(static_cast<std::int64_t>(std::min(start, length)));
    for (std::uint64_t at = std::min(start, length); at < length; at += kPieceBytes) {
        const PvBinaryData piece = file.readBytes(std::min(kPieceBytes, length - at));
        if (std::any_of(piece.begin(), piece.end(), [](std::uint8_t byte) { return byte != 0; }))
            return false;
    }
    return true;
}

/// The names of the entity types, as a recovery reports them.
std::u16string_view typeName(std::uint8_t type)
{
    static constexpr std::pair<std::uint8_t, std::u16string_view> kNames[] = {
        {kLine, u"LINE"},         {kPoint, u"POINT"},         {kCircle, u"CIRCLE"},
        {kShape, u"SHAPE"},       {kText, u"TEXT"},           {kArc, u"ARC"},
        {kTrace, u"TRACE"},       {kSolid, u"SOLID"},         {kBlockBegin, u"BLOCK"},
        {kBlockEnd, u"ENDBLK"},   {kInsert, u"INSERT"},       {kAttributeDefinition, u"ATTDEF"},
        {kAttribute, u"ATTRIB"},  {kSequenceEnd, u"SEQEND"},  {kJump, u"JUMP"},
        {kPolyline, u"POLYLINE"}, {kVertex, u"VERTEX"},       {kLine3d, u"3DLINE"},
        {kFace3d, u"3DFACE"},     {kDimension, u"DIMENSION"}, {kViewport, u"VIEWPORT"},
    };
    const auto named = std::ranges::find(kNames, type, &std::pair<std::uint8_t, std::u16string_view>::first);
    return named == std::end(kNames) ? std::u16string_view() : named->second;
}

/// The sentinel that opens the second file header of R11 and later files.
constexpr std::array<std::uint8_t, 64> kSecondHeaderSentinel = {
    0x8D, 0xD4, 0x82, 0x13, 0xC1, 0x73, 0x77, 0x93, 0x85, 0x8D, 0xF5, 0x02, 0x37, 0x93, 0x7B, 0xD9,
    0xD5, 0xF9, 0xD3, 0xBB, 0x0A, 0xA9, 0x69, 0xA6, 0xCD, 0x1C, 0x87, 0xC7, 0xEE, 0x80, 0x4B, 0x17,
    0x2A, 0x06, 0x2C, 0x44, 0xF5, 0x56, 0x96, 0x59, 0x32, 0xE3, 0x78, 0x38, 0x11, 0x7F, 0xB4, 0xE8,
    0x29, 0x8D, 0xD1, 0x49, 0xA9, 0x73, 0x1F, 0xEA, 0x99, 0xDE, 0x32, 0xF9, 0x4D, 0x0A, 0xE0, 0x19};

/// The table of each kind of descriptor that the second file header gives; kind 4 names none.
using Table = PvDwgR12FileLoader::Table;
constexpr Table kSecondHeaderTables[] = {
    Table::TableCount, Table::Block, Table::Layer,    Table::TextStyle, Table::TableCount, Table::Linetype,
    Table::View,       Table::Ucs,   Table::Viewport, Table::RegApp,    Table::DimStyle,   Table::Vx,
};

/// The sentinels around the entity section, by which a recovery finds it when the file header is damaged.
constexpr std::array<std::uint8_t, 16> kEntitiesStartSentinel = {0xC4, 0x6E, 0x68, 0x54, 0xF8, 0x6E, 0x33, 0x30,
                                                                 0x63, 0x3E, 0xC1, 0x85, 0x2A, 0xDC, 0x94, 0x01};
constexpr std::array<std::uint8_t, 32> kEntitiesEndSentinel = {
    0x3B, 0x91, 0x97, 0xAB, 0x07, 0x91, 0xCC, 0xCF, 0x9C, 0xC1, 0x3E, 0x7A, 0xD5, 0x23, 0x6B, 0xFE,
    0xDB, 0xEF, 0xB3, 0xF0, 0xC7, 0x3E, 0x6D, 0xA6, 0xC9, 0xB6, 0x24, 0x5C, 0x4C, 0x6F, 0x32, 0xCB};

/// A search for the next record through damaged bytes reads at most this many times the file's length.
constexpr std::uint64_t kSearchBudgetPerFileByte = 8;

/// The flag bits of an entity record.
struct EntityFlag {
    static constexpr std::uint8_t kColor = 0x01;
    static constexpr std::uint8_t kLinetype = 0x02;
    static constexpr std::uint8_t kElevation = 0x04;
    static constexpr std::uint8_t kThickness = 0x08;
    static constexpr std::uint8_t kHandle = 0x20;
    static constexpr std::uint8_t kExtraFlags = 0x40;
    static constexpr std::uint8_t kHasAttributes = 0x80;
    static constexpr std::uint8_t kExtendedData = 0x02;
    static constexpr std::uint8_t kPaperSpace = 0x04;
};

/// The linetype numbers with a meaning of their own.
constexpr std::int16_t kLinetypeByBlock = 32766;
constexpr std::int16_t kLinetypeByLayer = 32767;
constexpr std::uint8_t kShortLinetypeByBlock = 255;
/// Files of R10 and older also give ByLayer so.
constexpr std::int16_t kShortLinetypeByLayer = 256;

/// A record flag that marks a record kept only while something refers to it.
constexpr std::uint8_t kRecordReferencedOnly = 0x80;
constexpr std::uint8_t kRecordXrefResolved = 32;

/// How a header variable is stored at its place in the header.
/// A colour is its index; a time is a julian day and the milliseconds past its midnight, and a local time is one of
/// the clock where the drawing was made.
enum class Stored : std::uint8_t { Flag, Int16, Byte, Double, Point2d, Point3d, Text16, ColorIndex, Time, LocalTime };

std::uint64_t sizeOf(Stored stored)
{
    constexpr std::uint64_t kSizes[] = {2, 2, 1, 8, 16, 24, 16, 2, 8, 8};
    return kSizes[static_cast<std::size_t>(stored)];
}

struct HeaderField {
    std::uint16_t offset;
    Stored stored;
    PvDbVar var;
};

using enum Stored;
using V = PvDbVar;

/// The header variables at their offsets. Older versions end the header earlier, and have only the fields before.
constexpr HeaderField kHeaderFields[] = {
    {0x05E, Point3d, V::INSBASE},    {0x078, Point3d, V::EXTMIN},      {0x090, Point3d, V::EXTMAX},
    {0x0A8, Point2d, V::LIMMIN},     {0x0B8, Point2d, V::LIMMAX},      {0x128, Flag, V::ORTHOMODE},
    {0x12A, Flag, V::REGENMODE},     {0x12C, Flag, V::FILLMODE},       {0x12E, Flag, V::QTEXTMODE},
    {0x132, Double, V::LTSCALE},     {0x13A, Double, V::TEXTSIZE},     {0x142, Double, V::TRACEWID},
    {0x164, Int16, V::LUNITS},       {0x166, Int16, V::LUPREC},        {0x17A, Double, V::SKETCHINC},
    {0x182, Double, V::FILLETRAD},   {0x18A, Int16, V::AUNITS},        {0x18C, Int16, V::AUPREC},
    {0x192, Int16, V::ATTMODE},      {0x1A3, Double, V::Dimscale},     {0x1AB, Double, V::Dimasz},
    {0x1B3, Double, V::Dimexo},      {0x1BB, Double, V::Dimdli},       {0x1C3, Double, V::Dimexe},
    {0x1CB, Double, V::Dimtp},       {0x1D3, Double, V::Dimtm},        {0x1DB, Double, V::Dimtxt},
    {0x1E3, Double, V::Dimcen},      {0x1EB, Double, V::Dimtsz},       {0x1F3, Byte, V::Dimtol},
    {0x1F4, Byte, V::Dimlim},        {0x1F5, Byte, V::Dimtih},         {0x1F6, Byte, V::Dimtoh},
    {0x1F7, Byte, V::Dimse1},        {0x1F8, Byte, V::Dimse2},         {0x1F9, Byte, V::Dimtad},
    {0x1FA, Flag, V::LIMCHECK},      {0x229, Double, V::ELEVATION},    {0x231, Double, V::THICKNESS},
    {0x2E5, Byte, V::Dimzin},        {0x2E6, Double, V::Dimrnd},       {0x2EE, Double, V::Dimdle},
    {0x33F, Flag, V::USRTIMER},      {0x343, Flag, V::SKPOLY},         {0x353, Double, V::ANGBASE},
    {0x35B, Flag, V::ANGDIR},        {0x35D, Int16, V::PDMODE},        {0x35F, Double, V::PDSIZE},
    {0x367, Double, V::PLINEWID},    {0x3D5, Int16, V::SPLINESEGS},    {0x3D7, Flag, V::SPLFRAME},
    {0x3DD, Double, V::CHAMFERA},    {0x3E5, Double, V::CHAMFERB},     {0x3FB, Point3d, V::UCSORG},
    {0x413, Point3d, V::UCSXDIR},    {0x42B, Point3d, V::UCSYDIR},     {0x47D, Byte, V::Dimtofl},
    {0x4C0, Byte, V::Dimsah},        {0x4C1, Byte, V::Dimtix},         {0x4C2, Byte, V::Dimsoxd},
    {0x4C3, Double, V::Dimtvp},      {0x4F6, Int16, V::SURFU},         {0x4F8, Int16, V::SURFV},
    {0x4FA, Int16, V::SURFTYPE},     {0x4FC, Int16, V::SURFTAB1},      {0x4FE, Int16, V::SURFTAB2},
    {0x50C, Int16, V::SPLINETYPE},   {0x537, Int16, V::SHADEDGE},      {0x539, Int16, V::SHADEDIF},
    {0x53B, Int16, V::UNITMODE},     {0x5DF, Double, V::Dimtfac},      {0x5E7, Point3d, V::PUCSORG},
    {0x5FF, Point3d, V::PUCSXDIR},   {0x617, Point3d, V::PUCSYDIR},    {0x631, Flag, V::TILEMODE},
    {0x633, Flag, V::PLIMCHECK},     {0x637, Point3d, V::PEXTMIN},     {0x64F, Point3d, V::PEXTMAX},
    {0x667, Point2d, V::PLIMMIN},    {0x677, Point2d, V::PLIMMAX},     {0x687, Point3d, V::PINSBASE},
    {0x6A9, Int16, V::MAXACTVP},     {0x6AB, Double, V::Dimgap},       {0x6B3, Double, V::PELEVATION},
    {0x31B, ColorIndex, V::CECOLOR}, {0x31F, LocalTime, V::TDUCREATE}, {0x327, LocalTime, V::TDUUPDATE},
    {0x32F, Time, V::TDINDWG},       {0x337, Time, V::TDUSRTIMER},     {0x531, ColorIndex, V::Dimclrd},
    {0x533, ColorIndex, V::Dimclre}, {0x535, ColorIndex, V::Dimclrt},
};

/// The fields that only some versions or header revisions have, and those from AC1003 on.
constexpr HeaderField kPolylineGeneration{0x076, Flag, V::PLINEGEN};
constexpr HeaderField kPaperLinetypeScale{0x156, Byte, V::PSLTSCALE};
constexpr HeaderField kMirroredText{0x3ED, Flag, V::MIRRTEXT};
constexpr HeaderField kVisibilityRetained{0x6BB, Flag, V::VISRETAIN};
constexpr HeaderField kAlternateDimensionFields[] = {
    {0x3A1, Byte, V::Dimalt},    {0x3A2, Byte, V::Dimaltd},    {0x3A3, Byte, V::DIMASO},    {0x3A4, Byte, V::DIMSHO},
    {0x3A5, Text16, V::Dimpost}, {0x3B5, Text16, V::Dimapost}, {0x3C5, Double, V::Dimaltf}, {0x3CD, Double, V::Dimlfac},
};
/// The user variables, which the first files of revision 104 and below leave out: they read as 0.
constexpr HeaderField kUserVariables[] = {
    {0x36F, Int16, V::USERI1},  {0x371, Int16, V::USERI2},  {0x373, Int16, V::USERI3},  {0x375, Int16, V::USERI4},
    {0x377, Int16, V::USERI5},  {0x379, Double, V::USERR1}, {0x381, Double, V::USERR2}, {0x389, Double, V::USERR3},
    {0x391, Double, V::USERR4}, {0x399, Double, V::USERR5},
};
constexpr std::int16_t kLastRevisionWithoutUserVariables = 104;
constexpr std::int16_t kRevisionWithMirroredText = 81;
/// AC1005 and AC1006 files of a lower revision are read as of this one.
constexpr std::int16_t kLeastR10Revision = 160;
constexpr HeaderField kTreeDepth{0x158, Int16, V::TREEDEPTH};
/// A tree depth of 0, and the depth of every file before R12.
constexpr std::int16_t kDefaultTreeDepth = 3020;
/// The menu's name is in two parts, of 15 and 45 bytes.
constexpr std::uint64_t kMenuNameOffset = 0x194, kMenuNameRestOffset = 0x1FC;
constexpr std::size_t kMenuNameSize = 15, kMenuNameRestSize = 45;
/// The code page of the drawing's texts, from R11 on; a number outside 1 to 44 leaves the database's.
constexpr std::uint64_t kCodePageOffset = 0x3F9;
constexpr std::int16_t kLastR12CodePage = 44;
/// The name of the block that dimensions draw as their arrows.
constexpr std::uint64_t kHeaderArrowBlockOffset = 0x2F6;
constexpr std::size_t kHeaderArrowBlockSize = 31;
/// Four reals and four texts that the header keeps for no variable, written back as they were read.
constexpr std::uint64_t kReservedRealsOffset = 0x53F, kReservedTextsOffset = 0x55F;
constexpr std::size_t kReservedTextsSize = 4 * 32;
constexpr std::uint64_t kHandlingOffset = 0x4EC;
/// Whether entities have handles, and the next handle.
constexpr std::uint64_t kHandlingSize = sizeof(std::int16_t) + sizeof(std::uint64_t);
/// The current records of the header are given by their numbers.
constexpr std::uint64_t kRecordNumberSize = sizeof(std::int16_t);
/// The vertex flags that R12 files keep.
constexpr std::uint8_t kVertexFlagMask = 0x1F;
constexpr std::int16_t kRevisionWithVisibilityRetained = 205;
/// The revision of the header whose checksums are held to: its own, and those of its table records.
constexpr std::int16_t kRevisionWithCheckedCrc = 205;

/// Where the header ends, in each generation of the format.
std::uint64_t headerEnd(DwgVersion version)
{
    if (version <= DwgVersion::R2_6)
        return 0x3D5;
    if (version == DwgVersion::R9)
        return 0x3EF;
    if (version <= DwgVersion::R10)
        return 0x51E;
    return 0x6BF;
}

/// A text of a fixed number of bytes, which ends at the first 0 if there is one.
PvString readFixedText(PvFlatFiler& filer, std::size_t size)
{
    const PvBinaryData bytes = filer.stream().readBytes(size);
    const auto end = std::ranges::find(bytes, 0);
    return pvNarrowToWide(filer.codePage(),
                          {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())});
}

/// Stores one variable of the header, unless the header of the file's version ends before it.
void readHeaderField(PvDbDatabase& database, PvFlatFiler& filer, const HeaderField& field, std::uint64_t headerEnd)
{
    if (field.offset + sizeOf(field.stored) > headerEnd)
        return;
    filer.seek(field.offset);
    const PvDbVarKind kind = pvVarInfo(field.var).kind;
    PvDbVarValue value = 0;
    switch (field.stored) {
    case Flag: value = filer.readInt16() != 0; break;
    case Int16: value = filer.readInt16(); break;
    case Byte: value = filer.readUInt8(); break;
    case Double: value = filer.readDouble(); break;
    case Point2d: value = filer.readPoint2d(); break;
    case Point3d: {
        const PvGePoint3d point = filer.readPoint3d();
        value = kind == PvDbVarKind::Vector3d ? PvDbVarValue(point - PvGePoint3d::kOrigin) : PvDbVarValue(point);
        break;
    }
    case Text16: value = readFixedText(filer, sizeOf(Text16)); break;
    case ColorIndex: value = PvCmColor::fromIndex(filer.readInt16()); break;
    case Time:
    case LocalTime: {
        const auto julianDay = static_cast<std::uint32_t>(filer.readInt32());
        PvTimeStamp time(julianDay, static_cast<std::uint32_t>(filer.readInt32()));
        if (field.stored == LocalTime)
            time.localToUniversal();
        value = time;
        break;
    }
    }
    database.header().stored().set(field.var, value.convertedTo(kind));
}

/// Sizes of views too small for a view, as a damaged file may give them, read as 1.
double viewSize(double size)
{
    return size > PvViInfo::kMinSize ? size : 1.0;
}

[[noreturn]] void invalid()
{
    throw PvError(PvResult::InvalidInput);
}

/// Throws the code's error with what befell the file beneath its message.
[[noreturn]] void throwWithCause(PvResult code, const PvString& cause)
{
    const PvError error(code);
    throw PvError(error.code(), error.message(), PvError(cause));
}

} // namespace

PvDwgR12FileLoader::PvDwgR12FileLoader(DwgVersion version)
{
    if (version < DwgVersion::R2_4)
        throw PvError(PvResult::UnsupportedEarlyDwgFileVersion);
    setFileVersion({version, 0});
}

PvDwgR12FileLoader::~PvDwgR12FileLoader() = default;

void PvDwgR12FileLoader::setDatabase(PvDbDatabase& database)
{
    PvDbFilerController::setDatabase(database);
    m_filer = std::make_unique<PvFlatFiler>(*stream(), &database);
    attach(*m_filer);
    PvDbDatabase::FileState& state = database.file();
    state.type = PvDbFileType::Dwg;
    state.loadedVersion = fileVersion();
    database.setOriginalFileVersion(fileVersion());
}

void PvDwgR12FileLoader::loadDatabase()
{
    PvDbAuditInfo* info = auditInfo();
    if (!info)
        return loadEverything();
    info->setFixErrors(true);
    info->printInfo(pvMessageText(PvMessage::RecoverDwgFile));
    try {
        loadEverything();
    } catch (const PvError&) {
        endProgress();
        info->printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info->numErrors()));
        info->printInfo(pvMessageText(PvMessage::RecoveryFailed));
        throw;
    }
    info->printInfo(pvFormatMessage(PvMessage::TotalErrorsFoundDuringRecover, info->numErrors()));
}

void PvDwgR12FileLoader::loadEverything()
{
    PvDbDatabase& database = *this->database();
    const bool wasLoading = std::exchange(database.file().isLoading, true);
    const PvScopeExit restore([&] { database.file().isLoading = wasLoading; });
    startProgress(pvMessageText(auditInfo() ? PvMessage::RecoveringDwgFile : PvMessage::LoadingDwgFile));
    recoverHeader();
    // The database's new contents give the header the system's code page and the times of now; the file's stay.
    PvDbHeaderValues& header = database.header().stored();
    const PvDbHeaderValues fileHeader = header;
    database.initialize();
    header.DWGCODEPAGE = fileHeader.DWGCODEPAGE;
    for (PvTimeStamp PvDbHeaderValues::*time : {&PvDbHeaderValues::TDUCREATE, &PvDbHeaderValues::TDUUPDATE,
                                                &PvDbHeaderValues::TDINDWG, &PvDbHeaderValues::TDUSRTIMER})
        header.*time = fileHeader.*time;
    readTables();
    addActiveViewportOfHeader();
    // Entities may name layer "0" or linetype "Continuous" before the load is finished.
    pvDbRepairDefaultObjects(database);
    giveDimStylesTheStandardTextStyle();
    readBlockSection();
    readEntitySection();
    settleReferencedRecords();
    endProgress();
}

// The header

PvString PvDwgR12FileLoader::readText(std::size_t size)
{
    return readFixedText(*m_filer, size);
}

/// A recovery keeps what the header gave before its damage, and finds the entity section by its sentinels where the
/// header did not say where it lies. A header that fails its CRC is damaged too, though it reads: the second header
/// places the sections that it places outside the file, where they were taken for where they lie, and the drawing
/// was read empty.
void PvDwgR12FileLoader::recoverHeader()
{
    if (!auditInfo()) {
        try {
            return readHeader();
        } catch (const PvError& error) {
            throwPlaced(error, pvFormat(u"In the file header, at byte 0x%llX", stream()->tell()));
        }
    }
    try {
        readHeader();
        if (!m_headerFailsItsCrc)
            return;
    } catch (const PvError&) {
        reportFileDamage(pvMessageText(PvMessage::FileHeaderHasErrors), PvMessage::Skip);
    }
    if (isAtLeast(DwgVersion::R11Beta1)) {
        try {
            readSecondHeader();
        } catch (const PvError&) {
            reportFileDamage(pvMessageText(PvMessage::SecondFileHeaderHasErrors), PvMessage::Skip);
        }
    }
    findEntitySection();
}

std::optional<std::uint64_t> PvDwgR12FileLoader::findInFile(std::span<const std::uint8_t> pattern) const
{
    PvStreamBuf& file = *stream();
    file.rewind();
    const PvBinaryData bytes = file.readBytes(file.length());
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    if (found == bytes.end())
        return std::nullopt;
    return static_cast<std::uint64_t>(found - bytes.begin());
}

void PvDwgR12FileLoader::readSecondHeader()
{
    const std::optional<std::uint64_t> found = findInFile(kSecondHeaderSentinel);
    if (!found)
        return;
    PvStreamBuf& file = *stream();
    PvFlatFiler& filer = *m_filer;
    file.seek(static_cast<std::int64_t>(*found + kSecondHeaderSentinel.size()));
    filer.readInt16();
    filer.readInt16();
    // An address outside the file places nothing.
    const std::uint64_t length = file.length();
    const auto isLost = [&](std::uint32_t address) { return address == 0 || address >= length; };
    const auto fill = [&](std::uint32_t& field, std::uint32_t value) {
        if (isLost(field))
            field = value;
    };
    for (std::uint32_t* field : {&m_entitiesStart, &m_entitiesEnd, &m_blocksStart, &m_extrasStart})
        fill(*field, static_cast<std::uint32_t>(filer.readInt32()));
    const std::int16_t handling = filer.readInt16();
    const PvDbHandle seed = filer.readHandle();
    constexpr std::int16_t kLowByte = 0xFF;
    if (!m_hasHandseed && (handling & kLowByte) != 0) {
        database()->setHandseed(seed);
        m_hasHandseed = true;
    }
    const std::int16_t count = filer.readInt16();
    for (std::int16_t i = 0; i < count; ++i) {
        const auto kind = static_cast<std::uint16_t>(filer.readInt16());
        const auto recordSize = static_cast<std::uint16_t>(filer.readInt16());
        const auto records = static_cast<std::uint16_t>(filer.readInt16());
        const auto address = static_cast<std::uint32_t>(filer.readInt32());
        if (kind >= std::size(kSecondHeaderTables) || kSecondHeaderTables[kind] == TableCount)
            continue;
        TableSection& section = m_tables[kSecondHeaderTables[kind]];
        // A table that the first header places outside the file takes its whole descriptor from here.
        if (isLost(section.address) && !isLost(address)) {
            section = {recordSize, records, address};
            continue;
        }
        if (section.recordSize == 0)
            section.recordSize = recordSize;
        fill(section.count, records);
        fill(section.address, address);
    }
}

void PvDwgR12FileLoader::findEntitySection()
{
    // A sentinel that is not there leaves its bound unknown, rather than inside the file header.
    if (m_entitiesStart == 0) {
        if (const auto found = findInFile(kEntitiesStartSentinel))
            m_entitiesStart = static_cast<std::uint32_t>(*found + kEntitiesStartSentinel.size());
        else
            reportFileDamage(pvFormatMessage(PvMessage::UnableToRecoverAddressOfSection, u"Entities"),
                             PvMessage::Failed);
    }
    if (m_entitiesEnd == 0) {
        if (const auto found = findInFile(kEntitiesEndSentinel))
            m_entitiesEnd = static_cast<std::uint32_t>(*found);
        else if (m_entitiesStart)
            m_entitiesEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream()->length(), UINT32_MAX));
    }
}

void PvDwgR12FileLoader::readHeader()
{
    PvStreamBuf& file = *stream();
    PvFlatFiler& filer = *m_filer;
    file.seek(kHeaderRevisionOffset);
    m_headerRevision = filer.readInt16();
    if ((version() == DwgVersion::R10Beta || version() == DwgVersion::R10) && m_headerRevision < kLeastR10Revision)
        m_headerRevision = kLeastR10Revision;
    file.seek(kSectionsOffset);
    m_entitiesStart = static_cast<std::uint32_t>(filer.readInt32());
    m_entitiesEnd = static_cast<std::uint32_t>(filer.readInt32());
    m_blocksStart = static_cast<std::uint32_t>(filer.readInt32());
    m_blocksSize = static_cast<std::uint32_t>(filer.readInt32()) & kLow30Bits;
    m_extrasStart = static_cast<std::uint32_t>(filer.readInt32());
    m_extrasSize = static_cast<std::uint32_t>(filer.readInt32()) & kLow30Bits;
    if (m_extrasStart == 0)
        m_extrasStart = m_blocksStart + m_blocksSize;

    const auto readDescriptor = [&](Table table, std::uint64_t offset) {
        file.seek(static_cast<std::int64_t>(offset));
        TableSection& section = m_tables[table];
        section.recordSize = static_cast<std::uint16_t>(filer.readInt16());
        section.count = static_cast<std::uint32_t>(filer.readInt32());
        if (!isAtLeast(DwgVersion::R9) && offset < kInsBaseOffset)
            section.count &= 0xFFFF;
        section.address = static_cast<std::uint32_t>(filer.readInt32());
    };
    constexpr std::size_t kDescriptorSize = 10;
    constexpr Table kFirstTables[] = {Block, Layer, TextStyle, Linetype, View};
    for (std::size_t i = 0; i < std::size(kFirstTables); ++i)
        readDescriptor(kFirstTables[i], kFirstTablesOffset + i * kDescriptorSize);
    if (isAtLeast(DwgVersion::R10Beta)) {
        readDescriptor(Ucs, kUcsTableOffset);
        readDescriptor(Viewport, kViewportTableOffset);
        readDescriptor(DimStyle, kDimStyleTableOffset);
    }
    if (isAtLeast(DwgVersion::R11Beta1)) {
        constexpr std::int16_t kRevisionWithApplications = 160;
        if (m_headerRevision >= kRevisionWithApplications)
            readDescriptor(RegApp, kRegAppTableOffset);
        readDescriptor(Vx, kVxTableOffset);
    }

    const std::uint64_t end = headerEnd(version());
    // The code page comes first, for it decodes the texts of the header too.
    if (isAtLeast(DwgVersion::R11Beta1)) {
        file.seek(kCodePageOffset);
        const std::int16_t codePage = filer.readInt16();
        if (codePage >= 1 && codePage <= kLastR12CodePage)
            database()->header().stored().DWGCODEPAGE = static_cast<PvCodePageIndex>(codePage);
    }
    for (const HeaderField& field : kHeaderFields)
        readHeaderField(*database(), filer, field, end);
    if (isAtLeast(DwgVersion::R11Beta1))
        readHeaderField(*database(), filer, kPolylineGeneration, end);
    if (isAtLeast(DwgVersion::R12)) {
        readHeaderField(*database(), filer, kPaperLinetypeScale, end);
        readHeaderField(*database(), filer, kTreeDepth, end);
        if (database()->header().stored().TREEDEPTH == 0)
            database()->header().stored().TREEDEPTH = kDefaultTreeDepth;
    } else {
        database()->header().stored().PSLTSCALE = false;
        database()->header().stored().TREEDEPTH = kDefaultTreeDepth;
    }
    if (isAtLeast(DwgVersion::R2_6) || m_headerRevision > kLastRevisionWithoutUserVariables) {
        for (const HeaderField& field : kUserVariables)
            readHeaderField(*database(), filer, field, end);
    }
    if (kReservedTextsOffset + kReservedTextsSize <= end) {
        PvDbHeaderValues::Unnamed& reserved = database()->header().stored().unnamed;
        file.seek(kReservedRealsOffset);
        for (double& value : reserved.reals)
            value = filer.readDouble();
        for (PvString& text : reserved.texts)
            text = readText(kRecordNameSize);
    }
    if (kHeaderArrowBlockOffset + kHeaderArrowBlockSize <= end) {
        file.seek(kHeaderArrowBlockOffset);
        m_arrowBlockName = readText(kHeaderArrowBlockSize);
    }
    file.seek(kMenuNameOffset);
    PvString menuName = readText(kMenuNameSize);
    file.seek(kMenuNameRestOffset);
    menuName += readText(kMenuNameRestSize);
    database()->header().stored().MENUNAME = menuName;
    if (isAtLeast(DwgVersion::R2_6)) {
        for (const HeaderField& field : kAlternateDimensionFields)
            readHeaderField(*database(), filer, field, end);
    }
    if (m_headerRevision >= kRevisionWithMirroredText)
        readHeaderField(*database(), filer, kMirroredText, end);
    if (m_headerRevision >= kRevisionWithVisibilityRetained)
        readHeaderField(*database(), filer, kVisibilityRetained, end);

    readActiveView(end);

    if (isAtLeast(DwgVersion::R11Beta1))
        checkHeaderCrc();
    if (kHandlingOffset + kHandlingSize <= end) {
        file.seek(kHandlingOffset);
        if (filer.readInt16() != 0) {
            database()->setHandseed(filer.readHandle());
            m_hasHandseed = true;
        }
    }
    file.seek(kCurrentLayerOffset);
    m_currentLayer = filer.readInt16();
    file.seek(kCurrentTextStyleOffset);
    m_currentTextStyle = filer.readInt16();
    file.seek(kCurrentLinetypeOffset);
    m_currentLinetype = filer.readInt16();
    if (isAtLeast(DwgVersion::R10Beta) && kCurrentDimStyleOffset + kRecordNumberSize <= end) {
        file.seek(kCurrentDimStyleOffset);
        m_currentDimStyle = filer.readInt16();
    }
    // Headers that end before them leave the UCS indexes unread, and so unapplied.
    if (kCurrentUcsOffset + kRecordNumberSize <= end) {
        file.seek(kCurrentUcsOffset);
        m_currentUcs = filer.readInt16();
    }
    if (kCurrentPaperUcsOffset + kRecordNumberSize <= end) {
        file.seek(kCurrentPaperUcsOffset);
        m_currentPaperUcs = filer.readInt16();
    }
    if (isAtLeast(DwgVersion::R11Beta1) && kCurrentViewportOffset + kRecordNumberSize <= end) {
        file.seek(kCurrentViewportOffset);
        m_currentViewportNumber = filer.readInt16();
    }
}

void PvDwgR12FileLoader::readActiveView(std::uint64_t headerEnd)
{
    PvFlatFiler& filer = *m_filer;
    const auto viewport = pvCreate<PvDbViewportTableRecord>();
    viewport->setDefaults(false);
    PvViInfo& info = viewport->editViewInfo();
    // Each field is there when the header reaches past it.
    const auto at = [&](std::uint64_t offset, std::uint64_t size) {
        if (offset + size > headerEnd)
            return false;
        filer.seek(offset);
        return true;
    };
    constexpr std::uint64_t kFlag = 2, kReal = 8, kPoint2d = 16, kPoint3d = 24;
    if (at(0x0C8, kPoint2d))
        info.viewCenter = filer.readPoint2d();
    if (at(0x0E0, kReal))
        info.viewHeight = viewSize(filer.readDouble());
    if (at(0x0E8, kFlag))
        viewport->setSnapEnabled(filer.readInt16() != 0);
    if (at(0x0EA, kPoint2d)) {
        // A spacing too small to snap to keeps the default.
        constexpr double kSmallestSpacing = 1e-13;
        const PvGePoint2d spacing = filer.readPoint2d();
        if (spacing.x > kSmallestSpacing && spacing.y > kSmallestSpacing)
            viewport->setSnapIncrements(spacing - PvGePoint2d::kOrigin);
    }
    if (at(0x0FA, kPoint2d))
        viewport->setSnapBase(filer.readPoint2d());
    if (at(0x10A, kReal))
        viewport->setSnapAngle(filer.readDouble());
    if (at(0x112, kFlag))
        viewport->setIsometricSnap(filer.readInt16() != 0);
    if (at(0x114, kFlag))
        viewport->setSnapIsoPair(filer.readInt16());
    if (at(0x116, kFlag))
        viewport->setGridEnabled(filer.readInt16() != 0);
    if (at(0x118, kPoint2d))
        viewport->setGridIncrements(filer.readPoint2d() - PvGePoint2d::kOrigin);
    if (at(0x239, kPoint3d))
        info.viewDirection = readNormal(filer);
    if (at(0x341, kFlag))
        viewport->setFastZoom(filer.readInt16() != 0);
    if (at(0x443, kPoint3d))
        info.viewTarget = filer.readPoint3d();
    if (at(0x45B, kReal))
        info.lensLength = filer.readDouble();
    if (at(0x463, kReal))
        info.twistAngle = filer.readDouble();
    if (at(0x46B, kReal))
        info.frontClipDistance = filer.readDouble();
    if (at(0x473, kReal))
        info.backClipDistance = filer.readDouble();
    if (at(0x50E, kFlag)) {
        const std::int16_t ucsIcon = filer.readInt16();
        viewport->setUcsIconVisible(ucsIcon & kUcsIconVisible);
        viewport->setUcsIconAtOrigin(ucsIcon & kUcsIconAtOrigin);
    }
    m_headerViewport = viewport;
}

void PvDwgR12FileLoader::addActiveViewportOfHeader()
{
    const auto viewports = database()->getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
    if (!m_headerViewport || viewports->getActiveViewportId())
        return;
    m_headerViewport->setName(PvString(PvDbViewportTable::kActiveName));
    viewports->add(m_headerViewport.get());
}

/// The header of R11 and R12 ends in a CRC, masked with a constant; only the last header revision is held to it.
void PvDwgR12FileLoader::checkHeaderCrc()
{
    constexpr std::uint64_t kHeaderCrcOffset = 0x6BD;
    constexpr std::uint16_t kHeaderCrcMask = 0x6718;
    if (m_headerRevision != kRevisionWithCheckedCrc)
        return;
    stream()->rewind();
    const PvBinaryData header = stream()->readBytes(kHeaderCrcOffset);
    const std::uint16_t stored = m_filer->readInt16();
    const std::uint16_t computed = pvDwgCrc16(0, header) ^ kHeaderCrcMask;
    if (auditInfo() && kDwgChecksumsEnforced && computed != stored) {
        m_headerFailsItsCrc = true;
        return reportFileDamage(pvFormatMessage(PvMessage::CrcDoesNotMatchIn, pvMessageText(PvMessage::Header)),
                                PvMessage::Skip);
    }
    pvDwgRequireChecksum(computed, stored);
}

// Tables

PvDbObjectId PvDwgR12FileLoader::currentLinetype()
{
    const bool hasShortNumbers = version() <= DwgVersion::R10;
    if (m_currentLinetype == kLinetypeByBlock || (hasShortNumbers && m_currentLinetype == kShortLinetypeByBlock))
        return database()->getLinetypeByBlockId();
    if (m_currentLinetype < 0 || m_currentLinetype == kLinetypeByLayer ||
        (hasShortNumbers && m_currentLinetype == kShortLinetypeByLayer))
        return {};
    return recordId(Linetype, m_currentLinetype);
}

unsigned PvDwgR12FileLoader::indexOfRecordId(Table table, PvDbObjectId id) const
{
    if (id.isNull())
        return kNoRecord;
    const PvArray<PvDbObjectId>& ids = m_tables[table].ids;
    const auto found = std::ranges::find(ids, id);
    return found == ids.end() ? kNoRecord : static_cast<unsigned>(found - ids.begin());
}

std::uint16_t PvDwgR12FileLoader::checkedIndexOfRecordId(Table table, PvDbObjectId id) const
{
    const unsigned index = indexOfRecordId(table, id);
    if (index > std::numeric_limits<std::uint16_t>::max())
        throw PvError(PvResult::InvalidIndex);
    return static_cast<std::uint16_t>(index);
}

PvDbObjectId PvDwgR12FileLoader::recordId(Table table, int number)
{
    TableSection& section = m_tables[table];
    if (number < 0)
        return {};
    if (static_cast<std::size_t>(number) >= section.ids.size())
        return generatedRecordId(table, number);
    section.isReferenced[static_cast<std::size_t>(number)] = true;
    return section.ids[static_cast<std::size_t>(number)];
}

void PvDwgR12FileLoader::readTables()
{
    // Linetypes before layers, which name them; blocks first, for their offsets.
    for (const Table table : {Block, Linetype, Layer, Viewport, Ucs, RegApp, View, TextStyle, DimStyle, Vx})
        recoverTable(table);
    m_areTablesRead = true;

    PvDbHeaderValues& values = database()->header().stored();
    if (const PvDbObjectId layer = recordId(Layer, m_currentLayer))
        values.CLAYER = layer;
    if (const PvDbObjectId linetype = currentLinetype())
        values.CELTYPE = linetype;
    if (const PvDbObjectId style = recordId(TextStyle, m_currentTextStyle))
        values.TEXTSTYLE = style;
    if (const PvDbObjectId style = recordId(DimStyle, m_currentDimStyle))
        values.DIMSTYLE = style;
    if (const PvDbObjectId ucs = recordId(Ucs, m_currentUcs))
        values.UCSNAME = ucs;
    if (const PvDbObjectId ucs = recordId(Ucs, m_currentPaperUcs))
        values.PUCSNAME = ucs;
    // The header names one arrow block for both ends of a dimension line.
    const PvDbObjectId arrow =
        m_arrowBlockName.isEmpty() ? PvDbObjectId() : pvDbGetArrowBlockId(m_arrowBlockName, database());
    for (PvDbObjectId PvDbDimVars::*field : {&PvDbDimVars::dimblk, &PvDbDimVars::dimblk1, &PvDbDimVars::dimblk2})
        values.dim.*field = arrow;
}

namespace {

PvDbWellKnown tableIdOf(std::uint8_t table)
{
    switch (table) {
    case 1: return PvDbWellKnown::BlockTable;
    case 2: return PvDbWellKnown::LinetypeTable;
    case 3: return PvDbWellKnown::LayerTable;
    case 5: return PvDbWellKnown::ViewTable;
    case 6: return PvDbWellKnown::UcsTable;
    case 7: return PvDbWellKnown::ViewportTable;
    case 8: return PvDbWellKnown::RegAppTable;
    case 9: return PvDbWellKnown::DimStyleTable;
    case 10: return PvDbWellKnown::VxTable;
    default: return PvDbWellKnown::TextStyleTable;
    }
}

} // namespace

PvDbObjectId PvDwgR12FileLoader::generatedRecordId(Table table, int number)
{
    constexpr Table kGeneratedTables[] = {Layer, Linetype, TextStyle, DimStyle, Block};
    if (!auditInfo() || !m_areTablesRead || std::ranges::find(kGeneratedTables, table) == std::end(kGeneratedTables))
        return {};
    const PvString name = pvDbAuditGeneratedIndexName(number);
    const auto symbols = database()->storedId(tableIdOf(table)).openObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    if (!symbols)
        return {};
    if (const PvDbObjectId found = symbols->getAt(name))
        return found;
    reportFileDamage(pvFormatMessage(PvMessage::InvalidRecordIndex, number), name, name, true);
    const PvDbObjectPtr created = pvCast<PvDbObject>(symbols->recordClass()->create());
    auto* record = pvCast<PvDbSymbolTableRecord>(created.get());
    if (!record)
        throw PvError(PvResult::NoClassId);
    record->setName(name);
    return symbols->add(record);
}

namespace {

/// The tables by their numbers in the file, as an error names them.
constexpr std::u16string_view kTableNames[PvDwgR12FileLoader::TableCount] = {{},
                                                                             u"block table",
                                                                             u"linetype table",
                                                                             u"layer table",
                                                                             u"text style table",
                                                                             u"view table",
                                                                             u"UCS table",
                                                                             u"viewport table",
                                                                             u"application table",
                                                                             u"dimension style table",
                                                                             u"viewport entity table"};

} // namespace

void PvDwgR12FileLoader::throwCutShort(std::u16string_view section, std::uint64_t sectionEnd) const
{
    throwWithCause(PvResult::UnexpectedEndOfFile,
                   pvFormat(u"The file ends at byte 0x%llX, inside the %ls, which the file header gives up to "
                            u"byte 0x%llX",
                            stream()->length(), section, sectionEnd));
}

/// A recovery reports a table that cannot be read, keeps the records read before the damage, and goes on.
void PvDwgR12FileLoader::recoverTable(Table table)
{
    if (!auditInfo()) {
        try {
            return readTable(table);
        } catch (const PvError& error) {
            throwPlaced(error, pvFormat(u"In the %ls, which the file header places at byte 0x%llX", kTableNames[table],
                                        std::uint64_t{m_tables[table].address}));
        }
    }
    try {
        readTable(table);
    } catch (const PvError&) {
        const auto symbols = database()->storedId(tableIdOf(table)).openObject<PvDbSymbolTable>();
        const PvString name = symbols ? PvString(symbols->recordClass()->name()) : PvString();
        reportFileDamage(pvFormatMessage(PvMessage::TableRecordsSectionHasErrors, name), PvMessage::Skip);
    }
}

std::uint64_t PvDwgR12FileLoader::TableSection::end() const
{
    return address + std::uint64_t{count} * recordSize;
}

std::vector<PvDwgR12FileLoader::Span> PvDwgR12FileLoader::sectionsBut(Table except) const
{
    std::vector<Span> sections = {{m_entitiesStart, m_entitiesEnd},
                                  {m_blocksStart, std::uint64_t{m_blocksStart} + m_blocksSize}};
    if (m_extrasSize > 0)
        sections.push_back({m_extrasStart, std::uint64_t{m_extrasStart} + m_extrasSize});
    for (std::size_t table = Block; table < TableCount; ++table)
        if (table != except && m_tables[table].count > 0)
            sections.push_back({m_tables[table].address, m_tables[table].end()});
    return sections;
}

/// A table of more records than the whole file could hold is damaged. One that reaches beyond the file is cut short,
/// unless every other section lies whole in the file and the table is not the last of them, or begins after the file's
/// end: then damage spoilt its count, size or place.
void PvDwgR12FileLoader::requireTableInFile(Table table) const
{
    const TableSection& section = m_tables[table];
    const std::uint64_t length = stream()->length();
    if (section.recordSize == 0 || section.count > length / section.recordSize)
        throwWithCause(PvResult::DwgFileNeedsRecovery,
                       pvFormat(u"The %ls at byte 0x%llX claims %u records of %u bytes, more than the whole file holds",
                                kTableNames[table], std::uint64_t{section.address}, section.count,
                                unsigned{section.recordSize}));
    const std::uint64_t end = section.end();
    if (end <= length || auditInfo())
        return;
    const std::vector<Span> others = sectionsBut(table);
    const bool areOthersWhole = std::ranges::all_of(others, [&](const Span& other) { return other.end <= length; });
    const bool isLast = std::ranges::none_of(others, [&](const Span& other) { return other.start > section.address; });
    if (!areOthersWhole || (isLast && section.address <= length))
        throwCutShort(kTableNames[table], end);
    throwWithCause(PvResult::DwgFileNeedsRecovery,
                   pvFormat(u"The %ls at byte 0x%llX claims %u records of %u bytes, up to byte 0x%llX, beyond "
                            u"the file's end at byte 0x%llX, which the file's other sections lie within",
                            kTableNames[table], std::uint64_t{section.address}, section.count,
                            unsigned{section.recordSize}, end, length));
}

/// The last revision of the header ends each table record in the CRC of the bytes before it, as entity records end.
bool PvDwgR12FileLoader::hasRecordCrcs() const
{
    return m_headerRevision == kRevisionWithCheckedCrc;
}

/// A load reads a record whatever its CRC, as the records' own fields are all it holds to; a recovery reports the
/// records that fail it, and reads them all the same.
void PvDwgR12FileLoader::checkTableRecordCrc(Table table, std::uint32_t number, std::uint64_t start)
{
    constexpr std::uint64_t kCrcSize = sizeof(std::uint16_t);
    const std::uint16_t recordSize = m_tables[table].recordSize;
    if (!auditInfo() || !kDwgChecksumsEnforced || !hasRecordCrcs() || recordSize <= kCrcSize)
        return;
    PvStreamBuf& file = *stream();
    file.seek(static_cast<std::int64_t>(start));
    const PvBinaryData record = file.readBytes(recordSize - kCrcSize);
    const std::uint16_t stored = m_filer->readInt16();
    file.seek(static_cast<std::int64_t>(start));
    if (pvDwgCrc16(kDwgCrc16SectionSeed, record) != stored)
        reportFileDamage(pvFormatMessage(PvMessage::CrcDoesNotMatchIn, pvFormat(u"record %u of the %ls at byte 0x%llX",
                                                                                number, kTableNames[table], start)),
                         PvMessage::Skip);
}

void PvDwgR12FileLoader::readTable(Table table)
{
    TableSection& section = m_tables[table];
    if (section.count == 0)
        return;
    requireTableInFile(table);
    const auto symbols = database()->storedId(tableIdOf(table)).safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    for (std::uint32_t number = 0; number < section.count; ++number) {
        const std::uint64_t start = section.address + std::uint64_t{number} * section.recordSize;
        checkTableRecordCrc(table, number, start);
        stream()->seek(static_cast<std::int64_t>(start));
        const PvDbObjectId id = recoverTableRecord(table, *symbols, number);
        section.ids.push_back(id);
        section.isReferenced.push_back(false);
    }
}

PvString PvDwgR12FileLoader::settleDuplicateName(Table table, PvDbSymbolTable& symbols, const PvString& name,
                                                 std::uint32_t number, bool isReferencedOnly)
{
    const PvDbObjectId existing = symbols.getAt(name, true);
    if (!existing)
        return name;
    PvString unique = name;
    const PvString suffix = u"_" + PvString::fromUtf8(std::to_string(number));
    while (symbols.getAt(unique, true))
        unique += suffix;

    const TableSection& section = m_tables[table];
    const auto found = std::ranges::find(section.ids, existing);
    const bool existingIsReferencedOnly =
        found != section.ids.end() && section.isReferencedOnly[static_cast<std::size_t>(found - section.ids.begin())];
    if (existingIsReferencedOnly) {
        existing.safeOpenObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write)->setName(unique);
        return name;
    }
    if (!isReferencedOnly)
        m_filer->reportRepair(pvFormatMessage(PvMessage::DuplicateRecordName, name), pvMessageText(PvMessage::Invalid),
                              pvMessageText(PvMessage::Repaired));
    return unique;
}

void PvDwgR12FileLoader::settleReferencedRecords()
{
    const bool retainsXrefRecords = database()->header().getVISRETAIN();
    for (const Table table : {Block, Linetype, Layer, TextStyle, View, Ucs, Viewport, RegApp, DimStyle, Vx}) {
        const TableSection& section = m_tables[table];
        for (std::size_t number = 0; number < section.ids.size(); ++number) {
            const auto record = section.ids[number].openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
            if (!record)
                continue;
            const bool isUnreferenced = section.isReferencedOnly[number] && !section.isReferenced[number];
            if (isUnreferenced || (!retainsXrefRecords && record->isDependent()))
                record->erase();
        }
    }
}

/// A record that a recovery cannot read is reported and leaves its number to no record; the next record has its own
/// place in the table's section.
PvDbObjectId PvDwgR12FileLoader::recoverTableRecord(Table table, PvDbSymbolTable& symbols, std::uint32_t number)
{
    if (!auditInfo())
        return readTableRecord(table, symbols, number);
    try {
        return readTableRecord(table, symbols, number);
    } catch (const PvError& error) {
        reportFileDamage(pvFormatMessage(PvMessage::RecordIndexHasError, PvString(symbols.recordClass()->name()),
                                         static_cast<int>(number), error.description()),
                         PvMessage::Skip);
        TableSection& section = m_tables[table];
        section.isReferencedOnly.resize(section.ids.size() + 1);
        if (table == Block)
            m_blockOffsets.resize(section.ids.size() + 1);
        return {};
    }
}

PvDbObjectId PvDwgR12FileLoader::readTableRecord(Table table, PvDbSymbolTable& symbols, std::uint32_t number)
{
    PvFlatFiler& filer = *m_filer;
    const std::uint8_t flags = filer.readUInt8();
    PvString name = readText(kRecordNameSize);
    std::optional<std::int16_t> xrefBlock;
    if (isAtLeast(DwgVersion::R11Beta1))
        xrefBlock = filer.readInt16();
    const bool isReferencedOnly = flags & kRecordReferencedOnly;
    m_tables[table].isReferencedOnly.push_back(isReferencedOnly);
    // "reference|name": a record that came with an external reference, whose block the file gives.
    constexpr std::uint16_t kNoXrefBlock = 0x8000;
    const auto markDependent = [&](PvDbSymbolTableRecord& record) {
        if (!xrefBlock || (*xrefBlock & kNoXrefBlock) || name.find(u'|') < 1)
            return;
        if (const PvDbObjectId block = recordId(Block, *xrefBlock))
            record.setXrefBlockId(block);
    };

    if (table == Vx)
        return readVxRecord(symbols, flags);
    if (table == Block) {
        m_blockOffsets.push_back(static_cast<std::uint32_t>(filer.readInt32()) & kLow30Bits);
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setFlags(flags & ~(kRecordReferencedOnly | kRecordXrefResolved));
        // A block without a name is an anonymous one, numbered when the drawing is complete.
        constexpr PvStringView kAnonymousName = u"*U";
        if (!name.startsWith(u"*") && !name.isEmpty())
            name = settleDuplicateName(table, symbols, name, number, isReferencedOnly);
        block->setNameFromFile(name.isEmpty() ? PvString(kAnonymousName) : name, version());
        markDependent(*block);
        return symbols.add(block.get());
    }
    if (name.isEmpty())
        name = u"$TEMP_REC" + PvString::fromUtf8(std::to_string(number));
    // Viewport configurations share their names; a record of another table whose name is taken gets a name of its own.
    if (table != Viewport)
        name = settleDuplicateName(table, symbols, name, number, isReferencedOnly);

    PvSmartPtr<PvDbSymbolTableRecord> record;
    if (table == Linetype) {
        const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
        linetype->setDescription(readText(kLinetypeDescriptionSize));
        filer.readUInt8(); // alignment
        const int dashes = std::min<int>(filer.readUInt8(), kMaxDashes);
        const double length = filer.readDouble();
        if (dashes > 0) {
            linetype->setNumDashes(dashes);
            for (int i = 0; i < dashes; ++i)
                linetype->setDashAt(i, filer.readDouble());
        }
        linetype->setPatternLength(length);
        record = linetype;
    } else if (table == Layer) {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        // A negative colour is that of a layer that is off.
        constexpr int kColorOfUnusedLayer = 7;
        const int color = filer.readInt16();
        layer->setOff(color < 0);
        layer->setColorIndexFromFile(isReferencedOnly ? kColorOfUnusedLayer : std::abs(color), filer);
        const std::int16_t linetype = filer.readInt16();
        // The layers of an external reference keep their own linetypes unless the drawing retains its changes.
        if (database()->header().stored().VISRETAIN || name.find(u'|') < 1) {
            if (linetype == kLinetypeByBlock)
                layer->setLinetypeObjectId(database()->getLinetypeByBlockId());
            else if (linetype == kLinetypeByLayer)
                layer->setLinetypeObjectId(database()->getLinetypeByLayerId());
            else if (const PvDbObjectId id = recordId(Linetype, linetype))
                layer->setLinetypeObjectId(id);
        }
        record = layer;
    } else if (table == Ucs) {
        const auto ucs = pvCreate<PvDbUCSTableRecord>();
        PvUcsAxes axes;
        axes.origin = filer.readPoint3d();
        axes.xAxis = readNormal(filer);
        axes.yAxis = readNormal(filer);
        ucs->setAxes(axes);
        record = ucs;
    } else if (table == RegApp) {
        record = pvCreate<PvDbRegAppTableRecord>();
    } else if (table == View) {
        record = readView();
    } else if (table == Viewport) {
        record = readViewport();
    } else if (table == DimStyle) {
        record = readDimStyle();
    } else {
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setFlags(flags & ~(kRecordReferencedOnly | kRecordXrefResolved));
        style->setTextSize(filer.readDouble());
        style->setXScale(filer.readDouble());
        style->setObliquingAngle(filer.readDouble());
        const std::uint8_t generation = filer.readUInt8();
        style->setIsBackwards(generation & kTextBackwards);
        style->setIsUpsideDown(generation & kTextUpsideDown);
        style->setPriorSize(filer.readDouble());
        style->setFileName(readText(kFontNameSize));
        if (!style->isShapeFile())
            style->setBigFontFileName(readText(kFontNameSize));
        record = style;
    }
    if (table != TextStyle)
        record->setFlags(flags & ~(kRecordReferencedOnly | kRecordXrefResolved));
    // The file's name stands, as a later file's does: a writer may have used a character that names may not hold.
    record->setNameInternal(name);
    markDependent(*record);
    return symbols.add(record.get());
}

PvSmartPtr<PvDbSymbolTableRecord> PvDwgR12FileLoader::readView()
{
    PvFlatFiler& filer = *m_filer;
    const auto view = pvCreate<PvDbViewTableRecord>();
    PvViInfo& info = view->editViewInfo();
    info.viewHeight = viewSize(filer.readDouble());
    info.viewCenter = filer.readPoint2d();
    view->setWidth(viewSize(filer.readDouble()));
    info.viewDirection = readNormal(filer);
    if (isAtLeast(DwgVersion::R10Beta)) {
        view->setViewModeFromFile(static_cast<std::uint16_t>(filer.readInt16()));
        info.viewTarget = filer.readPoint3d();
        info.lensLength = filer.readDouble();
        info.twistAngle = filer.readDouble();
        info.frontClipDistance = filer.readDouble();
        info.backClipDistance = filer.readDouble();
        const std::int16_t renderMode = filer.readInt16();
        info.setRenderMode(renderMode > kLastR12RenderMode ? 0 : renderMode);
    }
    return view;
}

/// A viewport configuration: its corners, view and drawing aids.
PvSmartPtr<PvDbSymbolTableRecord> PvDwgR12FileLoader::readViewport()
{
    PvFlatFiler& filer = *m_filer;
    const auto viewport = pvCreate<PvDbViewportTableRecord>();
    const PvGePoint2d lowerLeft = filer.readPoint2d();
    viewport->setCornersFromFile(lowerLeft, filer.readPoint2d(), filer);
    PvViInfo& info = viewport->editViewInfo();
    info.viewTarget = filer.readPoint3d();
    info.viewDirection = readNormal(filer);
    info.twistAngle = filer.readDouble();
    info.viewHeight = viewSize(filer.readDouble());
    info.viewCenter = filer.readPoint2d();
    // The aspect ratio of the view, width over height.
    constexpr double kSmallestRatio = 1e-10;
    const double ratio = filer.readDouble();
    viewport->setWidth(
        viewSize(std::abs(ratio) > kSmallestRatio ? info.viewHeight * std::abs(ratio) : info.viewHeight));
    info.lensLength = filer.readDouble();
    info.frontClipDistance = filer.readDouble();
    info.backClipDistance = filer.readDouble();
    viewport->setViewModeFromFile(static_cast<std::uint16_t>(filer.readInt16()));
    viewport->setCircleSides(filer.readInt16());
    viewport->setFastZoom(filer.readInt16() != 0);
    const std::int16_t ucsIcon = filer.readInt16();
    viewport->setUcsIconVisible(ucsIcon & kUcsIconVisible);
    viewport->setUcsIconAtOrigin(ucsIcon & kUcsIconAtOrigin);
    viewport->setSnapEnabled(filer.readInt16() != 0);
    viewport->setGridEnabled(filer.readInt16() != 0);
    viewport->setIsometricSnap(filer.readInt16() != 0);
    viewport->setSnapIsoPair(filer.readInt16());
    viewport->setSnapAngle(filer.readDouble());
    viewport->setSnapBase(filer.readPoint2d());
    viewport->setSnapIncrements(filer.readPoint2d() - PvGePoint2d::kOrigin);
    viewport->setGridIncrements(filer.readPoint2d() - PvGePoint2d::kOrigin);
    return viewport;
}

/// The variables of a dimension style, in the order of the record: reals, then bytes, texts and colours.
PvSmartPtr<PvDbSymbolTableRecord> PvDwgR12FileLoader::readDimStyle()
{
    using Vars = PvDbDimVars;
    static constexpr double Vars::*kReals[] = {
        &Vars::dimscale, &Vars::dimasz, &Vars::dimexo,  &Vars::dimdli,  &Vars::dimexe,
        &Vars::dimrnd,   &Vars::dimdle, &Vars::dimtp,   &Vars::dimtm,   &Vars::dimtxt,
        &Vars::dimcen,   &Vars::dimtsz, &Vars::dimaltf, &Vars::dimlfac, &Vars::dimtvp,
    };
    static constexpr bool Vars::*kFirstFlags[] = {&Vars::dimtol, &Vars::dimlim, &Vars::dimtih,
                                                  &Vars::dimtoh, &Vars::dimse1, &Vars::dimse2};
    static constexpr bool Vars::*kLastFlags[] = {&Vars::dimtofl, &Vars::dimsah, &Vars::dimtix, &Vars::dimsoxd};
    static constexpr PvDbObjectId Vars::*kArrowBlocks[] = {&Vars::dimblk, &Vars::dimblk1, &Vars::dimblk2};
    static constexpr PvCmColor Vars::*kColors[] = {&Vars::dimclrd, &Vars::dimclre, &Vars::dimclrt};
    constexpr std::size_t kSuffixSize = 16;
    constexpr std::size_t kArrowBlockNameSize = 33;

    PvFlatFiler& filer = *m_filer;
    const auto style = pvCreate<PvDbDimStyleTableRecord>();
    PvDbDimVars vars = style->dimVars();
    // Files before text styles were named in dimension styles use the standard one; settled when it is known.
    constexpr PvStringView kStandardName = u"Standard";
    vars.dimtxsty = pvDbFindSymbol(database()->getTextStyleTableId(), kStandardName);
    for (const auto field : kReals)
        vars.*field = filer.readDouble();
    for (const auto field : kFirstFlags)
        vars.*field = filer.readUInt8() != 0;
    vars.dimtad = filer.readUInt8();
    vars.dimzin = filer.readUInt8();
    vars.dimalt = filer.readUInt8() != 0;
    vars.dimaltd = filer.readUInt8();
    for (const auto field : kLastFlags)
        vars.*field = filer.readUInt8() != 0;
    vars.dimpost = readText(kSuffixSize);
    vars.dimapost = readText(kSuffixSize);
    for (const auto field : kArrowBlocks) {
        const PvString name = readText(kArrowBlockNameSize);
        vars.*field = name.isEmpty() ? PvDbObjectId() : pvDbGetArrowBlockId(name, database());
    }
    for (const auto field : kColors)
        vars.*field = PvCmColor::fromIndex(filer.readInt16());
    vars.dimtfac = filer.readDouble();
    vars.dimgap = filer.readDouble();
    style->setDimVars(vars);
    return style;
}

/// The record of a paper-space viewport. Its name, for now, is the number of the record that was active before.
PvDbObjectId PvDwgR12FileLoader::readVxRecord(PvDbSymbolTable& symbols, std::uint8_t flags)
{
    constexpr std::int32_t kNoEntity = -1;
    PvFlatFiler& filer = *m_filer;
    const std::int32_t address = filer.readInt32();
    const std::int16_t number = filer.readInt16();
    const auto record = pvCreate<PvDbVXTableRecord>();
    record->setFlags(flags & ~(kRecordReferencedOnly | kRecordXrefResolved));
    const bool hasEntity = address != kNoEntity;
    record->setNameInternal(hasEntity && number != 0 ? PvString::fromUtf8(std::to_string(number)) : PvString());
    const PvDbObjectId id = symbols.add(record.get());
    if (hasEntity) {
        // A negative address is one in the section of extra entities.
        const std::uint64_t entity =
            address < 0 ? (static_cast<std::uint32_t>(address) & ~kJumpToExtras) + std::uint64_t{m_extrasStart}
                        : static_cast<std::uint64_t>(address);
        m_viewportEntities.push_back({id, entity});
    }
    return id;
}

/// A file without a text style "Standard" has it only once the tables are complete.
void PvDwgR12FileLoader::giveDimStylesTheStandardTextStyle()
{
    const PvDbObjectId standard = database()->getTextStyleStandardId();
    for (const PvDbObjectId id : m_tables[DimStyle].ids) {
        const auto style = id.openObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
        if (style && !style->dimtxsty()) {
            PvDbDimVars vars = style->dimVars();
            vars.dimtxsty = standard;
            style->setDimVars(vars);
        }
    }
}

// Entities

void PvDwgR12FileLoader::readBlockSection()
{
    const auto blocks = database()->getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    for (std::size_t i = 0; i < m_tables[Block].ids.size() && i < m_blockOffsets.size(); ++i) {
        const auto block = m_tables[Block].ids[i].openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        // The entities of a block kept only for references are not in the file.
        if (!block || m_tables[Block].isReferencedOnly[i])
            continue;
        const auto number = static_cast<std::uint32_t>(i);
        if (!requireListInBlockSection(number))
            continue;
        stream()->seek(static_cast<std::int64_t>(m_blocksStart) + m_blockOffsets[i]);
        EntityList list{block.get(), block.get(), m_blocksStart, std::uint64_t{m_blocksStart} + m_blocksSize};
        list.blockNumber = number;
        readEntityList(list);
    }
}

/// A block's list lies in the block section, or at its end for a block that holds nothing; one that a damaged record
/// places beyond it fails, or is passed over by a recovery.
bool PvDwgR12FileLoader::requireListInBlockSection(std::uint32_t number) const
{
    const std::uint32_t offset = m_blockOffsets[number];
    if (offset == 0 || offset <= m_blocksSize)
        return true;
    const PvString where = pvFormat(u"Record %u of the block table places its entities at byte 0x%X of the block "
                                    u"section, which the file header gives 0x%X bytes",
                                    number, offset, m_blocksSize);
    if (auditInfo()) {
        reportFileDamage(where, PvMessage::Skip);
        return false;
    }
    throwWithCause(PvResult::DwgFileNeedsRecovery, where);
}

/// Each block's list opens with the block's own record; a damaged offset of its table record lands elsewhere.
bool PvDwgR12FileLoader::requireBlockBegins(const EntityList& list) const
{
    if (m_entityType == kBlockBegin)
        return true;
    const PvString where = pvFormat(u"The entities of record %u of the block table begin at byte 0x%llX of the file "
                                    u"with a %ls record, not with the block's own",
                                    list.blockNumber, m_entityStart, typeName(m_entityType));
    if (auditInfo()) {
        reportFileDamage(where, PvMessage::Skip);
        return false;
    }
    throwWithCause(PvResult::DwgFileNeedsRecovery, where);
}

void PvDwgR12FileLoader::readEntitySection()
{
    const auto model = database()->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto paper = database()->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    // A recovery passes over a section that a file cut short, or a damaged header, places beyond its end.
    if (auditInfo() && m_entitiesStart >= stream()->length()) {
        reportFileDamage(pvFormatMessage(PvMessage::Address, u"EntityList", m_entitiesStart), PvMessage::Skip);
        return;
    }
    stream()->seek(m_entitiesStart);
    EntityList list{model.get(), paper.get(), m_extrasStart, m_entitiesEnd};
    readEntityList(list);
}

void PvDwgR12FileLoader::readEntityList(EntityList& list)
{
    // More jumps than the file could hold jump records lead in a circle.
    constexpr std::uint64_t kJumpRecordSize = 8;
    m_jumpBudget = stream()->length() / kJumpRecordSize;
    bool awaitsBlockBegin = list.isBlock();
    while (goesOn(list)) {
        m_hasFollowing = false;
        PvSmartPtr<PvDbEntity> entity;
        if (!recoverEntity(list, entity))
            return;
        if (awaitsBlockBegin && m_entityType != kJump) {
            if (!requireBlockBegins(list))
                return;
            awaitsBlockBegin = false;
        }
        if (!entity)
            continue;
        if (entity->isKindOf<PvDbBlockEnd>())
            return;
        if (m_hasFollowing)
            readSubEntities(list, entity.get());
    }
}

bool PvDwgR12FileLoader::goesOn(const EntityList& list) const
{
    const PvStreamBuf& file = *stream();
    if (file.tell() >= list.regionEnd)
        return false;
    if (!file.isEof())
        return true;
    if (!auditInfo())
        throwCutShort(list.isBlock() ? u"block section" : u"entity section", list.regionEnd);
    return false;
}

/// The attributes of an insert and the vertices of a polyline, up to their closing record. Vertices of the polylines
/// that this system builds go to their polyline; the rest is passed over.
void PvDwgR12FileLoader::readSubEntities(EntityList& list, PvDbEntity* parent)
{
    const bool hasVertices = parent && (parent->isKindOf<PvDb2dPolyline>() || parent->isKindOf<PvDb3dPolyline>() ||
                                        parent->isKindOf<PvDbPolygonMesh>() || parent->isKindOf<PvDbPolyFaceMesh>());
    m_polyline = hasVertices ? parent : nullptr;
    m_insert = pvCast<PvDbBlockReference>(parent);
    m_awaitsSequenceEnd = true;
    const PvScopeExit done([&] {
        m_polyline = nullptr;
        m_insert = nullptr;
        m_awaitsSequenceEnd = false;
    });
    while (goesOn(list)) {
        PvSmartPtr<PvDbEntity> entity;
        const std::uint64_t start = stream()->tell();
        if (!recoverEntity(list, entity) || stream()->tell() == start)
            return;
        if (entity && entity->isKindOf<PvDbSequenceEnd>())
            return;
        if (entity && m_polyline)
            appendVertex(*m_polyline, *entity);
        else if (entity && m_insert && entity->isKindOf<PvDbAttribute>())
            m_insert->appendAttribute(entity.get());
    }
}

/// The closing record of the vertices or attributes being read becomes their owner's sequence end. False where it
/// closes what this system passes over, or an owner that has one already.
bool PvDwgR12FileLoader::closeSequence(PvDbSequenceEnd& end, PvDbHandle handle)
{
    PvDbEntity* const owner = m_polyline ? m_polyline : m_insert;
    PvEntityContainer* const container = owner && owner->isDBRO() ? owner->entityContainer() : nullptr;
    PvEntitySeqEndContainer* const sequence = container ? container->asSequence() : nullptr;
    if (!sequence || sequence->seqEndId())
        return false;
    database()->addPvDbObject(&end, owner->objectId(), handle);
    sequence->setSeqEnd(end);
    return true;
}

/// Hands the vertex or face to its owner, if it is of the kind that the owner holds. Anything else among the vertices,
/// which damage or a careless writer put there, has taken its place in its block already.
void PvDwgR12FileLoader::appendVertex(PvDbEntity& owner, PvDbEntity& vertex)
{
    if (const auto polyline = pvCast<PvDb2dPolyline>(&owner)) {
        if (const auto ofItsKind = pvCast<PvDb2dVertex>(&vertex))
            polyline->appendVertex(ofItsKind);
    } else if (const auto polyline3d = pvCast<PvDb3dPolyline>(&owner)) {
        if (const auto ofItsKind = pvCast<PvDb3dPolylineVertex>(&vertex))
            polyline3d->appendVertex(ofItsKind);
    } else if (const auto grid = pvCast<PvDbPolygonMesh>(&owner)) {
        if (const auto ofItsKind = pvCast<PvDbPolygonMeshVertex>(&vertex))
            grid->appendVertex(ofItsKind);
    } else if (const auto mesh = pvCast<PvDbPolyFaceMesh>(&owner)) {
        if (const auto face = pvCast<PvDbFaceRecord>(&vertex))
            mesh->appendFaceRecord(face);
        else if (const auto ofItsKind = pvCast<PvDbPolyFaceMeshVertex>(&vertex))
            mesh->appendVertex(ofItsKind);
    }
}

/// A recovery reports an entity that cannot be read and goes on with the next record: after the damaged one's
/// length, or, where that is no help, at the next bytes that read as a whole record whose CRC matches.
bool PvDwgR12FileLoader::recoverEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity)
{
    if (!auditInfo())
        return readPlacedEntity(list, entity);
    try {
        return readEntity(list, entity);
    } catch (const PvError&) {
        entity.reset();
        reportFileDamage(pvFormatMessage(PvMessage::LoadEntityOnAddressError, typeName(m_entityType),
                                         static_cast<std::uint32_t>(m_entityStart)),
                         PvMessage::Skip);
        return resynchronise(list);
    }
}

bool PvDwgR12FileLoader::readPlacedEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity)
{
    try {
        return readEntity(list, entity);
    } catch (const PvError& error) {
        throwPlaced(error, pvFormat(u"In the entity that begins at byte 0x%llX of the file", m_entityStart));
    }
}

bool PvDwgR12FileLoader::resynchronise(const EntityList& list)
{
    PvStreamBuf& file = *stream();
    const std::uint64_t limit = std::min(list.regionEnd, file.length());
    if (const std::uint64_t next = m_entityStart + m_entityLength; m_entityLength > 0 && next < limit) {
        file.seek(static_cast<std::int64_t>(next));
        return true;
    }
    // Files before R11 keep no CRC by which a record could be told from noise.
    if (!isAtLeast(DwgVersion::R11Beta1))
        return false;
    std::uint64_t budget = kSearchBudgetPerFileByte * file.length();
    for (std::uint64_t at = m_entityStart + 1; at < limit && budget > 0; ++at) {
        const std::uint64_t length = wholeRecordAt(at, limit);
        budget -= std::min(budget, std::max<std::uint64_t>(length, 1));
        if (length) {
            file.seek(static_cast<std::int64_t>(at));
            return true;
        }
    }
    return false;
}

/// The length of the entity record at `at` when its type is one of the format's and its CRC matches; else 0.
std::uint64_t PvDwgR12FileLoader::wholeRecordAt(std::uint64_t at, std::uint64_t limit)
{
    constexpr std::uint64_t kTypeFlagsAndLength = 4;
    constexpr std::uint64_t kCrcSize = 2;
    PvStreamBuf& file = *stream();
    if (limit - at < kTypeFlagsAndLength)
        return 0;
    file.seek(static_cast<std::int64_t>(at));
    const PvBinaryData start = file.readBytes(kTypeFlagsAndLength);
    const std::uint8_t type = start[0] & ~kErasedBit;
    const std::uint64_t length = start[2] | std::uint64_t{start[3]} << 8;
    if (!isValidType(type) || length <= kTypeFlagsAndLength + kCrcSize || length > limit - at)
        return 0;
    file.seek(static_cast<std::int64_t>(at));
    const PvBinaryData record = file.readBytes(length - kCrcSize);
    const std::uint16_t stored = m_filer->readInt16();
    return pvDwgCrc16(kDwgCrc16SectionSeed, record) == stored ? length : 0;
}

bool PvDwgR12FileLoader::readEntity(EntityList& list, PvSmartPtr<PvDbEntity>& entity)
{
    PvStreamBuf& file = *stream();
    PvFlatFiler& filer = *m_filer;
    const std::uint64_t start = file.tell();
    m_entityStart = start;
    m_entityType = 0;
    m_entityLength = 0;
    m_pendingVxRecord = {};
    EntityHeader header;
    const std::uint8_t typeByte = filer.readUInt8();
    if (typeByte == kEndOfEntities) {
        // Vertices and attributes end in their closing record: a mark of the end among them is where a damaged
        // length left the reading, inside the bytes of other records.
        if (m_awaitsSequenceEnd)
            throwWithCause(PvResult::InvalidInput,
                           pvFormat(u"The end of the entities at byte 0x%llX of the file lies among vertices or "
                                    u"attributes, before their closing record",
                                    start));
        return false;
    }
    header.type = typeByte & ~kErasedBit;
    header.isErased = typeByte & kErasedBit;
    m_entityType = header.type;
    header.flags = filer.readUInt8();
    header.length = static_cast<std::uint16_t>(filer.readInt16());
    m_entityLength = header.length;
    if (!isValidType(header.type))
        throw PvError(isZeroToTheEnd(file, start) ? PvResult::UnexpectedEndOfFile : PvResult::IllegalEntityType);

    if (header.type == kJump) {
        const auto jump = static_cast<std::uint32_t>(filer.readInt32());
        const bool toExtras = jump & kJumpToExtras;
        std::uint64_t target = jump & kLow30Bits;
        if (list.isBlock()) {
            target += list.regionStart;
            list.regionEnd = std::uint64_t{m_blocksStart} + m_blocksSize;
            if (toExtras && list.regionEnd == m_extrasStart)
                list.regionEnd += m_extrasSize;
        } else if (toExtras) {
            target += list.regionStart;
            list.regionEnd = std::uint64_t{m_extrasStart} + m_extrasSize;
        } else {
            list.regionEnd = m_entitiesEnd;
        }
        if (m_jumpBudget-- == 0 || target >= file.length())
            throw PvError(PvResult::DwgFileNeedsRecovery);
        file.seek(static_cast<std::int64_t>(target));
        return true;
    }

    header.layer = filer.readInt16();
    header.options = static_cast<std::uint16_t>(filer.readInt16());
    PvBinaryData xData;
    if (header.flags & EntityFlag::kExtraFlags) {
        header.extraFlags = filer.readUInt8();
        if (header.extraFlags & EntityFlag::kExtendedData) {
            const std::int16_t size = filer.readInt16();
            if (size < 0)
                invalid();
            xData = file.readBytes(static_cast<std::uint64_t>(size));
        }
    }
    // The length counts the type, the flags and itself, and the CRC after the body.
    constexpr std::uint16_t kShortestRecord = 2 * sizeof(std::uint8_t) + sizeof(std::uint16_t);
    const bool hasCrc = isAtLeast(DwgVersion::R11Beta1);
    const std::uint64_t end = start + header.length;
    const std::uint64_t bodyEnd = hasCrc ? end - sizeof(std::uint16_t) : end;
    if (header.length < kShortestRecord || bodyEnd < file.tell())
        invalid();
    // A file cut short ends inside the region that its header gives; a record beyond a whole region is damaged.
    if (end > file.length())
        throw PvError(list.regionEnd > file.length() ? PvResult::UnexpectedEndOfFile : PvResult::InvalidInput);
    PvBinaryData body = file.readBytes(bodyEnd - file.tell());
    if (hasCrc) {
        const std::uint16_t stored = filer.readInt16();
        file.seek(static_cast<std::int64_t>(start));
        const PvBinaryData record = file.readBytes(bodyEnd - start);
        file.seek(static_cast<std::int64_t>(end));
        pvDwgRequireChecksum(pvDwgCrc16(kDwgCrc16SectionSeed, record), stored);
    }
    meterProgress();
    if (header.isErased)
        return true;

    const auto bodyStream = pvCreate<PvFlatMemStream>(std::move(body));
    PvFlatFiler bodyFiler(*bodyStream, database());
    attach(bodyFiler);
    try {
        readCommonData(header, bodyFiler);
        entity = createEntity(header, bodyFiler, list);
    } catch (const PvError& error) {
        // The body is in memory: a read past its end is a length that damage made too short.
        if (error.code() != PvResult::UnexpectedEndOfFile || error.previous())
            throw;
        throwLengthDisagrees(u"fewer than its fields take");
    }
    if (!entity)
        return true;
    finishEntity(*entity, header);
    if (entity->isKindOf<PvDbBlockBegin>() || entity->isKindOf<PvDbBlockEnd>())
        return true;
    // A handle that another object has already taken, or none, gets the next free one.
    const bool isHandleFree = !header.handle.isNull() && !database()->getObjectId(header.handle);
    const PvDbHandle handle = isHandleFree ? header.handle : PvDbHandle();
    if (const auto end = pvCast<PvDbSequenceEnd>(entity.get())) {
        if (!closeSequence(*end, handle))
            return true;
    } else if (entity->isKindOf<PvDbVertex>() || entity->isKindOf<PvDbFaceRecord>()) {
        database()->addPvDbObject(entity.get(), m_polyline->objectId(), handle);
    } else if (header.type == kAttribute) {
        database()->addPvDbObject(entity.get(), m_insert->objectId(), handle);
    } else {
        PvDbBlockTableRecord* target = header.isPaperSpace ? list.paper : list.model;
        if (!database()->addPvDbObject(entity.get(), target->objectId(), handle))
            return true;
        target->appendEntity(entity.get());
        if (const auto record = m_pendingVxRecord.openObject<PvDbVXTableRecord>(PvDbOpenMode::Write))
            record->setViewportId(entity->objectId());
    }
    if (!xData.empty())
        entity->setXData(readXData(xData));
    return true;
}

void PvDwgR12FileLoader::throwLengthDisagrees(std::u16string_view how) const
{
    throwWithCause(PvResult::InvalidInput,
                   pvFormat(u"The entity that begins at byte 0x%llX of the file claims %u bytes, %ls", m_entityStart,
                            unsigned{m_entityLength}, how));
}

/// Applications are named by their records, which the extended data keeps in use; layers by theirs, where a number
/// that names none gives layer 0.
PvResBufPtr PvDwgR12FileLoader::readXData(const PvBinaryData& bytes)
{
    const auto appName = [&](std::int16_t number) {
        const PvDbObjectId id = recordId(RegApp, number);
        if (!id)
            throw PvError(PvResult::InvalidIndex);
        return id.safeOpenObject<PvDbSymbolTableRecord>()->getName();
    };
    const auto layerName = [&](std::int16_t number) {
        const PvDbObjectId id = recordId(Layer, number);
        return (id ? id : database()->getLayerZeroId()).safeOpenObject<PvDbSymbolTableRecord>()->getName();
    };
    return pvDwgR12XDataChain(bytes, m_filer->codePage(), appName, layerName);
}

void PvDwgR12FileLoader::readCommonData(EntityHeader& header, PvFlatFiler& body)
{
    if (header.flags & EntityFlag::kColor)
        header.color = body.readUInt8();
    if (header.flags & EntityFlag::kLinetype) {
        if (isAtLeast(DwgVersion::R11Beta1)) {
            header.linetype = body.readInt16();
        } else {
            const std::uint8_t number = body.readUInt8();
            header.linetype = number == kShortLinetypeByBlock ? kLinetypeByBlock : number;
        }
    }
    const bool pointsHaveZ = isAtLeast(DwgVersion::R10Beta) && (header.type == kLine || header.type == kPoint ||
                                                                header.type == kLine3d || header.type == kFace3d);
    if ((header.flags & EntityFlag::kElevation) && !pointsHaveZ)
        header.elevation = body.readDouble();
    if (header.flags & EntityFlag::kThickness)
        header.thickness = body.readDouble();
    if ((header.flags & EntityFlag::kHandle) && isAtLeast(DwgVersion::R10Beta)) {
        const std::uint8_t size = body.readUInt8();
        if (size > sizeof(std::uint64_t))
            invalid();
        std::uint64_t handle = 0;
        for (std::uint8_t i = 0; i < size; ++i)
            handle = handle << 8 | body.readUInt8();
        header.handle = PvDbHandle(handle);
    }
    if ((header.extraFlags & EntityFlag::kPaperSpace) && isAtLeast(DwgVersion::R11Beta1))
        header.isPaperSpace = body.readInt16() & 1;
}

PvGePoint3d PvDwgR12FileLoader::readPoint(PvFlatFiler& body, double z)
{
    const double x = body.readDouble();
    return {x, body.readDouble(), z};
}

PvGeVector3d PvDwgR12FileLoader::readNormal(PvFlatFiler& body)
{
    const PvGePoint3d point = body.readPoint3d();
    const PvGeVector3d normal(point.x, point.y, point.z);
    return normal.isZeroLength() ? PvGeVector3d::kZAxis : normal.normal();
}

PvSmartPtr<PvDbEntity> PvDwgR12FileLoader::createEntity(const EntityHeader& header, PvFlatFiler& body, EntityList& list)
{
    const bool hasZ = isAtLeast(DwgVersion::R10Beta) && !(header.flags & EntityFlag::kElevation);
    const auto readZ = [&] { return hasZ ? body.readDouble() : header.elevation; };
    const auto readFlatPoint = [&] { return readPoint(body, header.elevation); };
    OptionalFields options(header);
    const auto readNormalIf = [&](bool isThere) {
        return isThere && isAtLeast(DwgVersion::R10Beta) ? readNormal(body) : PvGeVector3d::kZAxis;
    };

    switch (header.type) {
    case kLine:
    case kLine3d: {
        PvGePoint3d start;
        PvGePoint3d end;
        if (header.type == kLine3d && !isAtLeast(DwgVersion::R10Beta)) {
            // Before AC1005 the z values of a 3D line are optional, and 0 where they are left out.
            if (!isAtLeast(DwgVersion::R2_6))
                return nullptr;
            start = readPoint(body, 0);
            start.z = options.next() ? body.readDouble() : 0.0;
            end = readPoint(body, 0);
            end.z = options.next() ? body.readDouble() : 0.0;
        } else {
            start = readPoint(body, 0);
            start.z = readZ();
            end = readPoint(body, 0);
            end.z = readZ();
        }
        const auto line = pvCreate<PvDbLine>(start, end);
        line->setNormal(readNormalIf(options.next()));
        line->setThickness(header.thickness);
        return line;
    }
    case kPoint: {
        const auto point = pvCreate<PvDbPoint>();
        PvGePoint3d position = readPoint(body, 0);
        position.z = readZ();
        point->setPosition(position);
        point->setNormal(readNormalIf(options.next()));
        if (isAtLeast(DwgVersion::R10Beta) && options.next())
            point->setEcsRotation(body.readDouble());
        point->setThickness(header.thickness);
        return point;
    }
    case kCircle:
    case kArc: {
        const PvGePoint3d center = readFlatPoint();
        const double radius = std::max(body.readDouble(), 0.0);
        PvSmartPtr<PvDbCircularCurve> curve;
        if (header.type == kArc) {
            const auto arc = pvCreate<PvDbArc>();
            const double startAngle = body.readDouble();
            arc->setAngles(startAngle, body.readDouble());
            curve = arc;
        } else {
            curve = pvCreate<PvDbCircle>();
        }
        const PvGeVector3d normal = readNormalIf(options.next());
        curve->setNormal(normal);
        curve->setCenterInPlane(center);
        curve->setRadius(radius);
        curve->setThickness(header.thickness);
        return curve;
    }
    case kTrace:
    case kSolid: {
        const PvSmartPtr<PvDbFilledQuad> quad = header.type == kSolid
                                                    ? PvSmartPtr<PvDbFilledQuad>(pvCreate<PvDbSolid>())
                                                    : PvSmartPtr<PvDbFilledQuad>(pvCreate<PvDbTrace>());
        std::array<PvGePoint2d, PvDbFilledQuad::kCornerCount> corners;
        for (PvGePoint2d& corner : corners)
            corner = body.readPoint2d();
        // The corners lie in the plane of the normal, which must be known to place them.
        quad->setNormal(readNormalIf(options.next()));
        quad->setPointsInPlane(corners, header.elevation);
        quad->setThickness(header.thickness);
        return quad;
    }
    case kFace3d: {
        if (!isAtLeast(DwgVersion::R2_6))
            return nullptr;
        const auto face = pvCreate<PvDbFace>();
        // From AC1006 a corner's z is there unless the elevation flag stands for all; before, options say which.
        const bool hasOptionalZ = !isAtLeast(DwgVersion::R10);
        for (std::size_t corner = 0; corner < PvDbFace::kCornerCount; ++corner) {
            PvGePoint3d point = readPoint(body, 0);
            if (hasOptionalZ)
                point.z = options.next() ? body.readDouble() : 0.0;
            else
                point.z = hasZ ? body.readDouble() : header.elevation;
            face->setVertexAt(corner, point);
        }
        if (!hasOptionalZ && options.next())
            face->setInvisibleEdges(static_cast<std::uint8_t>(body.readInt16()));
        return face;
    }
    case kBlockBegin: {
        const PvGePoint3d base = readFlatPoint();
        if (isAtLeast(DwgVersion::R10Beta) && options.next())
            body.readDouble();
        // An external reference names its drawing; the block's name follows, which its table record gives.
        const PvString xrefPath = isAtLeast(DwgVersion::R11Beta1) && options.next() ? body.readString() : PvString();
        if (isAtLeast(DwgVersion::R11Beta1) && options.next())
            body.readString();
        if (list.isBlock()) {
            list.model->setBasePoint(base);
            if (!xrefPath.isEmpty())
                list.model->setXrefPath(xrefPath);
        }
        return pvCreate<PvDbBlockBegin>();
    }
    case kBlockEnd: return pvCreate<PvDbBlockEnd>();
    case kSequenceEnd:
        // The end of the vertices or attributes gives where the record that they follow begins, which is known; a
        // writer may leave it out.
        if (m_hasFollowing) {
            if (body.stream().length() - body.stream().tell() >= sizeof(std::int32_t))
                body.readInt32();
            m_hasFollowing = false;
        }
        return pvCreate<PvDbSequenceEnd>();
    case kInsert: {
        constexpr std::uint16_t kMultipleInsert = 0xF0;
        const std::int16_t number = body.readInt16();
        const PvGePoint3d position = readFlatPoint();
        m_hasFollowing = header.flags & EntityFlag::kHasAttributes;
        const bool isMultiple = header.has(kMultipleInsert);
        const auto insert = isMultiple ? pvCreate<PvDbMInsertBlock>() : pvCreate<PvDbBlockReference>();
        insert->setBlockTableRecord(recordId(Block, number));
        PvGeScale3d scale(1.0);
        if (options.next())
            scale.sx = body.readDouble();
        if (options.next())
            scale.sy = body.readDouble();
        const double rotation = options.next() ? body.readDouble() : 0.0;
        if (options.next())
            scale.sz = body.readDouble();
        // A record without cells has none of their bits.
        const auto readCount = [&](bool isThere) {
            const std::int16_t count = isThere ? body.readInt16() : 0;
            return static_cast<std::uint16_t>(count > 0 ? count : 1);
        };
        const std::uint16_t columns = readCount(options.next());
        const std::uint16_t rows = readCount(options.next());
        const double columnSpacing = options.next() ? body.readDouble() : 0.0;
        const double rowSpacing = options.next() ? body.readDouble() : 0.0;
        if (isMultiple) {
            auto& cells = static_cast<PvDbMInsertBlock&>(*insert);
            cells.setColumns(columns);
            cells.setRows(rows);
            cells.setColumnSpacing(columnSpacing);
            cells.setRowSpacing(rowSpacing);
        }
        // As a DXF file's: a position far out in a tilted plane is kept as the file gave it, and a scale of 0 mended.
        insert->setPlacementFromFile(
            {.position = position, .scale = scale, .rotation = rotation, .normal = readNormalIf(options.next())}, body);
        return insert;
    }
    case kShape: {
        const auto shape = pvCreate<PvDbShape>();
        const PvGePoint3d position = readFlatPoint();
        shape->setSize(body.readDouble());
        shape->setShapeNumber(body.readUInt8());
        if (options.next())
            shape->setRotation(body.readDouble());
        shape->setStyleId(recordId(TextStyle, body.readUInt8()));
        options.next(); // a bit that stands for no field here
        if (options.next())
            shape->setWidthFactor(body.readDouble());
        if (options.next())
            shape->setOblique(body.readDouble());
        // Its point is the world's, as a DXF file's group 10 is, where a circle's, a text's or a reference's lies in
        // the plane of its normal.
        shape->setNormal(readNormalIf(options.next()));
        shape->setPosition(position);
        return shape;
    }
    case kText: {
        const PvGePoint3d position = readFlatPoint();
        const double height = body.readDouble();
        const auto text = pvCreate<PvDbText>();
        text->setTextString(body.readString());
        readTextOptions(*text, header, options, body, position, height);
        return text;
    }
    case kAttributeDefinition: return readAttribute(header, body, pvCreate<PvDbAttributeDefinition>());
    case kAttribute:
        if (m_insert)
            return readAttribute(header, body, pvCreate<PvDbAttribute>());
        break;
    case kDimension: return readDimension(header, body);
    case kPolyline: {
        m_hasFollowing = true;
        const PvDbPolylineFlags polylineFlags = PvDbPolylineFlags::fromBits(options.next() ? body.readUInt8() : 0);
        const double startWidth = options.next() ? body.readDouble() : 0.0;
        const double endWidth = options.next() ? body.readDouble() : 0.0;
        const PvGeVector3d normal = readNormalIf(options.next());
        const auto readCount = [&](bool isThere) {
            return isThere && isAtLeast(DwgVersion::R10Beta) ? body.readInt16() : std::int16_t{0};
        };
        const std::int16_t m = readCount(options.next());
        const std::int16_t n = readCount(options.next());
        const std::int16_t mDensity = readCount(options.next());
        const std::int16_t nDensity = readCount(options.next());
        const PvDbSmoothing smoothing = smoothingOf(readCount(options.next()));
        if (polylineFlags.has(PvDbPolylineFlag::PolyFaceMesh)) {
            // The counts of vertices and faces are those of the list that follows.
            const auto mesh = pvCreate<PvDbPolyFaceMesh>();
            mesh->setPolylineFlags(polylineFlags);
            return mesh;
        }
        if (polylineFlags.has(PvDbPolylineFlag::PolygonMesh)) {
            const auto mesh = pvCreate<PvDbPolygonMesh>();
            mesh->setPolylineFlags(polylineFlags);
            mesh->setSize(m, n);
            mesh->setSurfaceDensity(mDensity, nDensity);
            mesh->setSmoothing(smoothing);
            return mesh;
        }
        if (polylineFlags.has(PvDbPolylineFlag::Polyline3d)) {
            const auto polyline = pvCreate<PvDb3dPolyline>();
            polyline->setPolylineFlags(polylineFlags);
            polyline->setSmoothing(smoothing);
            return polyline;
        }
        const auto polyline = pvCreate<PvDb2dPolyline>();
        polyline->setPolylineFlags(polylineFlags);
        polyline->setSmoothing(smoothing);
        polyline->setDefaultStartWidth(startWidth);
        polyline->setDefaultEndWidth(endWidth);
        polyline->setNormal(normal);
        polyline->setElevation(header.elevation);
        polyline->setThickness(header.thickness);
        return polyline;
    }
    case kVertex:
        if (m_polyline)
            return readVertex(header, body);
        break;
    case kViewport: return readViewport(body);
    default: break;
    }
    ++m_skippedEntities;
    reportMissingClass(header.type);
    return nullptr;
}

namespace {

/// Obliquing angles beyond the steepest that text can lean are drawn upright, and are not kept.
bool isDrawableOblique(double angle)
{
    double inTurn = pvNormalizeAngle(angle);
    if (inTurn >= kPvPi)
        inTurn -= kPvTwoPi;
    return std::abs(inTurn) <= PvGiTextStyle::kMaxObliquingAngle;
}

} // namespace

/// The optional fields that texts and attributes share, the next ones of `options`.
void PvDwgR12FileLoader::readTextOptions(PvDbText& text, const EntityHeader& header, OptionalFields& options,
                                         PvFlatFiler& body, const PvGePoint3d& position, double height)
{
    const double rotation = options.next() ? body.readDouble() : 0.0;
    const double widthFactor = options.next() ? body.readDouble() : 1.0;
    const double oblique = options.next() ? body.readDouble() : 0.0;
    if (options.next())
        if (const PvDbObjectId style = recordId(TextStyle, body.readUInt8()))
            text.setTextStyle(style);
    const std::uint8_t generation = options.next() ? body.readUInt8() : 0;
    constexpr std::uint8_t kLastHorizontalMode = static_cast<std::uint8_t>(PvDbText::HorizontalMode::Fit);
    const std::uint8_t horizontal = options.next() ? body.readUInt8() : 0;
    const std::optional<PvGePoint3d> alignment =
        options.next() ? std::optional(readPoint(body, header.elevation)) : std::nullopt;
    const PvGeVector3d normal =
        options.next() && isAtLeast(DwgVersion::R10Beta) ? readNormal(body) : PvGeVector3d::kZAxis;
    constexpr std::uint8_t kLastVerticalMode = static_cast<std::uint8_t>(PvDbText::VerticalMode::Top);
    const std::uint8_t vertical = options.next() && isAtLeast(DwgVersion::R11Beta1) ? body.readUInt8() : 0;

    text.setNormal(normal);
    // As a DXF file's, in the plane: far out in a tilted one, a world point would lose digits of them.
    text.setPointsInPlane(position.convert2d(), alignment ? std::optional(alignment->convert2d()) : std::nullopt,
                          alignment ? alignment->z : position.z);
    text.setHeight(height > 0.0 ? height : database()->header().getTEXTSIZE());
    text.setRotation(rotation);
    text.setWidthFactor(widthFactor);
    if (isDrawableOblique(oblique))
        text.setOblique(oblique);
    text.setMirroredInX(generation & PvDbText::kMirroredInX);
    text.setMirroredInY(generation & PvDbText::kMirroredInY);
    if (horizontal <= kLastHorizontalMode)
        text.setHorizontalMode(static_cast<PvDbText::HorizontalMode>(horizontal));
    if (vertical <= kLastVerticalMode)
        text.setVerticalMode(static_cast<PvDbText::VerticalMode>(vertical));
    text.setThickness(header.thickness);
}

namespace {

/// A new dimension of the kind that the low bits of its type give; the others are flags of its block and text.
PvSmartPtr<PvDbDimension> createDimension(std::uint8_t type)
{
    constexpr std::uint8_t kKindBits = 0x1F;
    switch (type & kKindBits) {
    case 0: return pvCreate<PvDbRotatedDimension>();
    case 1: return pvCreate<PvDbAlignedDimension>();
    case 2: return pvCreate<PvDb2LineAngularDimension>();
    case 3: return pvCreate<PvDbDiametricDimension>();
    case 4: return pvCreate<PvDbRadialDimension>();
    case 5: return pvCreate<PvDb3PointAngularDimension>();
    case 6: return pvCreate<PvDbOrdinateDimension>();
    default: throw PvError(PvResult::InvalidIndex);
    }
}

} // namespace

/// The fields of a dimension record are those of its DXF record, with the block and the style by number; they are
/// handed to the dimension as DXF groups, so that each kind keeps the points that it has.
PvSmartPtr<PvDbEntity> PvDwgR12FileLoader::readDimension(const EntityHeader& header, PvFlatFiler& body)
{
    const bool hasZ = isAtLeast(DwgVersion::R10Beta);
    const auto readSpacePoint = [&] {
        PvGePoint3d point = readPoint(body, 0.0);
        if (hasZ)
            point.z = body.readDouble();
        return point;
    };
    OptionalFields options(header);
    const bool isR11 = isAtLeast(DwgVersion::R11Beta1);
    PvResBufChain groups;
    const std::int16_t block = body.readInt16();
    groups.append(10, readSpacePoint());
    groups.append(11, readPoint(body, header.elevation));
    if (options.next())
        groups.append(12, readPoint(body, header.elevation));
    const std::uint8_t type = options.next() ? body.readUInt8() : 0;
    groups.append(70, std::int16_t{type});
    if (options.next())
        groups.append(1, body.readString());
    for (const int code : {13, 14, 15})
        if (options.next())
            groups.append(code, readSpacePoint());
    const std::optional<PvGePoint3d> arcPoint =
        options.next() ? std::optional(readPoint(body, hasZ ? header.elevation : 0.0)) : std::nullopt;
    const auto readNumber = [&](int code, bool versionHasIt = true) {
        if (options.next() && versionHasIt)
            groups.append(code, body.readDouble());
    };
    readNumber(40); // the leader's length
    readNumber(50);
    readNumber(52, isR11);
    readNumber(53, isR11);
    if (options.next() && isR11)
        body.readDouble(); // kept by the program that wrote it, with no meaning for drawing
    readNumber(54, isR11);
    readNumber(51, hasZ);
    const PvGeVector3d normal = options.next() && hasZ ? readNormal(body) : PvGeVector3d::kZAxis;
    groups.append(210, normal);
    // The dimension takes the arc point into the world, as DXF files give it in the plane too.
    if (arcPoint)
        groups.append(16, *arcPoint);
    std::optional<std::int16_t> style;
    if (options.next() && isR11)
        style = body.readInt16();

    const PvSmartPtr<PvDbDimension> dimension = createDimension(type);
    PvBagFiler filer(database(), groups.head());
    dimension->dxfIn(filer);
    if (const PvDbObjectId blockId = recordId(Block, block))
        dimension->setDimBlockId(blockId, true); // an old file's dimension has a block of its own
    // One that names no style that the file holds takes the standard style, as a dimension of a DXF file does.
    const PvDbObjectId styleId = style ? recordId(DimStyle, *style) : PvDbObjectId();
    dimension->setDimensionStyle(styleId ? styleId : database()->getDimStyleStandardId());
    return dimension;
}

/// A paper-space viewport, which its VX record switches on or off and links into the order in which viewports were
/// active. Its view comes with its extended data.
PvSmartPtr<PvDbEntity> PvDwgR12FileLoader::readViewport(PvFlatFiler& body)
{
    const auto viewport = pvCreate<PvDbViewport>();
    viewport->setCenterPoint(body.readPoint3d());
    viewport->setWidth(body.readDouble());
    viewport->setHeight(body.readDouble());
    const std::int16_t number = body.readInt16();

    const auto found = std::ranges::find(m_viewportEntities, m_entityStart, &ViewportEntity::address);
    const auto record =
        found == m_viewportEntities.end() ? nullptr : found->record.openObject<PvDbVXTableRecord>(PvDbOpenMode::Write);
    if (!record)
        return viewport;
    const std::string before = record->getName().toUtf8();
    int previous = 0;
    std::from_chars(before.data(), before.data() + before.size(), previous);
    if (previous != 0)
        record->setNextRecordId(recordId(Vx, previous));
    record->setNameInternal(number == 1 ? PvString(u"1") : PvString());
    if (number == m_currentViewportNumber)
        database()->feature<PvDbVXChain>().firstRecordId = record->objectId();
    if (record->isOn())
        viewport->setOn();
    else
        viewport->setOff();
    m_pendingVxRecord = record->objectId();
    return viewport;
}

/// A vertex of the polyline or mesh being read, or a face of a polyface mesh.
PvSmartPtr<PvDbEntity> PvDwgR12FileLoader::readVertex(const EntityHeader& header, PvFlatFiler& body)
{
    constexpr std::uint16_t kFaceRecord = 0x4000;
    const bool isFace = header.has(kFaceRecord) && isAtLeast(DwgVersion::R11Beta1);
    // The faces of R12 have no place of their own.
    const bool hasPlace = !isFace || !isAtLeast(DwgVersion::R12);
    PvGePoint3d position = hasPlace ? readPoint(body, header.elevation) : PvGePoint3d::kOrigin;
    const auto polyline = pvCast<PvDb2dPolyline>(m_polyline);
    OptionalFields options(header);
    const double startWidth = options.next() && hasPlace ? body.readDouble()
                              : polyline                 ? polyline->defaultStartWidth()
                                                         : 0.0;
    const double endWidth = options.next() && hasPlace ? body.readDouble()
                            : polyline                 ? polyline->defaultEndWidth()
                                                       : 0.0;
    const double bulge = options.next() && hasPlace ? body.readDouble() : 0.0;
    const std::uint8_t flags = options.next() && hasPlace ? body.readUInt8() & kVertexFlagMask : 0;
    const std::optional<double> tangent = options.next() && hasPlace ? std::optional(body.readDouble()) : std::nullopt;

    if (const auto mesh = pvCast<PvDbPolyFaceMesh>(m_polyline); mesh && isFace) {
        const auto face = pvCreate<PvDbFaceRecord>();
        for (std::size_t corner = 0; corner < PvDbFaceRecord::kCornerCount; ++corner)
            if (options.next())
                face->setVertexAt(corner, body.readInt16());
        return face;
    }
    const auto vertexOf = [&]<class Vertex>(PvDbVertexFlags kind) {
        const auto vertex = pvCreate<Vertex>();
        vertex->setPosition(position);
        vertex->setVertexFlags(PvDbVertexFlags::fromBits(flags) | kind);
        return PvSmartPtr<PvDbEntity>(vertex);
    };
    if (m_polyline->isKindOf<PvDbPolyFaceMesh>())
        return vertexOf.template operator()<PvDbPolyFaceMeshVertex>(PvDbVertexFlags{PvDbVertexFlag::Mesh} |
                                                                    PvDbVertexFlag::PolyFaceMesh);
    if (m_polyline->isKindOf<PvDbPolygonMesh>())
        return vertexOf.template operator()<PvDbPolygonMeshVertex>(PvDbVertexFlag::Mesh);
    if (m_polyline->isKindOf<PvDb3dPolyline>())
        return vertexOf.template operator()<PvDb3dPolylineVertex>(PvDbVertexFlag::Polyline3d);
    const auto vertex = pvCreate<PvDb2dVertex>();
    vertex->setPosition(position);
    vertex->setStartWidth(startWidth);
    vertex->setEndWidth(endWidth);
    vertex->setBulge(bulge);
    vertex->setVertexFlags(PvDbVertexFlags::fromBits(flags));
    if (tangent)
        vertex->setTangent(*tangent);
    return vertex;
}

/// A definition gives its default value, prompt and tag; an attribute its value and tag.
PvSmartPtr<PvDbEntity> PvDwgR12FileLoader::readAttribute(const EntityHeader& header, PvFlatFiler& body,
                                                         PvSmartPtr<PvDbAttribute> attribute)
{
    constexpr PvDbAttribute::Flag kFlags[] = {PvDbAttribute::Flag::Invisible, PvDbAttribute::Flag::Constant,
                                              PvDbAttribute::Flag::Verifiable, PvDbAttribute::Flag::Preset,
                                              PvDbAttribute::Flag::LockedInBlock};
    const PvGePoint3d position = readPoint(body, header.elevation);
    const double height = body.readDouble();
    attribute->setTextString(body.readString());
    if (const auto definition = pvCast<PvDbAttributeDefinition>(attribute.get()))
        definition->setPrompt(body.readString());
    attribute->setTag(body.readString());
    const std::uint8_t flags = body.readUInt8();
    for (const PvDbAttribute::Flag flag : kFlags)
        attribute->setFlag(flag, flags & static_cast<std::uint8_t>(flag));
    OptionalFields options(header);
    if (options.next())
        attribute->setFieldLength(body.readUInt8());
    readTextOptions(*attribute, header, options, body, position, height);
    return attribute;
}

/// The kinds of entity whose class is missing, once each, so that the host learns what the picture lacks.
void PvDwgR12FileLoader::reportMissingClass(std::uint8_t type)
{
    static constexpr std::pair<std::uint8_t, std::u16string_view> kClassNames[] = {
        {kViewport, u"AcDbViewport"},
    };
    const auto named = std::ranges::find(kClassNames, type, &std::pair<std::uint8_t, std::u16string_view>::first);
    if (named == std::end(kClassNames) || pvDbClassByName(named->second) || !m_missingClasses.insert(type).second)
        return;
    database()->warning(pvFormatMessage(PvMessage::ClassIsMissing, PvString(named->second)));
}

void PvDwgR12FileLoader::finishEntity(PvDbEntity& entity, const EntityHeader& header)
{
    entity.setDatabase(database());
    const PvDbObjectId layer = header.layer < 0 ? database()->getLayerZeroId() : recordId(Layer, header.layer);
    entity.setLayer(layer ? layer : database()->getLayerZeroId(), false, true);
    entity.setColorIndex(header.color, false);
    if (header.linetype) {
        if (*header.linetype == kLinetypeByBlock)
            entity.setLinetype(database()->getLinetypeByBlockId(), false);
        else if (*header.linetype != kLinetypeByLayer)
            if (const PvDbObjectId linetype = recordId(Linetype, *header.linetype))
                entity.setLinetype(linetype, false);
    }
}
