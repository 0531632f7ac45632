#include "kernel/db/variables/PvDbDwgHeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvError.h"

#include <variant>

namespace {

/// The file versions in which a value is there.
struct Versions {
    DwgVersion from;
    DwgVersion to = DwgVersion::Current;

    constexpr bool contain(DwgVersion version) const { return version >= from && version <= to; }
};

constexpr Versions kAll{DwgVersion::R13Beta1};
constexpr Versions kR13R14{DwgVersion::R13Beta1, DwgVersion::R14};
constexpr Versions kUpToR2000{DwgVersion::R13Beta1, DwgVersion::R2000};
constexpr Versions kFromR2000{DwgVersion::R2000Beta};
constexpr Versions kFromR2004{DwgVersion::R2004Beta};
constexpr Versions kFromR2007{DwgVersion::R2007Beta};
constexpr Versions kFromR2010{DwgVersion::R2010Beta};
constexpr Versions kFromR2013{DwgVersion::R2013Beta};

/// How a value is stored. RC is an unsigned byte and SignedRC a signed one; H is a bare handle in the data.
enum class Code { B, RC, SignedRC, BS, BL, BLL, BD, RD2, BD3, T, H, HardPointer, HardOwner, CMC, Date };

/// Values that go elsewhere than into one variable.
enum class Special {
    Drop,
    UnnamedReal,
    UnnamedText,
    UnnamedLong,
    UnnamedShort,
    ArrowBlockName,
    DimFit,
    DimUnit,
    Handseed,
    FlagsWord,
    PlotStyleId,
    PaperSpace,
    VxTable,
};

using Target = std::variant<PvDbVar, PvDbWellKnown, Special>;

struct Row {
    Versions versions;
    Code code;
    Target target;
};

using enum Code;
using V = PvDbVar;
using W = PvDbWellKnown;
using S = Special;

/// The record in file order.
constexpr Row kRecord[] = {
    {kFromR2013, BLL, V::REQUIREDVERSIONS},
    {kAll, BD, S::UnnamedReal},
    {kAll, BD, S::UnnamedReal},
    {kAll, BD, S::UnnamedReal},
    {kAll, BD, S::UnnamedReal},
    {kAll, T, S::UnnamedText},
    {kAll, T, S::UnnamedText},
    {kAll, T, S::UnnamedText},
    {kAll, T, S::UnnamedText},
    {kAll, BL, S::UnnamedLong},
    {kAll, BL, S::UnnamedLong},
    {kR13R14, BS, S::UnnamedShort},
    {kUpToR2000, HardPointer, S::Drop}, // the current viewport's entity header
    {kAll, B, V::DIMASO},
    {kAll, B, V::DIMSHO},
    {kR13R14, B, S::Drop},
    {kAll, B, V::PLINEGEN},
    {kAll, B, V::ORTHOMODE},
    {kAll, B, V::REGENMODE},
    {kAll, B, V::FILLMODE},
    {kAll, B, V::QTEXTMODE},
    {kAll, B, V::PSLTSCALE},
    {kAll, B, V::LIMCHECK},
    {kR13R14, B, S::Drop},
    {kFromR2004, B, S::Drop},
    {kAll, B, V::USRTIMER},
    {kAll, B, V::SKPOLY},
    {kAll, B, V::ANGDIR},
    {kAll, B, V::SPLFRAME},
    {kR13R14, B, S::Drop},
    {kR13R14, B, S::Drop},
    {kAll, B, V::MIRRTEXT},
    {kAll, B, V::WORLDVIEW},
    {kR13R14, B, S::Drop},
    {kAll, B, V::TILEMODE},
    {kAll, B, V::PLIMCHECK},
    {kAll, B, V::VISRETAIN},
    {kR13R14, B, S::Drop},
    {kAll, B, V::DISPSILH},
    {kAll, B, V::PELLIPSE},
    {kAll, BS, V::PROXYGRAPHICS},
    {kR13R14, BS, S::Drop},
    {kAll, BS, V::TREEDEPTH},
    {kAll, BS, V::LUNITS},
    {kAll, BS, V::LUPREC},
    {kAll, BS, V::AUNITS},
    {kAll, BS, V::AUPREC},
    {kR13R14, BS, S::Drop},
    {kAll, BS, V::ATTMODE},
    {kR13R14, BS, S::Drop},
    {kAll, BS, V::PDMODE},
    {kR13R14, BS, S::Drop},
    {kFromR2004, BL, S::Drop},
    {kFromR2004, BL, S::Drop},
    {kFromR2004, BL, S::Drop},
    {kAll, BS, V::USERI1},
    {kAll, BS, V::USERI2},
    {kAll, BS, V::USERI3},
    {kAll, BS, V::USERI4},
    {kAll, BS, V::USERI5},
    {kAll, BS, V::SPLINESEGS},
    {kAll, BS, V::SURFU},
    {kAll, BS, V::SURFV},
    {kAll, BS, V::SURFTYPE},
    {kAll, BS, V::SURFTAB1},
    {kAll, BS, V::SURFTAB2},
    {kAll, BS, V::SPLINETYPE},
    {kAll, BS, V::SHADEDGE},
    {kAll, BS, V::SHADEDIF},
    {kAll, BS, V::UNITMODE},
    {kAll, BS, V::MAXACTVP},
    {kAll, BS, V::ISOLINES},
    {kAll, BS, V::CMLJUST},
    {kAll, BS, V::TEXTQLTY},
    {kAll, BD, V::LTSCALE},
    {kAll, BD, V::TEXTSIZE},
    {kAll, BD, V::TRACEWID},
    {kAll, BD, V::SKETCHINC},
    {kAll, BD, V::FILLETRAD},
    {kAll, BD, V::THICKNESS},
    {kAll, BD, V::ANGBASE},
    {kAll, BD, V::PDSIZE},
    {kAll, BD, V::PLINEWID},
    {kAll, BD, V::USERR1},
    {kAll, BD, V::USERR2},
    {kAll, BD, V::USERR3},
    {kAll, BD, V::USERR4},
    {kAll, BD, V::USERR5},
    {kAll, BD, V::CHAMFERA},
    {kAll, BD, V::CHAMFERB},
    {kAll, BD, V::CHAMFERC},
    {kAll, BD, V::CHAMFERD},
    {kAll, BD, V::FACETRES},
    {kAll, BD, V::CMLSCALE},
    {kAll, BD, V::CELTSCALE},
    {kAll, T, V::MENUNAME},
    {kAll, Date, V::TDUCREATE},
    {kAll, Date, V::TDUUPDATE},
    {kFromR2004, BL, S::Drop},
    {kFromR2004, BL, S::Drop},
    {kFromR2004, BL, S::Drop},
    {kAll, Date, V::TDINDWG},
    {kAll, Date, V::TDUSRTIMER},
    {kAll, CMC, V::CECOLOR},
    {kAll, H, S::Handseed},
    {kAll, HardPointer, V::CLAYER},
    {kAll, HardPointer, V::TEXTSTYLE},
    {kAll, HardPointer, V::CELTYPE},
    {kFromR2007, HardPointer, V::CMATERIAL},
    {kAll, HardPointer, V::DIMSTYLE},
    {kAll, HardPointer, V::CMLSTYLE},
    {kFromR2000, BD, V::PSVPSCALE},
    {kAll, BD3, V::PINSBASE},
    {kAll, BD3, V::PEXTMIN},
    {kAll, BD3, V::PEXTMAX},
    {kAll, RD2, V::PLIMMIN},
    {kAll, RD2, V::PLIMMAX},
    {kAll, BD, V::PELEVATION},
    {kAll, BD3, V::PUCSORG},
    {kAll, BD3, V::PUCSXDIR},
    {kAll, BD3, V::PUCSYDIR},
    {kAll, HardPointer, V::PUCSNAME},
    {kFromR2000, HardPointer, S::Drop}, // PUCSORTHOREF, which the base UCS implies
    {kFromR2000, BS, V::PUCSORTHOVIEW},
    {kFromR2000, HardPointer, V::PUCSBASE},
    {kFromR2000, BD3, V::PUCSORGTOP},
    {kFromR2000, BD3, V::PUCSORGBOTTOM},
    {kFromR2000, BD3, V::PUCSORGLEFT},
    {kFromR2000, BD3, V::PUCSORGRIGHT},
    {kFromR2000, BD3, V::PUCSORGFRONT},
    {kFromR2000, BD3, V::PUCSORGBACK},
    {kAll, BD3, V::INSBASE},
    {kAll, BD3, V::EXTMIN},
    {kAll, BD3, V::EXTMAX},
    {kAll, RD2, V::LIMMIN},
    {kAll, RD2, V::LIMMAX},
    {kAll, BD, V::ELEVATION},
    {kAll, BD3, V::UCSORG},
    {kAll, BD3, V::UCSXDIR},
    {kAll, BD3, V::UCSYDIR},
    {kAll, HardPointer, V::UCSNAME},
    {kFromR2000, HardPointer, S::Drop}, // UCSORTHOREF
    {kFromR2000, BS, V::UCSORTHOVIEW},
    {kFromR2000, HardPointer, V::UCSBASE},
    {kFromR2000, BD3, V::UCSORGTOP},
    {kFromR2000, BD3, V::UCSORGBOTTOM},
    {kFromR2000, BD3, V::UCSORGLEFT},
    {kFromR2000, BD3, V::UCSORGRIGHT},
    {kFromR2000, BD3, V::UCSORGFRONT},
    {kFromR2000, BD3, V::UCSORGBACK},
    {kFromR2000, T, V::Dimpost},
    {kFromR2000, T, V::Dimapost},
    {kR13R14, B, V::Dimtol},
    {kR13R14, B, V::Dimlim},
    {kR13R14, B, V::Dimtih},
    {kR13R14, B, V::Dimtoh},
    {kR13R14, B, V::Dimse1},
    {kR13R14, B, V::Dimse2},
    {kR13R14, B, V::Dimalt},
    {kR13R14, B, V::Dimtofl},
    {kR13R14, B, V::Dimsah},
    {kR13R14, B, V::Dimtix},
    {kR13R14, B, V::Dimsoxd},
    {kR13R14, RC, V::Dimaltd},
    {kR13R14, RC, V::Dimzin},
    {kR13R14, B, V::Dimsd1},
    {kR13R14, B, V::Dimsd2},
    {kR13R14, RC, V::Dimtolj},
    {kR13R14, RC, V::Dimjust},
    {kR13R14, RC, S::DimFit},
    {kR13R14, B, V::Dimupt},
    {kR13R14, RC, V::Dimtzin},
    {kR13R14, RC, V::Dimaltz},
    {kR13R14, RC, V::Dimalttz},
    {kR13R14, RC, V::Dimtad},
    {kR13R14, BS, S::DimUnit},
    {kR13R14, BS, V::Dimaunit},
    {kR13R14, BS, V::Dimdec},
    {kR13R14, BS, V::Dimtdec},
    {kR13R14, BS, V::Dimaltu},
    {kR13R14, BS, V::Dimalttd},
    {kR13R14, HardPointer, V::Dimtxsty},
    {kAll, BD, V::Dimscale},
    {kAll, BD, V::Dimasz},
    {kAll, BD, V::Dimexo},
    {kAll, BD, V::Dimdli},
    {kAll, BD, V::Dimexe},
    {kAll, BD, V::Dimrnd},
    {kAll, BD, V::Dimdle},
    {kAll, BD, V::Dimtp},
    {kAll, BD, V::Dimtm},
    {kFromR2007, BD, V::Dimfxl},
    {kFromR2007, BD, V::Dimjogang},
    {kFromR2007, BS, V::Dimtfill},
    {kFromR2007, CMC, V::Dimtfillclr},
    {kFromR2000, B, V::Dimtol},
    {kFromR2000, B, V::Dimlim},
    {kFromR2000, B, V::Dimtih},
    {kFromR2000, B, V::Dimtoh},
    {kFromR2000, B, V::Dimse1},
    {kFromR2000, B, V::Dimse2},
    {kFromR2000, BS, V::Dimtad},
    {kFromR2000, BS, V::Dimzin},
    {kFromR2000, BS, V::Dimazin},
    {kFromR2007, BS, V::Dimarcsym},
    {kAll, BD, V::Dimtxt},
    {kAll, BD, V::Dimcen},
    {kAll, BD, V::Dimtsz},
    {kAll, BD, V::Dimaltf},
    {kAll, BD, V::Dimlfac},
    {kAll, BD, V::Dimtvp},
    {kAll, BD, V::Dimtfac},
    {kAll, BD, V::Dimgap},
    {kR13R14, T, V::Dimpost},
    {kR13R14, T, V::Dimapost},
    {kR13R14, T, S::ArrowBlockName},
    {kR13R14, T, S::ArrowBlockName},
    {kR13R14, T, S::ArrowBlockName},
    {kFromR2000, BD, V::Dimaltrnd},
    {kFromR2000, B, V::Dimalt},
    {kFromR2000, BS, V::Dimaltd},
    {kFromR2000, B, V::Dimtofl},
    {kFromR2000, B, V::Dimsah},
    {kFromR2000, B, V::Dimtix},
    {kFromR2000, B, V::Dimsoxd},
    {kAll, CMC, V::Dimclrd},
    {kAll, CMC, V::Dimclre},
    {kAll, CMC, V::Dimclrt},
    {kFromR2000, BS, V::Dimadec},
    {kFromR2000, BS, V::Dimdec},
    {kFromR2000, BS, V::Dimtdec},
    {kFromR2000, BS, V::Dimaltu},
    {kFromR2000, BS, V::Dimalttd},
    {kFromR2000, BS, V::Dimaunit},
    {kFromR2000, BS, V::Dimfrac},
    {kFromR2000, BS, V::Dimlunit},
    {kFromR2000, BS, V::Dimdsep},
    {kFromR2000, BS, V::Dimtmove},
    {kFromR2000, BS, V::Dimjust},
    {kFromR2000, B, V::Dimsd1},
    {kFromR2000, B, V::Dimsd2},
    {kFromR2000, BS, V::Dimtolj},
    {kFromR2000, BS, V::Dimtzin},
    {kFromR2000, BS, V::Dimaltz},
    {kFromR2000, BS, V::Dimalttz},
    {kFromR2000, B, V::Dimupt},
    {kFromR2000, BS, V::Dimatfit},
    {kFromR2007, B, V::Dimfxlon},
    {kFromR2010, B, V::Dimtxtdirection},
    {kFromR2010, BD, V::Dimaltmzf},
    {kFromR2010, T, V::Dimaltmzs},
    {kFromR2010, BD, V::Dimmzf},
    {kFromR2010, T, V::Dimmzs},
    {kFromR2000, HardPointer, V::Dimtxsty},
    {kFromR2000, HardPointer, V::Dimldrblk},
    {kFromR2000, HardPointer, V::Dimblk},
    {kFromR2000, HardPointer, V::Dimblk1},
    {kFromR2000, HardPointer, V::Dimblk2},
    {kFromR2007, HardPointer, V::Dimltype},
    {kFromR2007, HardPointer, V::Dimltex1},
    {kFromR2007, HardPointer, V::Dimltex2},
    {kFromR2000, BS, V::Dimlwd},
    {kFromR2000, BS, V::Dimlwe},
    {kAll, HardOwner, W::BlockTable},
    {kAll, HardOwner, W::LayerTable},
    {kAll, HardOwner, W::TextStyleTable},
    {kAll, HardOwner, W::LinetypeTable},
    {kAll, HardOwner, W::ViewTable},
    {kAll, HardOwner, W::UcsTable},
    {kAll, HardOwner, W::ViewportTable},
    {kAll, HardOwner, W::RegAppTable},
    {kAll, HardOwner, W::DimStyleTable},
    {kUpToR2000, HardOwner, S::VxTable},
    {kAll, HardPointer, W::GroupDictionary},
    {kAll, HardPointer, W::MLStyleDictionary},
    {kAll, HardOwner, W::NamedObjectsDictionary},
    {kFromR2000, BS, V::TSTACKALIGN},
    {kFromR2000, BS, V::TSTACKSIZE},
    {kFromR2000, T, V::HYPERLINKBASE},
    {kFromR2000, T, V::STYLESHEET},
    {kFromR2000, HardPointer, W::LayoutDictionary},
    {kFromR2000, HardPointer, W::PlotSettingsDictionary},
    {kFromR2000, HardPointer, W::PlotStyleNameDictionary},
    {kFromR2004, HardPointer, W::MaterialDictionary},
    {kFromR2004, HardPointer, W::ColorDictionary},
    {kFromR2007, HardPointer, W::VisualStyleDictionary},
    {kFromR2013, HardPointer, S::Drop},
    {kFromR2000, BL, S::FlagsWord},
    {kFromR2000, BS, V::INSUNITS},
    {kFromR2000, BS, V::CEPSNTYPE},
    {kFromR2000, HardPointer, S::PlotStyleId},
    {kFromR2000, T, V::FINGERPRINTGUID},
    {kFromR2000, T, V::VERSIONGUID},
    {kFromR2004, RC, V::SORTENTS},
    {kFromR2004, RC, V::INDEXCTL},
    {kFromR2004, RC, V::HIDETEXT},
    {kFromR2004, SignedRC, V::XCLIPFRAME},
    {kFromR2004, RC, V::DIMASSOC},
    {kFromR2004, RC, V::HALOGAP},
    {kFromR2004, BS, V::OBSCUREDCOLOR},
    {kFromR2004, BS, V::INTERSECTIONCOLOR},
    {kFromR2004, RC, V::OBSCUREDLTYPE},
    {kFromR2004, RC, V::INTERSECTIONDISPLAY},
    {kFromR2004, T, V::PROJECTNAME},
    {kAll, HardPointer, S::PaperSpace},
    {kAll, HardPointer, W::ModelSpace},
    {kAll, HardPointer, W::LinetypeByLayer},
    {kAll, HardPointer, W::LinetypeByBlock},
    {kAll, HardPointer, W::LinetypeContinuous},
    {kFromR2007, B, V::CAMERADISPLAY},
    {kFromR2007, BL, S::Drop},
    {kFromR2007, BL, S::Drop},
    {kFromR2007, BD, S::Drop},
    {kFromR2007, BD, V::STEPSPERSEC},
    {kFromR2007, BD, V::STEPSIZE},
    {kFromR2007, BD, V::DWF3DPREC},
    {kFromR2007, BD, V::LENSLENGTH},
    {kFromR2007, BD, V::CAMERAHEIGHT},
    {kFromR2007, RC, V::SOLIDHIST},
    {kFromR2007, RC, V::SHOWHIST},
    {kFromR2007, BD, V::PSOLWIDTH},
    {kFromR2007, BD, V::PSOLHEIGHT},
    {kFromR2007, BD, V::LOFTANG1},
    {kFromR2007, BD, V::LOFTANG2},
    {kFromR2007, BD, V::LOFTMAG1},
    {kFromR2007, BD, V::LOFTMAG2},
    {kFromR2007, BS, V::LOFTPARAM},
    {kFromR2007, SignedRC, V::LOFTNORMALS},
    {kFromR2007, BD, V::LATITUDE},
    {kFromR2007, BD, V::LONGITUDE},
    {kFromR2007, BD, V::NORTHDIRECTION},
    {kFromR2007, BL, V::TIMEZONE},
    {kFromR2007, RC, V::LIGHTGLYPHDISPLAY},
    {kFromR2007, RC, V::TILEMODELIGHTSYNCH},
    {kFromR2007, RC, V::DWFFRAME},
    {kFromR2007, RC, V::DGNFRAME},
    {kFromR2007, B, S::Drop},
    {kFromR2007, CMC, V::INTERFERECOLOR},
    {kFromR2007, HardPointer, V::INTERFEREOBJVS},
    {kFromR2007, HardPointer, V::INTERFEREVPVS},
    {kFromR2007, HardPointer, V::DRAGVS},
    {kFromR2007, SignedRC, V::CSHADOW},
    {kFromR2007, BD, V::SHADOWPLANELOCATION},
};

/// DIMFIT of R13 and R14 became DIMATFIT and DIMTMOVE.
struct DimFitSplit {
    std::int16_t atFit;
    std::int16_t textMove;
};
constexpr DimFitSplit kDimFitSplits[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
constexpr DimFitSplit kLargerDimFit{3, 0};

/// DIMUNIT of R13 and R14 became DIMLUNIT and DIMFRAC; the table starts at 1.
struct DimUnitSplit {
    std::int16_t linearUnit;
    std::int16_t fraction;
};
constexpr DimUnitSplit kDimUnitSplits[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {4, 2}, {5, 2}, {6, 0}};
constexpr DimUnitSplit kOtherDimUnit{2, 2};

/// The bits of the flags word of R2000 and later.
struct FlagsWord {
    static constexpr std::uint32_t kLineWeightMask = 0x1F;
    static constexpr int kEndCapsShift = 5;
    static constexpr int kJoinStyleShift = 7;
    static constexpr std::uint32_t kTwoBits = 0x3;
    static constexpr std::uint32_t kNoLineWeightDisplay = 1 << 9;
    static constexpr std::uint32_t kNoXEdit = 1 << 10;
    static constexpr std::uint32_t kExtendedNames = 1 << 11;
    static constexpr std::uint32_t kPlotStyleMode = 1 << 13;
    static constexpr std::uint32_t kOleStartup = 1 << 14;
};

/// CEPSNTYPE's value for a plot style given by its id.
constexpr std::int32_t kPlotStyleById = 3;

class HeaderReader
{
public:
    HeaderReader(PvDbDatabase& database, PvDbDwgFiler& filer, PvDbDwgArrowBlockNames& arrowBlockNames)
        : m_database(database), m_values(database.header().stored()), m_filer(filer), m_arrowBlockNames(arrowBlockNames)
    {}

    void read()
    {
        for (const Row& row : kRecord) {
            if (row.versions.contain(m_filer.version()))
                std::visit([&](auto target) { store(row.code, target); }, row.target);
        }
    }

private:
    PvDbVarValue readValue(Code code, PvDbVarKind kind)
    {
        switch (code) {
        case B: return m_filer.readBool();
        case RC: return m_filer.readUInt8();
        case SignedRC: return m_filer.readInt8();
        case BS: return m_filer.readInt16();
        case BL: return m_filer.readInt32();
        case BLL: return m_filer.readInt64();
        case BD: return m_filer.readDouble();
        case RD2: return m_filer.readPoint2d();
        case BD3:
            return kind == PvDbVarKind::Vector3d ? PvDbVarValue(m_filer.readVector3d())
                                                 : PvDbVarValue(m_filer.readPoint3d());
        case T: return m_filer.readString();
        case H: return static_cast<std::int64_t>(m_filer.readHandle().value());
        case HardPointer: return m_filer.readHardPointerId();
        case HardOwner: return m_filer.readHardOwnershipId();
        case CMC: {
            PvCmColor color;
            color.dwgIn(m_filer);
            return color;
        }
        case Date: return m_filer.readTimeStamp();
        }
        throw PvError(PvResult::InvalidInput);
    }

    void store(Code code, PvDbVar var)
    {
        const PvDbVarKind kind = pvVarInfo(var).kind;
        m_values.set(var, readValue(code, kind).convertedTo(kind));
    }

    void store(Code code, PvDbWellKnown which)
    {
        m_database.storeId(which, readValue(code, PvDbVarKind::Id).as<PvDbObjectId>());
    }

    void store(Code code, Special special)
    {
        switch (special) {
        case S::Drop: readValue(code, PvDbVarKind::Id); break;
        case S::UnnamedReal: m_values.unnamed.reals.at(m_realCount++) = m_filer.readDouble(); break;
        case S::UnnamedText: m_values.unnamed.texts.at(m_textCount++) = m_filer.readString(); break;
        case S::UnnamedLong: m_values.unnamed.longs.at(m_longCount++) = m_filer.readInt32(); break;
        case S::UnnamedShort: m_values.unnamed.oldShort = m_filer.readInt16(); break;
        case S::ArrowBlockName: m_arrowBlockNames.at(m_arrowCount++) = m_filer.readString(); break;
        case S::DimFit: storeDimFit(m_filer.readUInt8()); break;
        case S::DimUnit: storeDimUnit(m_filer.readInt16()); break;
        case S::Handseed: storeHandseed(m_filer.readHandle()); break;
        case S::FlagsWord: storeFlagsWord(static_cast<std::uint32_t>(m_filer.readInt32())); break;
        case S::PlotStyleId:
            if (m_values.CEPSNTYPE == kPlotStyleById)
                m_values.CEPSNID = m_filer.readHardPointerId();
            break;
        case S::PaperSpace: {
            const PvDbObjectId paperSpace = m_filer.readHardPointerId();
            if (m_filer.isFileFiler())
                m_database.storeId(W::PaperSpace, paperSpace);
            break;
        }
        case S::VxTable:
            if (m_filer.isFileFiler())
                m_database.storeId(W::VxTable, m_filer.readHardOwnershipId());
            break;
        }
    }

    void storeDimFit(unsigned fit)
    {
        const DimFitSplit split = fit < std::size(kDimFitSplits) ? kDimFitSplits[fit] : kLargerDimFit;
        m_values.set(V::Dimatfit, split.atFit);
        m_values.set(V::Dimtmove, split.textMove);
    }

    void storeDimUnit(int unit)
    {
        const bool isListed = unit >= 1 && unit <= static_cast<int>(std::size(kDimUnitSplits));
        const DimUnitSplit split = isListed ? kDimUnitSplits[unit - 1] : kOtherDimUnit;
        m_values.set(V::Dimlunit, split.linearUnit);
        m_values.set(V::Dimfrac, split.fraction);
    }

    void storeHandseed(PvDbHandle seed)
    {
        if (m_filer.isFileFiler())
            m_database.setHandseed(seed);
    }

    void storeFlagsWord(std::uint32_t flags)
    {
        using F = FlagsWord;
        m_values.CELWEIGHT = pvLineWeightFromIndex(static_cast<int>(flags & F::kLineWeightMask));
        m_values.ENDCAPS = static_cast<std::int32_t>(flags >> F::kEndCapsShift & F::kTwoBits);
        m_values.JOINSTYLE = static_cast<std::int32_t>(flags >> F::kJoinStyleShift & F::kTwoBits);
        m_values.LWDISPLAY = !(flags & F::kNoLineWeightDisplay);
        m_values.XEDIT = !(flags & F::kNoXEdit);
        m_values.EXTNAMES = flags & F::kExtendedNames;
        m_values.PSTYLEMODE = flags & F::kPlotStyleMode;
        m_values.OLESTARTUP = flags & F::kOleStartup;
    }

    PvDbDatabase& m_database;
    PvDbHeaderValues& m_values;
    PvDbDwgFiler& m_filer;
    PvDbDwgArrowBlockNames& m_arrowBlockNames;
    std::size_t m_realCount = 0;
    std::size_t m_textCount = 0;
    std::size_t m_longCount = 0;
    std::size_t m_arrowCount = 0;
};

} // namespace

void pvDbReadDwgHeader(PvDbDatabase& database, PvDbDwgFiler& filer, PvDbDwgArrowBlockNames& arrowBlockNames)
{
    HeaderReader(database, filer, arrowBlockNames).read();
}

void pvDbSkipDwgHeaderTail(PvDbDwgFiler& filer)
{
    constexpr int kTailShorts = 4;
    try {
        if (filer.version() >= DwgVersion::R14Beta) {
            for (int i = 0; i < kTailShorts; ++i)
                filer.readInt16();
        }
        if (filer.version() >= DwgVersion::R2004Beta) {
            filer.readInt32();
            filer.readInt32();
            filer.readBool();
        }
    } catch (const PvError& error) {
        if (error.code() != PvResult::ObjectImproperlyRead)
            throw;
    }
}
