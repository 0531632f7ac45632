#include "kernel/db/variables/PvDbDwgHeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/PvDbDwgFileOrigin.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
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
    /// The font table, which only an id filer is told of, after the text style table.
    FontTable,
};

/// The variables that files up to R14 keep in the header and later ones leave to the program: a writer sends the
/// host's settings, and a reader drops them.
enum class HostValue { BLIPMODE, ATTREQ, ATTDIA, DELOBJ, DRAGMODE, OSMODE, COORDS, PICKSTYLE };

/// A value that the record always holds the same, which a reader drops.
struct Fixed {
    double value;
};

using Target = std::variant<PvDbVar, PvDbWellKnown, Special, HostValue, PvDbHeaderValues::KeptId, Fixed>;

/// Whether the filers that want only references are sent the value.
enum class ToIdFilers : bool { IfReference, Always };

struct Row {
    Versions versions;
    Code code;
    Target target;
    ToIdFilers toIdFilers = ToIdFilers::IfReference;
};

using enum Code;
using V = PvDbVar;
using W = PvDbWellKnown;
using S = Special;
using K = PvDbHeaderValues::KeptId;
using enum HostValue;
constexpr Fixed kFalse{0};
constexpr Fixed kZero{0};
constexpr ToIdFilers kAlways = ToIdFilers::Always;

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
    {kUpToR2000, HardPointer, K::ViewportEntityHeader},
    {kAll, B, V::DIMASO},
    {kAll, B, V::DIMSHO},
    {kR13R14, B, kFalse},
    {kAll, B, V::PLINEGEN},
    {kAll, B, V::ORTHOMODE},
    {kAll, B, V::REGENMODE},
    {kAll, B, V::FILLMODE},
    {kAll, B, V::QTEXTMODE},
    {kAll, B, V::PSLTSCALE},
    {kAll, B, V::LIMCHECK},
    {kR13R14, B, BLIPMODE},
    {kFromR2004, B, kFalse},
    {kAll, B, V::USRTIMER},
    {kAll, B, V::SKPOLY},
    {kAll, B, V::ANGDIR},
    {kAll, B, V::SPLFRAME},
    {kR13R14, B, ATTREQ},
    {kR13R14, B, ATTDIA},
    {kAll, B, V::MIRRTEXT},
    {kAll, B, V::WORLDVIEW},
    {kR13R14, B, kFalse},
    {kAll, B, V::TILEMODE},
    {kAll, B, V::PLIMCHECK},
    {kAll, B, V::VISRETAIN},
    {kR13R14, B, DELOBJ},
    {kAll, B, V::DISPSILH},
    {kAll, B, V::PELLIPSE},
    {kAll, BS, V::PROXYGRAPHICS},
    {kR13R14, BS, DRAGMODE},
    {kAll, BS, V::TREEDEPTH},
    {kAll, BS, V::LUNITS},
    {kAll, BS, V::LUPREC},
    {kAll, BS, V::AUNITS},
    {kAll, BS, V::AUPREC},
    {kR13R14, BS, OSMODE},
    {kAll, BS, V::ATTMODE},
    {kR13R14, BS, COORDS},
    {kAll, BS, V::PDMODE},
    {kR13R14, BS, PICKSTYLE},
    {kFromR2004, BL, kZero},
    {kFromR2004, BL, kZero},
    {kFromR2004, BL, kZero},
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
    {kFromR2004, BL, kZero},
    {kFromR2004, BL, kZero},
    {kFromR2004, BL, kZero},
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
    {kFromR2000, HardPointer, K::PaperUcsOrthoRef},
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
    {kFromR2000, HardPointer, K::UcsOrthoRef},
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
    {kAll, HardOwner, S::FontTable},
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
    {kFromR2013, HardPointer, K::Dictionary},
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
    // From here on the record goes to every filer, whether it wants only references or not.
    {kFromR2007, B, V::CAMERADISPLAY, kAlways},
    {kFromR2007, BL, kZero, kAlways},
    {kFromR2007, BL, Fixed{10}, kAlways},
    {kFromR2007, BD, Fixed{1}, kAlways},
    {kFromR2007, BD, V::STEPSPERSEC, kAlways},
    {kFromR2007, BD, V::STEPSIZE, kAlways},
    {kFromR2007, BD, V::DWF3DPREC, kAlways},
    {kFromR2007, BD, V::LENSLENGTH, kAlways},
    {kFromR2007, BD, V::CAMERAHEIGHT, kAlways},
    {kFromR2007, RC, V::SOLIDHIST, kAlways},
    {kFromR2007, RC, V::SHOWHIST, kAlways},
    {kFromR2007, BD, V::PSOLWIDTH, kAlways},
    {kFromR2007, BD, V::PSOLHEIGHT, kAlways},
    {kFromR2007, BD, V::LOFTANG1, kAlways},
    {kFromR2007, BD, V::LOFTANG2, kAlways},
    {kFromR2007, BD, V::LOFTMAG1, kAlways},
    {kFromR2007, BD, V::LOFTMAG2, kAlways},
    {kFromR2007, BS, V::LOFTPARAM, kAlways},
    {kFromR2007, SignedRC, V::LOFTNORMALS, kAlways},
    {kFromR2007, BD, V::LATITUDE, kAlways},
    {kFromR2007, BD, V::LONGITUDE, kAlways},
    {kFromR2007, BD, V::NORTHDIRECTION, kAlways},
    {kFromR2007, BL, V::TIMEZONE, kAlways},
    {kFromR2007, RC, V::LIGHTGLYPHDISPLAY, kAlways},
    {kFromR2007, RC, V::TILEMODELIGHTSYNCH, kAlways},
    {kFromR2007, RC, V::DWFFRAME, kAlways},
    {kFromR2007, RC, V::DGNFRAME, kAlways},
    {kFromR2007, B, Fixed{1}, kAlways},
    {kFromR2007, CMC, V::INTERFERECOLOR, kAlways},
    {kFromR2007, HardPointer, V::INTERFEREOBJVS, kAlways},
    {kFromR2007, HardPointer, V::INTERFEREVPVS, kAlways},
    {kFromR2007, HardPointer, V::DRAGVS, kAlways},
    {kFromR2007, SignedRC, V::CSHADOW, kAlways},
    {kFromR2007, BD, V::SHADOWPLANELOCATION, kAlways},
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

