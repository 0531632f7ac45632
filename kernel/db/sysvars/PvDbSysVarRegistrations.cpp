#include "kernel/db/sysvars/PvDbSysVarRegistrations.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDbRegistryVars.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/sysvars/PvDbSysVarResolvers.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"

#include <algorithm>

namespace {

using enum PvDbVar;

// Header and dimension variables: one getter and one setter per variable, made from the lists by these templates.

template <PvDbVar Var>
PvResBufPtr getListedVar(PvDbDatabase* database)
{
    return database ? pvDbGetSysVar(*database, Var) : nullptr;
}

template <PvDbVar Var>
void setListedVar(PvDbDatabase* database, const PvResBuf& value)
{
    if (database)
        pvDbSetSysVar(*database, Var, value);
}

struct ListedVar {
    PvDbVar var;
    PvSysVarGetter getter;
    PvSysVarSetter setter;
};

template <PvDbVar Var>
constexpr ListedVar listed()
{
    return {Var, &getListedVar<Var>, &setListedVar<Var>};
}

/// The header variables by name, in the order of their registration. The others of the list are computed (EXTMIN,
/// LIMCHECK ...), kept for files only (MENUNAME, STYLESHEET ...) or not answered by name.
#define PV_LISTED(name) listed<name>(),
// clang-format off
constexpr ListedVar kHeaderVars[] = {
    PV_LISTED(ANGBASE) PV_LISTED(ANGDIR) PV_LISTED(ORTHOMODE) PV_LISTED(REGENMODE) PV_LISTED(FILLMODE)
    PV_LISTED(QTEXTMODE) PV_LISTED(MIRRTEXT) PV_LISTED(LTSCALE) PV_LISTED(ATTMODE) PV_LISTED(TEXTSIZE)
    PV_LISTED(TRACEWID) PV_LISTED(TEXTSTYLE) PV_LISTED(CLAYER) PV_LISTED(CELTYPE) PV_LISTED(CECOLOR)
    PV_LISTED(CELTSCALE) PV_LISTED(CHAMFERA) PV_LISTED(CHAMFERB) PV_LISTED(CHAMFERC) PV_LISTED(CHAMFERD)
    PV_LISTED(DISPSILH) PV_LISTED(DIMSTYLE) PV_LISTED(DIMASO) PV_LISTED(DIMSHO) PV_LISTED(LUNITS) PV_LISTED(LUPREC)
    PV_LISTED(SKETCHINC) PV_LISTED(FILLETRAD) PV_LISTED(AUNITS) PV_LISTED(AUPREC) PV_LISTED(THICKNESS)
    PV_LISTED(SKPOLY) PV_LISTED(TDUCREATE) PV_LISTED(TDUUPDATE) PV_LISTED(TDINDWG) PV_LISTED(TDUSRTIMER)
    PV_LISTED(PDMODE) PV_LISTED(PDSIZE) PV_LISTED(PLINEWID) PV_LISTED(SPLFRAME) PV_LISTED(SPLINETYPE)
    PV_LISTED(SPLINESEGS) PV_LISTED(SURFTAB1) PV_LISTED(SURFTAB2) PV_LISTED(SURFTYPE) PV_LISTED(SURFU)
    PV_LISTED(SURFV) PV_LISTED(USERI1) PV_LISTED(USERI2) PV_LISTED(USERI3) PV_LISTED(USERI4) PV_LISTED(USERI5)
    PV_LISTED(USERR1) PV_LISTED(USERR2) PV_LISTED(USERR3) PV_LISTED(USERR4) PV_LISTED(USERR5) PV_LISTED(WORLDVIEW)
    PV_LISTED(SHADEDGE) PV_LISTED(SHADEDIF) PV_LISTED(TILEMODE) PV_LISTED(MAXACTVP) PV_LISTED(UNITMODE)
    PV_LISTED(VISRETAIN) PV_LISTED(PLINEGEN) PV_LISTED(PSLTSCALE) PV_LISTED(TREEDEPTH) PV_LISTED(CMLSTYLE)
    PV_LISTED(CMLJUST) PV_LISTED(CMLSCALE) PV_LISTED(PROXYGRAPHICS) PV_LISTED(MEASUREMENT) PV_LISTED(CELWEIGHT)
    PV_LISTED(LWDISPLAY) PV_LISTED(INSUNITS) PV_LISTED(TSTACKALIGN) PV_LISTED(TSTACKSIZE) PV_LISTED(HYPERLINKBASE)
    PV_LISTED(XEDIT) PV_LISTED(PSTYLEMODE) PV_LISTED(EXTNAMES) PV_LISTED(PSVPSCALE) PV_LISTED(OLESTARTUP)
    PV_LISTED(PELLIPSE) PV_LISTED(ISOLINES) PV_LISTED(TEXTQLTY) PV_LISTED(FACETRES) PV_LISTED(PUCSBASE)
    PV_LISTED(UCSBASE) PV_LISTED(DWGCODEPAGE) PV_LISTED(CTABLESTYLE) PV_LISTED(CMLEADERSTYLE) PV_LISTED(CANNOSCALE)
    PV_LISTED(ANNOALLVISIBLE) PV_LISTED(ANNOTATIVEDWG) PV_LISTED(MSLTSCALE) PV_LISTED(LAYEREVAL)
    PV_LISTED(LAYERNOTIFY) PV_LISTED(LIGHTINGUNITS) PV_LISTED(LIGHTSINBLOCKS) PV_LISTED(DBCSTATE)
    PV_LISTED(INTERSECTIONCOLOR) PV_LISTED(INTERSECTIONDISPLAY) PV_LISTED(HALOGAP) PV_LISTED(OBSCUREDCOLOR)
    PV_LISTED(OBSCUREDLTYPE) PV_LISTED(INDEXCTL) PV_LISTED(PROJECTNAME) PV_LISTED(SORTENTS) PV_LISTED(DIMASSOC)
    PV_LISTED(HIDETEXT) PV_LISTED(DRAWORDERCTL) PV_LISTED(HPINHERIT) PV_LISTED(HPORIGIN) PV_LISTED(FIELDEVAL)
    PV_LISTED(MSOLESCALE) PV_LISTED(UPDATETHUMBNAIL) PV_LISTED(SOLIDHIST) PV_LISTED(SHOWHIST) PV_LISTED(PSOLWIDTH)
    PV_LISTED(LOFTPARAM) PV_LISTED(LOFTNORMALS) PV_LISTED(LOFTANG1) PV_LISTED(LOFTANG2) PV_LISTED(LOFTMAG1)
    PV_LISTED(LOFTMAG2) PV_LISTED(LATITUDE) PV_LISTED(LONGITUDE) PV_LISTED(NORTHDIRECTION) PV_LISTED(TIMEZONE)
    PV_LISTED(LIGHTGLYPHDISPLAY) PV_LISTED(TILEMODELIGHTSYNCH) PV_LISTED(INTERFERECOLOR) PV_LISTED(INTERFEREOBJVS)
    PV_LISTED(INTERFEREVPVS) PV_LISTED(DRAGVS) PV_LISTED(CSHADOW) PV_LISTED(SHADOWPLANELOCATION)
    PV_LISTED(CAMERADISPLAY) PV_LISTED(LENSLENGTH) PV_LISTED(CAMERAHEIGHT) PV_LISTED(STEPSPERSEC) PV_LISTED(STEPSIZE)
    PV_LISTED(DWF3DPREC) PV_LISTED(PSOLHEIGHT) PV_LISTED(CMATERIAL) PV_LISTED(REALWORLDSCALE) PV_LISTED(DXEVAL)
    PV_LISTED(GEOLATLONGFORMAT) PV_LISTED(GEOMARKERVISIBILITY) PV_LISTED(PREVIEWTYPE) PV_LISTED(EXPORTMODELSPACE)
    PV_LISTED(EXPORTPAPERSPACE) PV_LISTED(EXPORTPAGESETUP) PV_LISTED(MESHTYPE) PV_LISTED(SKYSTATUS)
    PV_LISTED(REQUIREDVERSIONS) PV_LISTED(CETRANSPARENCY) PV_LISTED(CVIEWDETAILSTYLE) PV_LISTED(CVIEWSECTIONSTYLE)
    PV_LISTED(WIPEOUTFRAME) PV_LISTED(POINTCLOUDCLIPFRAME)
};
// clang-format on
#undef PV_LISTED

/// Every dimension variable is one, in the order of the list.
constexpr auto kDimVars = []<std::size_t... I>(std::index_sequence<I...>)
{
    return std::array{listed<static_cast<PvDbVar>(static_cast<std::size_t>(Dimadec) + I)>()...};
}
(std::make_index_sequence<static_cast<std::size_t>(Dimaltmzs) - static_cast<std::size_t>(Dimadec) + 1>());

constexpr std::size_t kHeaderVarCount = 162;
constexpr std::size_t kDimVarCount = 78;
static_assert(std::size(kHeaderVars) == kHeaderVarCount);
static_assert(kDimVars.size() == kDimVarCount);

PvSysVarResolver idResolver(PvDbVarContainer container)
{
    switch (container) {
    case PvDbVarContainer::Block: return pvDbResolveBlock;
    case PvDbVarContainer::DimStyle: return pvDbResolveDimStyle;
    case PvDbVarContainer::Layer: return pvDbResolveLayer;
    case PvDbVarContainer::Linetype: return pvDbResolveLinetype;
    case PvDbVarContainer::TextStyle: return pvDbResolveTextStyle;
    case PvDbVarContainer::Ucs: return pvDbResolveUcs;
    case PvDbVarContainer::DetailViewStyle: return pvDbResolveDetailViewStyle;
    case PvDbVarContainer::Material: return pvDbResolveMaterial;
    case PvDbVarContainer::MLeaderStyle: return pvDbResolveMLeaderStyle;
    case PvDbVarContainer::MLineStyle: return pvDbResolveMlineStyle;
    case PvDbVarContainer::SectionViewStyle: return pvDbResolveSectionViewStyle;
    case PvDbVarContainer::TableStyle: return pvDbResolveTableStyle;
    case PvDbVarContainer::VisualStyle: return pvDbResolveVisualStyle;
    case PvDbVarContainer::PlotStyleName: break;
    }
    return nullptr;
}

/// Follows from the value's restype by name and the container of an id; null where the stored form is shown as is.
PvSysVarResolver resolverOf(const PvDbVarInfo& info, int restype)
{
    if (info.var == Dimdsep)
        return pvDbResolveDecimalSeparator;
    switch (info.kind) {
    case PvDbVarKind::Flag: return restype == 290 ? pvDbResolveSwitch : nullptr;
    case PvDbVarKind::Int8:
    case PvDbVarKind::UInt8: return pvDbResolveInt8;
    case PvDbVarKind::CodePage: return pvDbResolveCodePage;
    case PvDbVarKind::Color: return pvDbResolveColor;
    case PvDbVarKind::Transparency: return pvDoNothing;
    case PvDbVarKind::Id: return idResolver(info.rule.container);
    default: return nullptr;
    }
}

void registerListed(const ListedVar& row)
{
    const PvDbVarInfo& info = pvVarInfo(row.var);
    pvDbRegisterSysVar(PvString(info.name).upper(), row.getter, info.isReadOnly ? nullptr : row.setter,
                       resolverOf(info, pvDbSysVarRestype(row.var)));
}

/// -1 takes the places of DIMDEC, which the database's own setter refuses.
void setDimadecChecked(PvDbDatabase* database, const PvResBuf& value)
{
    constexpr int kLikeDimdec = -1;
    constexpr int kMostPlaces = 8;
    if (!database)
        return;
    std::int16_t places = value.getInt16();
    if (places < kLikeDimdec || places > kMostPlaces)
        throw PvError_InvalidSysvarValue(u"dimadec", kLikeDimdec, kMostPlaces);
    PvDbHeader& header = database->header();
    if (places == kLikeDimdec)
        places = header.getDimdec();
    header.setDimadec(places);
}

// Host variables: their getters and setters are made from the host's list.

PvResBufPtr hostValue(bool on, bool asBool)
{
    return asBool ? PvResBuf::create(290, on) : PvResBuf::create(PvResBuf::kInt16, on ? 1 : 0);
}
PvResBufPtr hostValue(std::int8_t value, bool)
{
    return PvResBuf::create(280, value);
}
PvResBufPtr hostValue(std::int16_t value, bool)
{
    return PvResBuf::create(PvResBuf::kInt16, value);
}
PvResBufPtr hostValue(std::int32_t value, bool)
{
    return PvResBuf::create(5010, value);
}
PvResBufPtr hostValue(double value, bool)
{
    return PvResBuf::create(PvResBuf::kDouble, value);
}
PvResBufPtr hostValue(const PvString& value, bool)
{
    return PvResBuf::create(PvResBuf::kString, value);
}
PvResBufPtr hostValue(PvLineWeight value, bool)
{
    return PvResBuf::create(PvResBuf::kInt16, static_cast<std::int16_t>(value));
}

/// The host's switches that come by name as bools; the others come as 16-bit 0 or 1.
constexpr std::u16string_view kHostBools[] = {u"SAVEROUNDTRIP", u"DxfTextAdjustAlignment",
                                              u"RecomputeDimBlocksRequired"};

constexpr bool isHostBool(std::u16string_view name)
{
    return std::find(std::begin(kHostBools), std::end(kHostBools), name) != std::end(kHostBools);
}

struct HostVar {
    std::u16string_view name;
    PvSysVarGetter getter;
    PvSysVarSetter setter;
    bool isBool;
    bool isByte;
};

// clang-format off
#define PV_HOST_VAR(name, Type, initial, rule) \
    {u"" #name, \
     [](PvDbDatabase* database) -> PvResBufPtr { \
         return database ? hostValue(database->appServices()->get##name(), isHostBool(u"" #name)) : nullptr; \
     }, \
     [](PvDbDatabase* database, const PvResBuf& value) { \
         if (database) \
             pvDbSetRegistryVar(database, u"" #name, value); \
     }, \
     std::is_same_v<Type, bool> && isHostBool(u"" #name), std::is_same_v<Type, std::int8_t>},
constexpr HostVar kHostVars[] = {PV_DB_HOST_VARS(PV_HOST_VAR)};
#undef PV_HOST_VAR
// clang-format on

constexpr std::size_t kHostVarCount = 58;
static_assert(std::size(kHostVars) == kHostVarCount);

// The further variables, which the database keeps beside its header.

constexpr std::size_t kUserStringCount = 5;

template <std::size_t Index>
PvResBufPtr getUserString(PvDbDatabase* database)
{
    return database ? PvResBuf::create(PvResBuf::kString, database->header().stored().userStrings[Index]) : nullptr;
}

template <std::size_t Index>
void setUserString(PvDbDatabase* database, const PvResBuf& value)
{
    static constexpr char16_t kName[] = {u'U', u'S', u'E', u'R', u'S', char16_t(u'1' + Index), 0};
    if (database)
        pvDbSetRegistryVar(database, kName, value);
}

PvResBufPtr getTDCREATE(PvDbDatabase* database)
{
    return database ? PvResBuf::create(PvResBuf::kDouble, database->header().getTDCREATE().packedDate()) : nullptr;
}

PvResBufPtr getTDUPDATE(PvDbDatabase* database)
{
    return database ? PvResBuf::create(PvResBuf::kDouble, database->header().getTDUPDATE().packedDate()) : nullptr;
}

PvResBufPtr getUNDOMARKS(PvDbDatabase* database)
{
    return database ? PvResBuf::create(5010, database->undoMarkCount()) : nullptr;
}

PvResBufPtr getBINDTYPE(PvDbDatabase* database)
{
    return database ? PvResBuf::create(PvResBuf::kInt16, database->header().stored().bindType) : nullptr;
}

void setBINDTYPE(PvDbDatabase* database, const PvResBuf& value)
{
    if (database)
        pvDbSetRegistryVar(database, u"BINDTYPE", value);
}

void registerFurtherVars()
{
    pvDbRegisterSysVar(u"TDCREATE", getTDCREATE);
    pvDbRegisterSysVar(u"TDUPDATE", getTDUPDATE);
    pvDbRegisterSysVar(u"UNDOMARKS", getUNDOMARKS);
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (pvDbRegisterSysVar(PvString(u"USERS") + PvString(pvFormat(u"%d", int(I + 1))), &getUserString<I>,
                            &setUserString<I>),
         ...);
    }
    (std::make_index_sequence<kUserStringCount>());
    pvDbRegisterSysVar(u"BINDTYPE", getBINDTYPE, setBINDTYPE);
}

} // namespace

void pvDbRegisterDimSysVars()
{
    for (const ListedVar& row : kDimVars)
        registerListed(row);
    if (const PvSmartPtr<PvSysVarInfo> dimadec = pvDbFindSysVar(u"DIMADEC"))
        dimadec->setter = setDimadecChecked;
}

void pvDbRegisterHeaderSysVars()
{
    for (const ListedVar& row : kHeaderVars)
        registerListed(row);
    for (const HostVar& var : kHostVars) {
        const PvSysVarResolver resolver = var.isBool ? pvDbResolveSwitch : var.isByte ? pvDbResolveInt8 : nullptr;
        pvDbRegisterSysVar(PvString(var.name).upper(), var.getter, var.setter, resolver);
    }
    registerFurtherVars();
    pvDbRegisterComputedSysVars();
}
