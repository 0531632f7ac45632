#include "kernel/db/sysvars/PvDbComputedSysVars.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/sysvars/PvDbSysVarRegistrations.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/sysvars/PvDbSysVarResolvers.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbLegacyDimVars.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformUser.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Compare = PvDbComputedSysVar::Compare;

constexpr int kInt32 = 5010;
constexpr int kInt8 = 280;
constexpr int kObjectId = 330;
constexpr std::int16_t kFirstModelViewportNumber = 2;
constexpr double kWorldOriginTolerance = 1e-10;
constexpr double kPlaneTolerance = 1e-10;
constexpr double kSmallestSnapUnit = 1e-13;

PvDbDatabase& drawing(PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NullObjectPointer);
    return *database;
}

PvDbHeader& header(PvDbDatabase* database)
{
    return drawing(database).header();
}

PvResBufPtr flag(bool on)
{
    return PvResBuf::create(PvResBuf::kInt16, on ? 1 : 0);
}

PvResBufPtr int16(int value)
{
    return PvResBuf::create(PvResBuf::kInt16, static_cast<std::int16_t>(value));
}

PvResBufPtr real(double value)
{
    return PvResBuf::create(PvResBuf::kDouble, value);
}

PvResBufPtr point2d(const PvGePoint2d& point)
{
    return PvResBuf::create(PvResBuf::kPoint2d, point);
}

PvResBufPtr point3d(const PvGePoint3d& point)
{
    return PvResBuf::create(PvResBuf::kPoint3d, point);
}

PvResBufPtr text(PvStringView value)
{
    return PvResBuf::create(PvResBuf::kString, PvString(value));
}

// The viewport variables.

/// Reads one property of the viewport data of the active viewport object.
template <class Read>
auto readViewportData(PvDbDatabase* database, Read read)
{
    const auto viewport = pvDbActiveViewportObject(drawing(database));
    return read(PvDbAbstractViewportData::of(*viewport), *viewport);
}

/// Reads one property of the view that shows the active viewport object.
template <class Read>
auto readView(PvDbDatabase* database, Read read)
{
    const auto viewport = pvDbActiveViewportObject(drawing(database));
    const PvRxObject& viewed = pvDbViewForViewport(*viewport);
    return read(PvAbstractViewPE::of(viewed), viewed, *viewport);
}

PvResBufPtr getBACKZ(PvDbDatabase* db)
{
    return real(readViewportData(db, [](auto& data, auto& view) { return data.backClipDistance(view); }));
}

PvResBufPtr getFRONTZ(PvDbDatabase* db)
{
    return real(readViewportData(db, [](auto& data, auto& view) { return data.frontClipDistance(view); }));
}

PvResBufPtr getELEVATION(PvDbDatabase* db)
{
    return real(readViewportData(db, [](auto& data, auto& view) { return data.elevation(view); }));
}

PvResBufPtr getPERSPECTIVE(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isPerspective(view); }));
}

PvResBufPtr getGRIDMODE(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isGridOn(view); }));
}

PvResBufPtr getGRIDUNIT(PvDbDatabase* db)
{
    const PvGeVector2d spacing = readViewportData(db, [](auto& data, auto& view) { return data.gridIncrement(view); });
    return point2d({spacing.x, spacing.y});
}

PvResBufPtr getGRIDMAJOR(PvDbDatabase* db)
{
    return int16(readViewportData(db, [](auto& data, auto& view) { return data.gridMajor(view); }));
}

/// Bit 1: the grid goes beyond the limits; 2: it adapts to the zoom; 4: it may divide below its spacing; 8: it
/// follows the dynamic UCS.
enum GridDisplayBit : int { kBeyondLimits = 1, kAdaptive = 2, kSubdivides = 4, kFollows = 8, kAllGridBits = 15 };

PvResBufPtr getGRIDDISPLAY(PvDbDatabase* db)
{
    return int16(readViewportData(db, [](const PvDbAbstractViewportData& data, const PvRxObject& view) {
        return (data.isGridBoundToLimits(view) ? 0 : kBeyondLimits) | (data.isGridAdaptive(view) ? kAdaptive : 0) |
               (data.isGridSubdivisionRestricted(view) ? 0 : kSubdivides) | (data.isGridFollow(view) ? kFollows : 0);
    }));
}

PvResBufPtr getSNAPANG(PvDbDatabase* db)
{
    return PvResBuf::create(PvResBuf::kAngle,
                            readViewportData(db, [](auto& data, auto& view) { return data.snapAngle(view); }));
}

PvResBufPtr getSNAPBASE(PvDbDatabase* db)
{
    return point2d(readViewportData(db, [](auto& data, auto& view) { return data.snapBase(view); }));
}

PvResBufPtr getSNAPUNIT(PvDbDatabase* db)
{
    const PvGeVector2d spacing = readViewportData(db, [](auto& data, auto& view) { return data.snapIncrement(view); });
    return point2d({spacing.x, spacing.y});
}

PvResBufPtr getSNAPISOPAIR(PvDbDatabase* db)
{
    return int16(readViewportData(db, [](auto& data, auto& view) { return data.snapIsoPair(view); }));
}

PvResBufPtr getSNAPMODE(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isSnapOn(view); }));
}

PvResBufPtr getSNAPSTYL(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isSnapIsometric(view); }));
}

PvResBufPtr getUCSVP(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isUcsPerViewport(view); }));
}

PvResBufPtr getUCSFOLLOW(PvDbDatabase* db)
{
    return flag(readViewportData(db, [](auto& data, auto& view) { return data.isUcsFollow(view); }));
}

enum UcsIconBit : int { kIconVisible = 1, kIconAtOrigin = 2, kAllIconBits = 3 };

PvResBufPtr getUCSICON(PvDbDatabase* db)
{
    return int16(readViewportData(db, [](const PvDbAbstractViewportData& data, const PvRxObject& view) {
        return (data.isUcsIconVisible(view) ? kIconVisible : 0) | (data.isUcsIconAtOrigin(view) ? kIconAtOrigin : 0);
    }));
}