/// The filers that want only the references of the record.
bool pvDbIsIdFiler(const PvDbDwgFiler& filer)
{
    return filer.filerType() == PvDbFiler::kIdFiler || filer.filerType() == PvDbFiler::kPurgeFiler;
}

/// The entries of the named objects dictionary that the record points at.
constexpr std::pair<PvDbWellKnown, PvStringView> kDictionaryEntries[] = {
    {W::GroupDictionary, u"ACAD_GROUP"},
    {W::MLStyleDictionary, u"ACAD_MLINESTYLE"},
    {W::LayoutDictionary, u"ACAD_LAYOUT"},
    {W::PlotSettingsDictionary, u"ACAD_PLOTSETTINGS"},
    {W::PlotStyleNameDictionary, u"ACAD_PLOTSTYLENAME"},
    {W::MaterialDictionary, u"ACAD_MATERIAL"},
    {W::ColorDictionary, u"ACAD_COLOR"},
    {W::VisualStyleDictionary, u"ACAD_VISUALSTYLE"},
};

/// The lineweight index that a flags word keeps for a weight outside the table: all five bits.
constexpr std::uint32_t kUnlistedLineWeightIndex = 0x1F;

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

    void store(Code code, HostValue) { readValue(code, PvDbVarKind::Int16); }
    void store(Code code, Fixed) { readValue(code, PvDbVarKind::Real); }

    void store(Code code, K kept)
    {
        m_values.keptIds[static_cast<std::size_t>(kept)] = readValue(code, PvDbVarKind::Id).as<PvDbObjectId>();
    }

    void store(Code, Special special)
    {
        switch (special) {
        case S::UnnamedReal: m_values.unnamed.reals.at(m_realCount++) = m_filer.readDouble(); break;
        case S::UnnamedText: m_values.unnamed.texts.at(m_textCount++) = m_filer.readString(); break;
        case S::UnnamedLong: m_values.unnamed.longs.at(m_longCount++) = m_filer.readInt32(); break;
        case S::UnnamedShort: m_values.unnamed.oldShort = m_filer.readInt16(); break;
        case S::ArrowBlockName: m_arrowBlockNames.at(m_arrowCount++) = m_filer.readString(); break;
        case S::DimFit: storeDimFit(m_filer.readUInt8()); break;
        case S::DimUnit: storeDimUnit(m_filer.readInt16()); break;
        case S::Handseed:
            if (m_filer.isFileFiler()) {
                const PvDbHandle seed = m_filer.readHandle();
                m_database.setHandseed(seed);
                m_database.feature<PvDbDwgFileOrigin>().handseed = seed;
            }
            break;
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
        case S::FontTable:
            if (pvDbIsIdFiler(m_filer))
                m_filer.readHardOwnershipId();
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

/// Sends what `HeaderReader` reads, from the database, in the same rows; to a filer that wants only references, the
/// references alone, and the rows that go to every filer.
class HeaderWriter
{
public:
    HeaderWriter(const PvDbDatabase& database, PvDbDwgFiler& filer)
        : m_database(database), m_values(database.header().stored()), m_filer(filer),
          m_wantsOnlyReferences(pvDbIsIdFiler(filer))
    {}

    void write()
    {
        openNamedObjectsDictionary();
        for (const Row& row : kRecord) {
            const bool isReference = row.code == HardPointer || row.code == HardOwner;
            if (!row.versions.contain(m_filer.version()))
                continue;
            if (m_wantsOnlyReferences && !isReference && row.toIdFilers != ToIdFilers::Always)
                continue;
            std::visit([&](auto target) { send(row.code, target); }, row.target);
        }
        // A drawing written as a block brings the application of its extended data along.
        if (m_filer.filerType() == PvDbFiler::kWblockCloneFiler)
            m_filer.addReference(m_database.getRegAppAcadId(), PvDbReferenceType::HardPointer);
    }

private:
    /// Throws NotThatKindOfClass for a root that is not a dictionary; its entries are null when there is none.
    void openNamedObjectsDictionary()
    {
        const PvDbObjectPtr root = m_database.getNamedObjectsDictionaryId().openObject();
        m_root = pvCast<PvDbDictionary>(root);
        if (root && !m_root)
            throw PvError(PvResult::NotThatKindOfClass);
    }

    /// The kind tells a vector from a point.
    void writeValue(Code code, const PvDbVarValue& value, PvDbVarKind kind = PvDbVarKind::Point3d)
    {
        switch (code) {
        case B: return m_filer.writeBool(value.as<bool>());
        case RC: return m_filer.writeUInt8(value.as<std::uint8_t>());
        case SignedRC: return m_filer.writeUInt8(static_cast<std::uint8_t>(value.as<std::int8_t>()));
        case BS: return m_filer.writeInt16(value.as<std::int16_t>());
        case BL: return m_filer.writeInt32(value.as<std::int32_t>());
        case BLL: return m_filer.writeInt64(value.as<std::int64_t>());
        case BD: return m_filer.writeDouble(value.as<double>());
        case RD2: return m_filer.writePoint2d(value.as<PvGePoint2d>());
        case BD3:
            if (kind == PvDbVarKind::Vector3d)
                return m_filer.writeVector3d(value.as<PvGeVector3d>());
            return m_filer.writePoint3d(value.as<PvGePoint3d>());
        case T: return m_filer.writeString(value.as<PvString>());
        case H: return m_filer.writeHandle(PvDbHandle(value.as<std::uint64_t>()));
        case HardPointer: return m_filer.writeHardPointerId(value.as<PvDbObjectId>());
        case HardOwner: return m_filer.writeHardOwnershipId(value.as<PvDbObjectId>());
        case CMC: return value.as<PvCmColor>().dwgOut(m_filer);
        case Date: return m_filer.writeTimeStamp(value.as<PvTimeStamp>());
        }
        throw PvError(PvResult::InvalidInput);
    }

    void send(Code code, PvDbVar var)
    {
        PvDbVarValue value = m_values.get(var);
        // Before the 2010 format the byte holds only whether the clip frame shows.
        if (var == V::XCLIPFRAME && m_filer.version() < DwgVersion::R2010)
            value = value.as<std::int16_t>() & 1;
        writeValue(code, value, pvVarInfo(var).kind);
    }

    void send(Code code, PvDbWellKnown which) { writeValue(code, wellKnownId(which)); }

    PvDbObjectId wellKnownId(PvDbWellKnown which) const
    {
        for (const auto& [entry, name] : kDictionaryEntries) {
            if (entry == which)
                return m_root ? m_root->getAt(name) : PvDbObjectId();
        }
        switch (which) {
        case W::ModelSpace: return m_database.getModelSpaceId();
        case W::LinetypeByLayer: return m_database.getLinetypeByLayerId();
        case W::LinetypeByBlock: return m_database.getLinetypeByBlockId();
        case W::LinetypeContinuous: return m_database.getLinetypeContinuousId();
        default: return m_database.storedId(which);
        }
    }

    void send(Code code, HostValue value)
    {
        const PvDbHostAppServices& host = *m_database.appServices();
        switch (value) {
        case BLIPMODE: return writeValue(code, host.getBLIPMODE());
        case ATTREQ: return writeValue(code, host.getATTREQ());
        case ATTDIA: return writeValue(code, host.getATTDIA());
        case DELOBJ: return writeValue(code, host.getDELOBJ());
        case DRAGMODE: return writeValue(code, host.getDRAGMODE());
        case OSMODE: return writeValue(code, host.getOSMODE());
        case COORDS: return writeValue(code, host.getCOORDS());
        case PICKSTYLE: return writeValue(code, host.getPICKSTYLE());
        }
    }

    void send(Code code, Fixed fixed)
    {
        if (code == BD)
            writeValue(code, fixed.value);
        else
            writeValue(code, static_cast<std::int64_t>(fixed.value));
    }

    void send(Code code, K kept) { writeValue(code, m_values.keptIds[static_cast<std::size_t>(kept)]); }

    void send(Code, Special special)
    {
        switch (special) {
        case S::UnnamedReal: return m_filer.writeDouble(m_values.unnamed.reals.at(m_realCount++));
        case S::UnnamedText: return m_filer.writeString(m_values.unnamed.texts.at(m_textCount++));
        case S::UnnamedLong: return m_filer.writeInt32(m_values.unnamed.longs.at(m_longCount++));
        case S::UnnamedShort: return m_filer.writeInt16(m_values.unnamed.oldShort);
        case S::ArrowBlockName: return m_filer.writeString(arrowBlockName(m_arrowCount++));
        case S::DimFit: return m_filer.writeUInt8(static_cast<std::uint8_t>(m_values.dim.dimfit()));
        case S::DimUnit: return m_filer.writeInt16(m_values.dim.dimunit());
        // The next free handle, which is never below the seed that was read.
        case S::Handseed:
            if (m_filer.isFileFiler())
                m_filer.writeHandle(m_database.nextHandle());
            return;
        case S::FlagsWord: return m_filer.writeInt32(static_cast<std::int32_t>(flagsWord()));
        case S::PlotStyleId:
            if (m_values.CEPSNTYPE == kPlotStyleById)
                m_filer.writeHardPointerId(m_values.CEPSNID);
            return;
        case S::PaperSpace: return m_filer.writeHardPointerId(m_database.getPaperSpaceId());
        case S::VxTable:
            if (m_filer.isFileFiler())
                m_filer.writeHardOwnershipId(m_database.getVXTableId());
            return;
        case S::FontTable:
            if (m_wantsOnlyReferences)
                m_filer.writeHardOwnershipId(m_database.getFontTableId());
            return;
        }
    }

    /// R13 and R14 name the arrow blocks; an arrow of no block is the empty name.
    PvString arrowBlockName(std::size_t index) const
    {
        const PvDbObjectId blocks[] = {m_values.dim.dimblk, m_values.dim.dimblk1, m_values.dim.dimblk2};
        const auto record = blocks[index].openObject<PvDbSymbolTableRecord>();
        return record ? record->getName() : PvString();
    }

    std::uint32_t flagsWord() const
    {
        using F = FlagsWord;
        const std::uint32_t lineWeight = pvIsValidLineWeight(m_values.CELWEIGHT)
                                             ? static_cast<std::uint32_t>(pvLineWeightToIndex(m_values.CELWEIGHT))
                                             : kUnlistedLineWeightIndex;
        std::uint32_t flags = lineWeight & F::kLineWeightMask;
        flags |= (static_cast<std::uint32_t>(m_values.ENDCAPS) & F::kTwoBits) << F::kEndCapsShift;
        flags |= (static_cast<std::uint32_t>(m_values.JOINSTYLE) & F::kTwoBits) << F::kJoinStyleShift;
        if (!m_values.LWDISPLAY)
            flags |= F::kNoLineWeightDisplay;
        if (!m_values.XEDIT)
            flags |= F::kNoXEdit;
        if (m_values.EXTNAMES)
            flags |= F::kExtendedNames;
        if (m_values.PSTYLEMODE)
            flags |= F::kPlotStyleMode;
        if (m_values.OLESTARTUP)
            flags |= F::kOleStartup;
        return flags;
    }

    const PvDbDatabase& m_database;
    const PvDbHeaderValues& m_values;
    PvDbDwgFiler& m_filer;
    const bool m_wantsOnlyReferences;
    PvSmartPtr<PvDbDictionary> m_root;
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

void pvDbWriteDwgHeader(const PvDbDatabase& database, PvDbDwgFiler& filer)
{
    HeaderWriter(database, filer).write();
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