PvResBufPtr getTARGET(PvDbDatabase* db)
{
    const auto viewport = pvDbActiveViewportObject(drawing(db));
    if (const auto* record = pvCast<PvDbViewportTableRecord>(viewport.get()))
        return point3d(record->target());
    if (const auto* entity = pvCast<PvDbViewport>(viewport.get()))
        return point3d(entity->viewTarget());
    throw PvError(PvResult::NotThatKindOfClass);
}

PvResBufPtr getVIEWSIZE(PvDbDatabase* db)
{
    return real(readView(db, [](auto& pe, auto& viewed, auto&) { return pe.fieldHeight(viewed); }));
}

PvResBufPtr getVIEWTWIST(PvDbDatabase* db)
{
    return PvResBuf::create(PvResBuf::kOrientation,
                            readView(db, [](auto& pe, auto& viewed, auto&) { return pe.viewTwist(viewed); }));
}

PvResBufPtr getLENSLENGTH(PvDbDatabase* db)
{
    return real(readView(db, [](auto& pe, auto& viewed, auto&) { return pe.lensLength(viewed); }));
}

enum ViewModeBit : int { kPerspective = 1, kFrontClip = 2, kBackClip = 4, kUcsFollow = 8, kFrontClipNotAtEye = 16 };

PvResBufPtr getVIEWMODE(PvDbDatabase* db)
{
    const int mode = readView(db, [](const PvAbstractViewPE& pe, const PvRxObject& viewed, const PvDbObject& viewport) {
        const auto& data = PvDbAbstractViewportData::of(viewport);
        return (pe.isPerspective(viewed) ? kPerspective : 0) | (pe.isFrontClipOn(viewed) ? kFrontClip : 0) |
               (pe.isBackClipOn(viewed) ? kBackClip : 0) | (data.isUcsFollow(viewport) ? kUcsFollow : 0) |
               (data.isFrontClipAtEye(viewport) ? 0 : kFrontClipNotAtEye);
    });
    return PvResBuf::create(kInt32, mode);
}

/// The UCS of the active viewport object, as a matrix from UCS to world coordinates.
PvGeMatrix3d ucsToWorld(const PvDbObject& viewport)
{
    const PvUcsAxes axes = PvAbstractViewPE::of(viewport).getUcs(viewport);
    return PvGeMatrix3d::coordSystem(axes.origin, axes.xAxis, axes.yAxis, axes.xAxis.crossProduct(axes.yAxis));
}

PvResBufPtr getVIEWDIR(PvDbDatabase* db)
{
    return readView(db, [](const PvAbstractViewPE& pe, const PvRxObject& viewed, const PvDbObject& viewport) {
        const PvGeVector3d direction = ucsToWorld(viewport).inverse() * pe.direction(viewed);
        return point3d({direction.x, direction.y, direction.z});
    });
}

/// Where the line of sight meets the UCS plane, or failing that its ZX plane, in UCS coordinates.
PvResBufPtr getVIEWCTR(PvDbDatabase* db)
{
    return readView(db, [](const PvAbstractViewPE& pe, const PvRxObject& viewed, const PvDbObject& viewport) {
        const PvGeMatrix3d toWorld = ucsToWorld(viewport);
        const PvGeLine3d sight(pe.target(viewed), pe.direction(viewed));
        const PvGeTolerance tolerance(kPlaneTolerance);
        const PvGePoint3d origin = toWorld * PvGePoint3d::kOrigin;
        PvGePoint3d center;
        if (auto hit = PvGePlane(origin, toWorld * PvGeVector3d::kXAxis, toWorld * PvGeVector3d::kYAxis)
                           .intersectWith(sight, tolerance))
            center = *hit;
        else if (auto side = PvGePlane(origin, toWorld * PvGeVector3d::kZAxis, toWorld * PvGeVector3d::kXAxis)
                                 .intersectWith(sight, tolerance))
            center = *side;
        return point3d(toWorld.inverse() * center);
    });
}

// The variables of the current space.

PvResBufPtr getEXTMIN(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point3d(pvDbUsesModelSpaceVariables(*db) ? h.getEXTMIN() : h.getPEXTMIN());
}

PvResBufPtr getEXTMAX(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point3d(pvDbUsesModelSpaceVariables(*db) ? h.getEXTMAX() : h.getPEXTMAX());
}

PvResBufPtr getLIMMIN(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point2d(pvDbUsesModelSpaceVariables(*db) ? h.getLIMMIN() : h.getPLIMMIN());
}

PvResBufPtr getLIMMAX(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point2d(pvDbUsesModelSpaceVariables(*db) ? h.getLIMMAX() : h.getPLIMMAX());
}

PvResBufPtr getLIMCHECK(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return flag(pvDbUsesModelSpaceVariables(*db) ? h.getLIMCHECK() : h.getPLIMCHECK());
}

PvResBufPtr getINSBASE(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point3d(pvDbUsesModelSpaceVariables(*db) ? h.getINSBASE() : h.getPINSBASE());
}

PvResBufPtr getUCSORG(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return point3d(pvDbUsesModelSpaceVariables(*db) ? h.getUCSORG() : h.getPUCSORG());
}

PvResBufPtr getUCSXDIR(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return PvResBuf::create(PvResBuf::kPoint3d, pvDbUsesModelSpaceVariables(*db) ? h.getUCSXDIR() : h.getPUCSXDIR());
}

PvResBufPtr getUCSYDIR(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return PvResBuf::create(PvResBuf::kPoint3d, pvDbUsesModelSpaceVariables(*db) ? h.getUCSYDIR() : h.getPUCSYDIR());
}

/// A side of the base UCS by its number, any other UCS by its record.
PvResBufPtr ucsNameToResBuf(int orthographicView, PvDbObjectId ucs)
{
    constexpr int kTop = 1;
    constexpr int kRight = 6;
    if (orthographicView >= kTop && orthographicView <= kRight)
        return int16(orthographicView);
    return PvResBuf::create(kObjectId, ucs);
}

PvResBufPtr getUCSNAME(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return pvDbUsesModelSpaceVariables(*db) ? ucsNameToResBuf(h.getUCSORTHOVIEW(), h.getUCSNAME())
                                            : ucsNameToResBuf(h.getPUCSORTHOVIEW(), h.getPUCSNAME());
}

PvResBufPtr isWorldUcs(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis)
{
    return flag(origin.isEqualTo(PvGePoint3d::kOrigin, PvGeTolerance(kWorldOriginTolerance)) &&
                xAxis.isEqualTo(PvGeVector3d::kXAxis) && yAxis.isEqualTo(PvGeVector3d::kYAxis));
}

PvResBufPtr getWORLDUCS(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return pvDbUsesModelSpaceVariables(*db) ? isWorldUcs(h.getUCSORG(), h.getUCSXDIR(), h.getUCSYDIR())
                                            : isWorldUcs(h.getPUCSORG(), h.getPUCSXDIR(), h.getPUCSYDIR());
}

void resolveUCSNAME(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    static constexpr PvStringView kSideNames[] = {u"",       u"*TOP*",  u"*BOTTOM*", u"*FRONT*",
                                                  u"*BACK*", u"*LEFT*", u"*RIGHT*"};
    if (direction == PvSysVarDirection::ToStored)
        return;
    if (value.restype() == kObjectId)
        return pvDbResolveSymbolRecord(drawing(database).getUCSTableId(), value, direction);
    const std::int16_t side = value.getInt16();
    value.setRestype(PvResBuf::kString);
    value.setString(side > 0 && side < static_cast<int>(std::size(kSideNames)) ? kSideNames[side] : PvStringView());
}

// The layout.

PvResBufPtr getCTAB(PvDbDatabase* db)
{
    const auto block = pvDbActiveLayoutBlockId(drawing(db)).safeOpenObject<PvDbBlockTableRecord>();
    return PvResBuf::create(kObjectId, block->getLayoutId());
}

void resolveCTAB(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction)
{
    if (direction != PvSysVarDirection::ToStored)
        pvDbResolveDictionaryEntry(drawing(database).getLayoutDictionaryId(true), value, direction);
}

PvResBufPtr getCVPORT(PvDbDatabase* db)
{
    PvDbDatabase& database = drawing(db);
    if (database.header().getTILEMODE()) {
        PvDbObjectId active;
        const std::vector<PvDbHandle> handles = pvDbActiveViewportHandles(database, &active);
        const auto found = std::find(handles.begin(), handles.end(), active.getHandle());
        if (active && found != handles.end())
            return int16(kFirstModelViewportNumber + static_cast<int>(found - handles.begin()));
    }
    const auto layout = pvDbCurrentLayoutId(database).safeOpenObject<PvDbLayout>();
    return int16(layout->activeViewportId().safeOpenObject<PvDbViewport>()->number());
}

// The other header values.

PvResBufPtr getTEXTSTYLE(PvDbDatabase* db)
{
    return PvResBuf::create(kObjectId, header(db).getTEXTSTYLE());
}

PvResBufPtr getTEXTSIZE(PvDbDatabase* db)
{
    return real(header(db).getTEXTSIZE());
}

PvResBufPtr getDIMUNIT(PvDbDatabase* db)
{
    const PvDbHeader& h = header(db);
    return int16(pvDimunitFromNew(h.getDimlunit(), h.getDimfrac()));
}

enum class PlotStyleType : std::int32_t { ByLayer = 0, ByBlock = 1, Default = 2, Named = 3 };

PvResBufPtr getCPLOTSTYLE(PvDbDatabase* db)
{
    PvDbDatabase& database = drawing(db);
    const PvDbHeader& h = database.header();
    if (h.getPSTYLEMODE()) {
        PvResBufPtr byColor = text(u"ByColor");
        byColor->setNext(PvResBuf::create(PvResBuf::kNone));
        return byColor;
    }
    switch (static_cast<PlotStyleType>(h.getCEPSNTYPE())) {
    case PlotStyleType::ByLayer: return text(u"ByLayer");
    case PlotStyleType::ByBlock: return text(u"ByBlock");
    case PlotStyleType::Default: {
        const auto names = database.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>();
        return text(names->nameAt(names->defaultId()));
    }
    case PlotStyleType::Named: {
        const auto names = database.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionary>();
        return text(names->nameAt(h.getCEPSNID()));
    }
    }
    throw PvError(PvResult::NotApplicable);
}

PvResBufPtr getFRAME(PvDbDatabase* db)
{
    return int16(header(db).getFRAME());
}

PvResBufPtr getPDFFRAME(PvDbDatabase* db)
{
    return int16(header(db).getPDFFRAME());
}

PvResBufPtr getXCLIPFRAME(PvDbDatabase* db)
{
    return int16(header(db).getXCLIPFRAME());
}

PvResBufPtr getWIPEOUTFRAME(PvDbDatabase* db)
{
    return int16(header(db).getWIPEOUTFRAME());
}

PvResBufPtr getPOINTCLOUDCLIPFRAME(PvDbDatabase* db)
{
    return int16(header(db).getPOINTCLOUDCLIPFRAME());
}

PvResBufPtr getDWFFRAME(PvDbDatabase* db)
{
    return PvResBuf::create(kInt8, header(db).getDWFFRAME());
}

PvResBufPtr getDGNFRAME(PvDbDatabase* db)
{
    return PvResBuf::create(kInt8, header(db).getDGNFRAME());
}

/// The raster variables keep 0 (or -1) for no frames, 1 and 2 for frames that show, 3 for frames that only plot.
PvResBufPtr getIMAGEFRAME(PvDbDatabase* db)
{
    const auto variables = pvDbFindRasterVariables(drawing(db));
    switch (variables ? variables->imageFrame() : 1) {
    case -1:
    case 0: return int16(0);
    case 3: return int16(2);
    default: return int16(1);
    }
}

constexpr std::int8_t kOleFrameWithoutEntry = 2;

/// A variable dictionary of another class, as damaged files have, keeps no OLEFRAME either.
PvSmartPtr<PvDbDictionaryVar> findOleFrameVariable(PvDbDatabase& database)
{
    try {
        return pvDbGetDictionaryVar(database, u"OLEFRAME");
    } catch (const PvError& error) {
        if (error.code() != PvResult::NotThatKindOfClass)
            throw;
        return nullptr;
    }
}

std::int8_t oleFrame(PvDbDatabase& database)
{
    const auto variable = findOleFrameVariable(database);
    if (!variable || variable->value().isEmpty())
        return kOleFrameWithoutEntry;
    // Read as C reads a long: white space and a sign may lead, and text without a digit is 0.
    return static_cast<std::int8_t>(std::strtol(pvWideToUtf8(variable->value().view()).c_str(), nullptr, 10));
}

PvResBufPtr getOLEFRAME(PvDbDatabase* db)
{
    return PvResBuf::create(kInt8, oleFrame(drawing(db)));
}

// The file, the machine and the clock.

std::size_t lastSeparator(PvStringView name)
{
    const std::size_t slash = name.rfind(u'/');
    return slash != PvStringView::npos ? slash : name.rfind(u'\\');
}

PvResBufPtr getDWGNAME(PvDbDatabase* db)
{
    const PvStringView name = drawing(db).getFilename().view();
    const std::size_t separator = lastSeparator(name);
    return text(separator == PvStringView::npos ? name : name.substr(separator + 1));
}

PvResBufPtr getDWGPREFIX(PvDbDatabase* db)
{
    const PvStringView name = drawing(db).getFilename().view();
    const std::size_t separator = lastSeparator(name);
    return text(separator == PvStringView::npos ? name : name.substr(0, separator + 1));
}

PvResBufPtr getDWGTITLED(PvDbDatabase* db)
{
    return flag(!drawing(db).getFilename().isEmpty());
}

PvResBufPtr getLOGINNAME(PvDbDatabase*)
{
    return text(pvUtf8ToWide(pvLoginName()).view());
}

PvResBufPtr getSYSCODEPAGE(PvDbDatabase*)
{
    return int16(static_cast<int>(pvSystemServices().systemCodePage()));
}

PvResBufPtr getDATE(PvDbDatabase*)
{
    return real(PvTimeStamp::localNow().packedDate());
}

/// The date as the number yyyymmdd, with the time as the fraction .hhmmss and the milliseconds a hundredth of a
/// second apart, as the variable has always had them.
PvResBufPtr getCDATE(PvDbDatabase*)
{
    const PvTimeStamp now = PvTimeStamp::localNow();
    const PvTimeStamp::Date date = now.getDate();
    double value = static_cast<double>(date.year * 10000 + date.month * 100 + date.day);
    value += now.hour() * 0.01;
    value += now.minute() * 0.0001;
    value += now.second() * 1e-6;
    value += now.millisecond() * 1e-8;
    return real(value);
}

// Checks, which run before anything is announced.

void checkRange(PvStringView name, int value, int lower, int upper)
{
    if (value < lower || value > upper)
        throw PvError_InvalidSysvarValue(name, lower, upper);
}

constexpr int kLastFrame = 2;

template <const char16_t* Name>
void checkFrame(PvDbDatabase&, const PvResBuf& value)
{
    // Compared as unsigned, so that a negative value fails too.
    if (static_cast<std::uint16_t>(value.getInt16()) > kLastFrame)
        throw PvError_InvalidSysvarValue(Name, 0, kLastFrame);
}

template <const char16_t* Name>
void checkByteFrame(PvDbDatabase&, const PvResBuf& value)
{
    if (static_cast<std::uint8_t>(value.getInt8()) > kLastFrame)
        throw PvError_InvalidSysvarValue(Name, 0, kLastFrame);
}

template <const char16_t* Name>
void checkSwitch(PvDbDatabase&, const PvResBuf& value)
{
    // A bool that holds another byte than 0 or 1 is refused; a 16-bit number reads as on or off. The apply step
    // reads the switch as a number, which a bool is not: that is refused here too, before anything is told.
    const bool on = value.getBool();
    if (value.type() == PvDxfCode::Type::Bool && value.getInteger() != (on ? 1 : 0))
        throw PvError_InvalidSysvarValue(Name, 0, 1);
    value.getInt16();
}

void checkNothing(PvDbDatabase&, const PvResBuf&) {}

constexpr char16_t kGRIDDISPLAY[] = u"GRIDDISPLAY";
constexpr char16_t kGRIDMAJOR[] = u"GRIDMAJOR";
constexpr char16_t kUCSICON[] = u"UCSICON";
constexpr char16_t kSNAPUNIT[] = u"SNAPUNIT";
constexpr char16_t kDIMUNIT[] = u"DIMUNIT";
constexpr char16_t kCTAB[] = u"CTAB";
constexpr char16_t kTEXTSTYLE[] = u"TEXTSTYLE";
constexpr char16_t kFRAME[] = u"FRAME";
constexpr char16_t kIMAGEFRAME[] = u"IMAGEFRAME";
constexpr char16_t kWIPEOUTFRAME[] = u"WIPEOUTFRAME";
constexpr char16_t kOLEFRAME[] = u"OLEFRAME";
constexpr char16_t kPDFFRAME[] = u"PDFFRAME";
constexpr char16_t kXCLIPFRAME[] = u"XCLIPFRAME";
constexpr char16_t kPOINTCLOUDCLIPFRAME[] = u"POINTCLOUDCLIPFRAME";
constexpr char16_t kDWFFRAME[] = u"DWFFRAME";
constexpr char16_t kDGNFRAME[] = u"DGNFRAME";
constexpr char16_t kGRIDMODE[] = u"GRIDMODE";
constexpr char16_t kLIMCHECK[] = u"LIMCHECK";
constexpr char16_t kSNAPMODE[] = u"SNAPMODE";
constexpr char16_t kSNAPSTYL[] = u"SNAPSTYL";
constexpr char16_t kUCSFOLLOW[] = u"UCSFOLLOW";
constexpr char16_t kUCSVP[] = u"UCSVP";

void checkGRIDDISPLAY(PvDbDatabase&, const PvResBuf& value)
{
    checkRange(kGRIDDISPLAY, value.getInt16(), 0, kAllGridBits);
}

void checkGRIDMAJOR(PvDbDatabase&, const PvResBuf& value)
{
    constexpr int kMostLines = 100;
    checkRange(kGRIDMAJOR, value.getInt16(), 1, kMostLines);
}

void checkUCSICON(PvDbDatabase&, const PvResBuf& value)
{
    checkRange(kUCSICON, value.getInt16(), 0, kAllIconBits);
}

void checkSNAPUNIT(PvDbDatabase&, const PvResBuf& value)
{
    const PvGePoint3d& spacing = value.getPoint3d();
    if (!(spacing.x > kSmallestSnapUnit && spacing.y > kSmallestSnapUnit))
        throw PvError_InvalidSysvarValue(kSNAPUNIT);
}

void checkDIMUNIT(PvDbDatabase&, const PvResBuf& value)
{
    constexpr int kLastDimunit = 8;
    if (static_cast<std::uint16_t>(value.getInt16()) > kLastDimunit)
        throw PvError_InvalidSysvarValue(kDIMUNIT, 0, kLastDimunit);
}

void checkCTAB(PvDbDatabase& database, const PvResBuf& value)
{
    pvDbValidateLayoutId(kCTAB, database, value.getObjectId(&database));
}

void checkTEXTSTYLE(PvDbDatabase& database, const PvResBuf& value)
{
    const PvDbObjectId id = value.getObjectId(&database);
    const auto styles = database.getTextStyleTableId().safeOpenObject<PvDbSymbolTable>();
    if (!id || id.isErased() || id.database() != &database || !styles->has(id))
        throw PvError_InvalidSysvarValue(kTEXTSTYLE);
}

/// The model layout counts its "*Active" records from 2; a paper layout its viewports from 1, by their numbers.
void checkCVPORT(PvDbDatabase& database, const PvResBuf& value)
{
    const std::int16_t number = value.getInt16();
    const auto layout = pvDbCurrentLayoutId(database).safeOpenObject<PvDbLayout>();
    if (layout->getBlockTableRecordId() == database.getModelSpaceId()) {
        if (number < kFirstModelViewportNumber)
            throw PvError(PvResult::InvalidInput);
        if (static_cast<std::size_t>(number - kFirstModelViewportNumber) >= pvDbActiveViewportHandles(database).size())
            throw PvError(PvResult::InvalidIndex);
        return;
    }
    for (const PvDbObjectId id : layout->getViewportArray()) {
        if (id.safeOpenObject<PvDbViewport>()->number() == number)
            return;
    }
    throw PvError(PvResult::InvalidIndex);
}

constexpr PvStringView kByColor = u"BYCOLOR";

void checkCPLOTSTYLE(PvDbDatabase& database, const PvResBuf& value)
{
    const bool byColor = value.getString().upper().view() == kByColor;
    if (byColor != database.header().getPSTYLEMODE())
        throw PvError(PvResult::NotApplicable);
}

void checkFRAME(PvDbDatabase& database, const PvResBuf& value)
{
    checkFrame<kFRAME>(database, value);
}

void checkOLEFRAME(PvDbDatabase& database, const PvResBuf& value)
{
    checkByteFrame<kOLEFRAME>(database, value);
}

void checkPERSPECTIVE(PvDbDatabase& database, const PvResBuf& value)
{
    value.getInt16();
    const auto styles = database.getVisualStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
    if (!styles->getAt(u"Wireframe"))
        throw PvError(PvResult::NullObjectId);
}

// Apply steps.

/// Writes one property of the viewport data of the active viewport object.
template <class Write>
void writeViewportData(PvDbDatabase& database, Write write)
{
    const auto viewport = pvDbActiveViewportObject(database, PvDbOpenMode::Write);
    write(PvDbAbstractViewportData::of(*viewport), *viewport);
}

PvGeVector2d spacingOf(const PvResBuf& value)
{
    const PvGePoint3d& point = value.getPoint3d();
    return {point.x, point.y};
}

PvGePoint2d pointOf(const PvResBuf& value)
{
    const PvGePoint3d& point = value.getPoint3d();
    return {point.x, point.y};
}

void applyELEVATION(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setElevation(view, value.getDouble()); });
}

void applyGRIDMODE(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setGridOn(view, value.getInt16() != 0); });
}

void applyGRIDUNIT(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setGridIncrement(view, spacingOf(value)); });
}

void applyGRIDDISPLAY(PvDbDatabase& db, const PvResBuf& value)
{
    const int bits = value.getInt16();
    writeViewportData(db, [&](const PvDbAbstractViewportData& data, PvRxObject& view) {
        data.setGridBoundToLimits(view, !(bits & kBeyondLimits));
        data.setGridAdaptive(view, bits & kAdaptive);
        data.setGridSubdivisionRestricted(view, !(bits & kSubdivides));
        data.setGridFollow(view, bits & kFollows);
    });
}

void applyGRIDMAJOR(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setGridMajor(view, value.getInt16()); });
}

void applySNAPANG(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapAngle(view, value.getDouble()); });
}

void applySNAPBASE(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapBase(view, pointOf(value)); });
}

void applySNAPUNIT(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapIncrement(view, spacingOf(value)); });
}

void applySNAPISOPAIR(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapIsoPair(view, value.getInt16()); });
}

void applySNAPMODE(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapOn(view, value.getInt16() != 0); });
}

void applySNAPSTYL(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setSnapIsometric(view, value.getInt16() != 0); });
}

void applyUCSVP(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setUcsPerViewport(view, value.getInt16() != 0); });
}

void applyUCSFOLLOW(PvDbDatabase& db, const PvResBuf& value)
{
    writeViewportData(db, [&](auto& data, auto& view) { data.setUcsFollow(view, value.getInt16() != 0); });
}

void applyUCSICON(PvDbDatabase& db, const PvResBuf& value)
{
    const int bits = value.getInt16();
    writeViewportData(db, [&](const PvDbAbstractViewportData& data, PvRxObject& view) {
        data.setUcsIconVisible(view, bits & kIconVisible);
        data.setUcsIconAtOrigin(view, bits & kIconAtOrigin);
    });
}

void applyCTAB(PvDbDatabase& db, const PvResBuf& value)
{
    switch (value.type()) {
    case PvDxfCode::Type::Name:
    case PvDxfCode::Type::String: return pvDbSetCurrentLayout(db, value.getString().view());
    case PvDxfCode::Type::Handle:
    case PvDxfCode::Type::ObjectId:
    case PvDxfCode::Type::SoftPointerId:
    case PvDxfCode::Type::HardPointerId:
    case PvDxfCode::Type::SoftOwnershipId:
    case PvDxfCode::Type::HardOwnershipId: return pvDbSetCurrentLayout(db, value.getObjectId(&db));
    default: throw PvError(PvResult::InvalidInput);
    }
}

/// The paper's overall viewport never looks in perspective. A perspective view is at least shaded as wires.
void applyPERSPECTIVE(PvDbDatabase& db, const PvResBuf& value)
{
    const auto viewport = pvDbActiveViewportObject(db, PvDbOpenMode::Write);
    if (!db.header().getTILEMODE()) {
        const auto layout = pvDbCurrentLayoutId(db).safeOpenObject<PvDbLayout>();
        if (viewport->objectId() == layout->overallVportId())
            return;
    }
    const PvAbstractViewPE& view = PvAbstractViewPE::of(*viewport);
    const bool on = value.getInt16() != 0;
    view.setView(*viewport, view.target(*viewport), view.direction(*viewport), view.upVector(*viewport),
                 view.fieldWidth(*viewport), view.fieldHeight(*viewport), on);
    if (!on)
        return;
    if (view.renderMode(*viewport) == PvGiRenderMode::Optimized2d)
        view.setRenderMode(*viewport, PvGiRenderMode::Wireframe);
    // A view in perspective cannot show the flat wires of the two-dimensional style.
    constexpr std::int32_t kTwoDimensionalWireframeType = 4;
    const auto style = view.visualStyle(*viewport).openObject<PvDbVisualStyle>();
    if (!style || style->type() == kTwoDimensionalWireframeType) {
        const auto styles = db.getVisualStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
        const PvDbObjectId wireframe = styles->getAt(u"Wireframe");
        if (!wireframe)
            throw PvError(PvResult::NullObjectId);
        view.setVisualStyle(*viewport, wireframe);
    }
}

void applyCVPORT(PvDbDatabase& db, const PvResBuf& value)
{
    const std::int16_t number = value.getInt16();
    const auto layout = pvDbCurrentLayoutId(db).safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    if (layout->getBlockTableRecordId() == db.getModelSpaceId()) {
        const auto table = db.getViewportTableId().safeOpenObject<PvDbViewportTable>(PvDbOpenMode::Write);
        const std::vector<PvDbHandle> handles = pvDbActiveViewportHandles(db);
        const auto position = static_cast<std::size_t>(number - kFirstModelViewportNumber);
        if (number < kFirstModelViewportNumber || position >= handles.size())
            throw PvError(PvResult::InvalidIndex);
        table->setActiveViewport(db.getObjectId(handles[position]));
        return;
    }
    for (const PvDbObjectId id : layout->getViewportArray()) {
        if (id.safeOpenObject<PvDbViewport>()->number() == number)
            return layout->setActiveViewport(id);
    }
    throw PvError(PvResult::InvalidIndex);
}

void applyINSBASE(PvDbDatabase& db, const PvResBuf& value)
{
    PvDbHeader& h = db.header();
    pvDbUsesModelSpaceVariables(db) ? h.setINSBASE(value.getPoint3d()) : h.setPINSBASE(value.getPoint3d());
}

void applyLIMMIN(PvDbDatabase& db, const PvResBuf& value)
{
    PvDbHeader& h = db.header();
    pvDbUsesModelSpaceVariables(db) ? h.setLIMMIN(pointOf(value)) : h.setPLIMMIN(pointOf(value));
}

void applyLIMMAX(PvDbDatabase& db, const PvResBuf& value)
{
    PvDbHeader& h = db.header();
    pvDbUsesModelSpaceVariables(db) ? h.setLIMMAX(pointOf(value)) : h.setPLIMMAX(pointOf(value));
}

void applyLIMCHECK(PvDbDatabase& db, const PvResBuf& value)
{
    PvDbHeader& h = db.header();
    const bool on = value.getInt8() != 0;
    pvDbUsesModelSpaceVariables(db) ? h.setLIMCHECK(on) : h.setPLIMCHECK(on);
}

void applyDIMUNIT(PvDbDatabase& db, const PvResBuf& value)
{
    const std::int16_t dimunit = value.getInt16();
    PvDbHeaderValues& stored = db.header().stored();
    stored.dim.dimlunit = pvDimlunitFromDimunit(dimunit);
    stored.dim.dimfrac = pvDimfracFromDimunit(dimunit);
}

void applyTEXTSTYLE(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setTEXTSTYLE(value.getObjectId(&db));
}

void applyTEXTSIZE(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setTEXTSIZE(value.getDouble());
}

/// A frame variable of its own; FRAME 3 then says that they differ.
constexpr std::int16_t kFramesDiffer = 3;

void applyPDFFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setPDFFRAME(value.getInt16());
    db.header().setFRAME(kFramesDiffer);
}

void applyXCLIPFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setXCLIPFRAME(value.getInt16());
    db.header().setFRAME(kFramesDiffer);
}

void applyPOINTCLOUDCLIPFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setPOINTCLOUDCLIPFRAME(value.getInt16());
    db.header().setFRAME(kFramesDiffer);
}

void applyDWFFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setDWFFRAME(value.getInt8());
    db.header().setFRAME(kFramesDiffer);
}

void applyDGNFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    db.header().setDGNFRAME(value.getInt8());
    db.header().setFRAME(kFramesDiffer);
}

/// 0 no frames, 1 frames that show and plot, 2 frames that show only; the raster variables number the last 3, and
/// keep their own 2, frames that show and plot too, when 1 is set again.
void storeImageFrame(PvDbDatabase& db, std::int16_t frame)
{
    constexpr std::int16_t kShownAndPlotted = 2;
    constexpr std::int16_t kShownOnly = 3;
    const auto variables = pvDbRasterVariables(db, PvDbOpenMode::Write);
    switch (frame) {
    case 0: variables->setImageFrame(0); break;
    case 1:
        if (variables->imageFrame() != kShownAndPlotted)
            variables->setImageFrame(1);
        break;
    case 2: variables->setImageFrame(kShownOnly); break;
    default: throw PvError_InvalidSysvarValue(kIMAGEFRAME, 0, kLastFrame);
    }
}

void storeWipeoutFrame(PvDbDatabase& db, std::int16_t frame)
{
    db.header().setWIPEOUTFRAME(frame);
    pvDbWipeoutVariables(db, PvDbOpenMode::Write)->setFrameDisplayed(frame >= 1);
}

void applyIMAGEFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    storeImageFrame(db, value.getInt16());
    db.header().setFRAME(kFramesDiffer);
}

void applyWIPEOUTFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    storeWipeoutFrame(db, value.getInt16());
    db.header().setFRAME(kFramesDiffer);
}

/// Every frame variable but OLEFRAME. FRAME itself is set once, last, so that its reactors hear of it once.
void applyFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    const std::int16_t frame = value.getInt16();
    PvDbHeader& h = db.header();
    storeImageFrame(db, frame);
    h.setDWFFRAME(static_cast<std::int8_t>(frame));
    h.setDGNFRAME(static_cast<std::int8_t>(frame));
    h.setPDFFRAME(frame);
    h.setXCLIPFRAME(frame);
    storeWipeoutFrame(db, frame);
    h.setPOINTCLOUDCLIPFRAME(frame);
    h.setFRAME(frame);
}

/// The value 2 is kept as no entry at all.
void applyOLEFRAME(PvDbDatabase& db, const PvResBuf& value)
{
    const std::int8_t frame = value.getInt8();
    if (frame == oleFrame(db))
        return;
    if (frame == kOleFrameWithoutEntry) {
        const auto named = db.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
        if (const auto variables = named->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Write))
            variables->remove(u"OLEFRAME");
        return;
    }
    pvDbGetDictionaryVar(db, u"OLEFRAME", PvDbOpenMode::Write)->setValue(std::int32_t{frame});
}

/// Colour-dependent plot styles know "BYCOLOR" only; named ones take a style by name, adding one they lack.
void applyCPLOTSTYLE(PvDbDatabase& db, const PvResBuf& value)
{
    const PvString name = value.getString().upper();
    PvDbHeader& h = db.header();
    if (h.getPSTYLEMODE())
        return;
    PlotStyleType type = PlotStyleType::Named;
    PvDbObjectId style;
    if (name.view() == u"BYLAYER") {
        type = PlotStyleType::ByLayer;
    } else if (name.view() == u"BYBLOCK") {
        type = PlotStyleType::ByBlock;
    } else {
        const auto names =
            db.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>(PvDbOpenMode::Write);
        style = names->getAt(name.view());
        if (!style)
            style = names->setAt(name.view(), pvCreate<PvDbPlaceHolder>().get());
        if (style == names->defaultId()) {
            type = PlotStyleType::Default;
            style = {};
        }
    }
    h.setCEPSNTYPE(static_cast<std::int32_t>(type));
    h.setCEPSNID(style);
}

using Var = PvDbComputedSysVar;

using Teller = PvDbComputedSysVar::Teller;

#define PV_READ_ONLY(name, compare) \
    { \
        u"" #name, get##name, nullptr, Compare::compare, nullptr, nullptr \
    }
#define PV_SETTABLE(name, compare, check) \
    { \
        u"" #name, get##name, nullptr, Compare::compare, check, apply##name \
    }
#define PV_TOLD(name, compare, check, teller) \
    { \
        u"" #name, get##name, nullptr, Compare::compare, check, apply##name, Teller::teller \
    }
#define PV_RESOLVED(name, resolver, compare, check) \
    { \
        u"" #name, get##name, resolver, Compare::compare, check, apply##name \
    }

// clang-format off
const PvDbComputedSysVar kComputedVars[] = {
    PV_READ_ONLY(BACKZ, Real),
    PV_RESOLVED(CTAB, resolveCTAB, Id, checkCTAB),
    PV_SETTABLE(CPLOTSTYLE, Text, checkCPLOTSTYLE),
    PV_SETTABLE(CVPORT, Int16, checkCVPORT),
    PV_READ_ONLY(DWGNAME, Text),
    PV_READ_ONLY(DWGPREFIX, Text),
    PV_READ_ONLY(DWGTITLED, Int16),
    // The active model viewport, once changed, makes its elevation that of the header.
    PV_TOLD(ELEVATION, Real, checkNothing, HeaderSetterInModelSpace),
    PV_READ_ONLY(EXTMAX, Point3d),
    PV_READ_ONLY(EXTMIN, Point3d),
    PV_READ_ONLY(FRONTZ, Real),
    PV_SETTABLE(GRIDMODE, Switch, checkSwitch<kGRIDMODE>),
    PV_SETTABLE(GRIDUNIT, Point2d, checkNothing),
    PV_TOLD(INSBASE, Point3d, checkNothing, HeaderSetterInModelSpace),
    PV_READ_ONLY(LENSLENGTH, Real),
    PV_TOLD(LIMCHECK, Switch, checkSwitch<kLIMCHECK>, HeaderSetterInModelSpace),
    PV_TOLD(LIMMAX, Point2d, checkNothing, HeaderSetterInModelSpace),
    PV_TOLD(LIMMIN, Point2d, checkNothing, HeaderSetterInModelSpace),
    PV_SETTABLE(SNAPANG, Real, checkNothing),
    PV_SETTABLE(SNAPBASE, Point2d, checkNothing),
    PV_SETTABLE(SNAPISOPAIR, Int16, checkNothing),
    PV_SETTABLE(SNAPMODE, Switch, checkSwitch<kSNAPMODE>),
    PV_SETTABLE(SNAPSTYL, Switch, checkSwitch<kSNAPSTYL>),
    PV_SETTABLE(SNAPUNIT, Point2d, checkSNAPUNIT),
    {u"SYSCODEPAGE", getSYSCODEPAGE, pvDbResolveCodePage, Compare::Int16, nullptr, nullptr},
    PV_READ_ONLY(TARGET, Point3d),
    PV_SETTABLE(UCSFOLLOW, Switch, checkSwitch<kUCSFOLLOW>),
    PV_SETTABLE(UCSICON, Int16, checkUCSICON),
    PV_SETTABLE(UCSVP, Switch, checkSwitch<kUCSVP>),
    {u"UCSNAME", getUCSNAME, resolveUCSNAME, Compare::Id, nullptr, nullptr},
    PV_READ_ONLY(UCSORG, Point3d),
    PV_READ_ONLY(UCSXDIR, Point3d),
    PV_READ_ONLY(UCSYDIR, Point3d),
    PV_READ_ONLY(VIEWCTR, Point3d),
    PV_READ_ONLY(VIEWDIR, Point3d),
    PV_READ_ONLY(VIEWMODE, Int16),
    PV_READ_ONLY(VIEWSIZE, Real),
    PV_READ_ONLY(VIEWTWIST, Real),
    PV_READ_ONLY(WORLDUCS, Int16),
    PV_READ_ONLY(LOGINNAME, Text),
    PV_READ_ONLY(DATE, Real),
    PV_READ_ONLY(CDATE, Real),
    PV_SETTABLE(PERSPECTIVE, Switch, checkPERSPECTIVE),
    PV_SETTABLE(DIMUNIT, Int16, checkDIMUNIT),
    PV_SETTABLE(IMAGEFRAME, Int16, checkFrame<kIMAGEFRAME>),
    PV_TOLD(FRAME, Int16, checkFRAME, HeaderSetter),
    PV_TOLD(PDFFRAME, Int16, checkFrame<kPDFFRAME>, HeaderSetter),
    PV_TOLD(XCLIPFRAME, Int16, checkFrame<kXCLIPFRAME>, HeaderSetter),
    PV_TOLD(DWFFRAME, Int8, checkByteFrame<kDWFFRAME>, HeaderSetter),
    PV_TOLD(DGNFRAME, Int8, checkByteFrame<kDGNFRAME>, HeaderSetter),
    PV_SETTABLE(OLEFRAME, Int8, checkOLEFRAME),
    PV_TOLD(WIPEOUTFRAME, Int16, checkFrame<kWIPEOUTFRAME>, HeaderSetter),
    PV_TOLD(POINTCLOUDCLIPFRAME, Int16, checkFrame<kPOINTCLOUDCLIPFRAME>, HeaderSetter),
    {u"TEXTSTYLE", getTEXTSTYLE, pvDbResolveTextStyle, Compare::Id, checkTEXTSTYLE, applyTEXTSTYLE,
     Teller::HeaderSetter},
    PV_TOLD(TEXTSIZE, Real, checkNothing, HeaderSetter),
    PV_SETTABLE(GRIDDISPLAY, Int16, checkGRIDDISPLAY),
    PV_SETTABLE(GRIDMAJOR, Int16, checkGRIDMAJOR),
};
// clang-format on
#undef PV_READ_ONLY
#undef PV_SETTABLE
#undef PV_TOLD
#undef PV_RESOLVED

constexpr std::size_t kComputedVarCount = 57;

template <std::size_t Row>
void setComputedVar(PvDbDatabase* database, const PvResBuf& value)
{
    if (database)
        pvDbSetComputedSysVar(kComputedVars[Row], *database, value);
}

constexpr auto kComputedSetters = []<std::size_t... Row>(std::index_sequence<Row...>)
{
    return std::array<PvSysVarSetter, sizeof...(Row)>{&setComputedVar<Row>...};
}
(std::make_index_sequence<kComputedVarCount>());

} // namespace

PvSmartPtr<PvDbObject> pvDbActiveViewportObject(PvDbDatabase& database, PvDbOpenMode mode)
{
    if (database.header().getTILEMODE()) {
        const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
        return table->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>(mode);
    }
    const auto block = database.getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto layout = block->getLayoutId().safeOpenObject<PvDbLayout>();
    return layout->activeViewportId().safeOpenObject<PvDbViewport>(mode);
}

const PvRxObject& pvDbViewForViewport(const PvDbObject& viewport)
{
    if (const auto* data =
            pvCast<PvDbAbstractViewportData>(viewport.queryInterface(PvDbAbstractViewportData::classDescriptor()))) {
        if (const PvGsView* view = data->gsView(viewport))
            return *view;
    }
    return viewport;
}

bool pvDbUsesModelSpaceVariables(PvDbDatabase& database)
{
    if (database.header().getTILEMODE())
        return true;
    return getCVPORT(&database)->getInt16() >= kFirstModelViewportNumber;
}

std::vector<PvDbHandle> pvDbActiveViewportHandles(PvDbDatabase& database, PvDbObjectId* firstActive)
{
    const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
    std::vector<PvDbHandle> handles;
    for (PvDbSymbolTableIterator records(*table); !records.done(); records.step()) {
        const auto record = records.getRecordId().safeOpenObject<PvDbViewportTableRecord>();
        if (record->getName().equalsNoCase(PvDbViewportTable::kActiveName))
            handles.push_back(record->handle());
    }
    if (firstActive && !handles.empty())
        *firstActive = database.getObjectId(handles.front());
    std::sort(handles.begin(), handles.end());
    return handles;
}

void pvDbValidateLayoutId(PvStringView name, PvDbDatabase& database, PvDbObjectId id)
{
    PvDbDatabase* owner = id.database() ? id.database() : &database;
    const auto layouts = owner->getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>();
    if (!id || layouts->nameAt(id).isEmpty())
        throw PvError_InvalidSysvarValue(name);
}

std::span<const PvDbComputedSysVar> pvDbComputedSysVars()
{
    static_assert(std::size(kComputedVars) == kComputedVarCount);
    return kComputedVars;
}

void pvDbRegisterComputedSysVars()
{
    for (std::size_t row = 0; row < kComputedVarCount; ++row) {
        const PvDbComputedSysVar& var = kComputedVars[row];
        pvDbRegisterSysVar(var.name, var.getter, var.apply ? kComputedSetters[row] : nullptr, var.resolver);
    }
}
