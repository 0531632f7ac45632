#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbDimStyleTableRecord, .name = u"AcDbDimStyleTableRecord", .dxfName = u"DIMSTYLE",
                .appName = kCoreAppName, .dwgType = 69, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbDimStyleTableRecord";

using V = PvDbDimVars;

// The runs of fields that DWG files keep in one order and one form. Reading and writing go through the same list,
// so that their orders cannot drift apart.

/// The flag byte of R14 and older files, from its highest bit down.
constexpr bool V::*kR14FlagBits[] = {&V::dimtol, &V::dimlim, &V::dimtih, &V::dimtoh,
                                     &V::dimse1, &V::dimse2, &V::dimalt, &V::dimtofl};
constexpr unsigned kHighestFlagBit = 0x80;
constexpr std::int16_t V::*kR14Shorts[] = {&V::dimaunit, &V::dimdec, &V::dimtdec, &V::dimaltu, &V::dimalttd};
constexpr double V::*kR14Reals[] = {&V::dimscale, &V::dimasz,  &V::dimexo, &V::dimdli,  &V::dimexe, &V::dimrnd,
                                    &V::dimdle,   &V::dimtp,   &V::dimtm,  &V::dimtxt,  &V::dimcen, &V::dimtsz,
                                    &V::dimaltf,  &V::dimlfac, &V::dimtvp, &V::dimtfac, &V::dimgap};
constexpr PvDbObjectId V::*kR14ArrowBlocks[] = {&V::dimblk, &V::dimblk1, &V::dimblk2};
constexpr PvCmColor V::*kColors[] = {&V::dimclrd, &V::dimclre, &V::dimclrt};

/// From R2000 on.
constexpr double V::*kFirstReals[] = {&V::dimscale, &V::dimasz, &V::dimexo, &V::dimdli, &V::dimexe,
                                      &V::dimrnd,   &V::dimdle, &V::dimtp,  &V::dimtm};
constexpr bool V::*kToleranceAndSuppressionFlags[] = {&V::dimtol, &V::dimlim, &V::dimtih,
                                                      &V::dimtoh, &V::dimse1, &V::dimse2};
constexpr double V::*kTextReals[] = {&V::dimtxt, &V::dimcen,  &V::dimtsz, &V::dimaltf,  &V::dimlfac,
                                     &V::dimtvp, &V::dimtfac, &V::dimgap, &V::dimaltrnd};
constexpr bool V::*kFitFlags[] = {&V::dimtofl, &V::dimsah, &V::dimtix, &V::dimsoxd};
constexpr std::int16_t V::*kFormatShorts[] = {&V::dimadec,  &V::dimdec,   &V::dimtdec, &V::dimaltu,
                                              &V::dimalttd, &V::dimaunit, &V::dimfrac, &V::dimlunit,
                                              &V::dimdsep,  &V::dimtmove, &V::dimjust};
/// Bytes that these files keep as shorts.
constexpr std::uint8_t V::*kZeroSuppressions[] = {&V::dimtolj, &V::dimtzin, &V::dimaltz, &V::dimalttz};
constexpr PvDbObjectId V::*kStyleAndArrows[] = {&V::dimtxsty, &V::dimldrblk, &V::dimblk, &V::dimblk1, &V::dimblk2};
/// From R2007 on.
constexpr PvDbObjectId V::*kLinetypes[] = {&V::dimltype, &V::dimltex1, &V::dimltex2};

/// Reads each field of the list in turn; `read` reads one value from the filer.
template <class Field, std::size_t Count, class Read>
void readFields(V& vars, Field V::*const (&fields)[Count], Read read)
{
    for (Field V::*field : fields)
        vars.*field = read();
}

template <class Field, std::size_t Count, class Write>
void writeFields(const V& vars, Field V::*const (&fields)[Count], Write write)
{
    for (Field V::*field : fields)
        write(vars.*field);
}

PvString blockName(PvDbObjectId id)
{
    return pvDbGetSymbolName(id);
}

/// The block that an arrowhead name of a file stands for; null for the default arrowhead or an unknown block.
PvDbObjectId arrowBlockNamed(const PvDbDatabase* database, const PvString& name)
{
    if (!database || name.isEmpty())
        return {};
    return pvDbFindSymbol(database->getBlockTableId(), name);
}

/// Writes a variable under its group, in the width that the group code has.
void writeVar(PvDbDxfFiler& filer, const PvDbVarInfo& info, const PvDbVarValue& value)
{
    const int code = info.dxfGroup;
    switch (info.kind) {
    case PvDbVarKind::Real: filer.writeDouble(code, value.as<double>()); break;
    case PvDbVarKind::Text: filer.writeString(code, value.as<PvString>()); break;
    case PvDbVarKind::Id: filer.writeObjectId(code, value.as<PvDbObjectId>()); break;
    case PvDbVarKind::Color: filer.writeInt16(code, value.as<PvCmColor>().colorIndex()); break;
    default:
        if (code >= 280 && code <= 289)
            filer.writeUInt8(code, value.as<std::uint8_t>());
        else if (code == 90)
            filer.writeInt32(code, value.as<std::int32_t>());
        else if (code == 290 || code == 294)
            filer.writeBool(code, value.as<bool>());
        else
            filer.writeInt16(code, value.as<std::int16_t>());
        break;
    }
}

PvDbVarValue readVar(PvDbDxfFiler& filer, const PvDbVarInfo& info)
{
    switch (info.kind) {
    case PvDbVarKind::Real: return filer.readDouble();
    case PvDbVarKind::Text: return filer.readString();
    case PvDbVarKind::Id: return filer.readObjectId();
    case PvDbVarKind::Flag: return filer.readInt64() != 0;
    default: return filer.readInt64();
    }
}

} // namespace

// Variables

#define PV_DIM_SETTER(field, name, kind, ...) \
    void PvDbDimStyleTableRecord::set##name(PvDbVarArgument<PvDbVarType::kind> value) \
    { \
        set(PvDbVar::name, PvDbVarValue(value)); \
    }
PV_DB_DIM_VARS(PV_DIM_SETTER)
#undef PV_DIM_SETTER

void PvDbDimStyleTableRecord::set(PvDbVar var, const PvDbVarValue& value)
{
    const PvDbVarInfo& info = pvVarInfo(var);
    const PvDbVarValue converted = value.convertedTo(info.kind);
    if (!isUndoing())
        info.validate(converted, database());
    checkWriteAccess();
    m_vars.set(var, converted);
    variablesChanged();
}

void PvDbDimStyleTableRecord::setDimVars(const PvDbDimVars& vars)
{
    checkWriteAccess();
    m_vars = vars;
    variablesChanged();
}

void PvDbDimStyleTableRecord::variablesChanged()
{
    m_haveVariablesChanged = true;
    ++m_changeCount;
}

PvDbObjectId PvDbDimStyleTableRecord::arrowBlockId(int which) const
{
    const PvDbDimVars& vars = dimVars();
    if (vars.dimsah && (which == 0 || which == 1)) {
        if (const PvDbObjectId id = which == 0 ? vars.dimblk1 : vars.dimblk2)
            return id;
    }
    return vars.dimblk;
}

void PvDbDimStyleTableRecord::propagateModify()
{
    PvDbSymbolTableRecord::propagateModify();
    m_haveVariablesChanged = false;
}

PvResult PvDbDimStyleTableRecord::doErase(bool erasing)
{
    if (erasing && isDBRO() && objectId() == database()->header().getDIMSTYLE())
        return PvResult::ObjectCantBeErased;
    return PvDbSymbolTableRecord::doErase(erasing);
}

bool pvDbDimStyleChanged(const PvDbObject* object)
{
    const auto* style = pvCast<PvDbDimStyleTableRecord>(object);
    return style && style->haveVariablesChanged();
}

// DWG

void PvDbDimStyleTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    ++m_changeCount;
    if (filer.filerType() < PvDbFiler::kIdXlateFiler)
        m_haveVariablesChanged = true;
    PvDbDimVars& v = m_vars;

    if (filer.version() <= DwgVersion::R14) {
        const std::uint8_t flags = filer.readUInt8();
        for (std::size_t bit = 0; bit < std::size(kR14FlagBits); ++bit)
            v.*kR14FlagBits[bit] = (flags & (kHighestFlagBit >> bit)) != 0;
        v.dimsah = filer.readBool();
        v.dimtix = filer.readBool();
        v.dimsoxd = filer.readBool();
        v.dimaltd = filer.readUInt8();
        v.dimzin = filer.readUInt8();
        v.dimsd1 = filer.readBool();
        v.dimsd2 = filer.readBool();
        v.dimtolj = filer.readUInt8();
        v.dimjust = filer.readUInt8();
        v.setDimfit(filer.readUInt8());
        v.dimupt = filer.readBool();
        v.dimtzin = filer.readUInt8();
        v.dimaltz = filer.readUInt8();
        v.dimalttz = filer.readUInt8();
        v.dimtad = filer.readUInt8();
        v.setDimunit(filer.readInt16());
        readFields(v, kR14Shorts, [&] { return filer.readInt16(); });
        readFields(v, kR14Reals, [&] { return filer.readDouble(); });
        v.dimpost = filer.readString();
        v.dimapost = filer.readString();
        for (PvDbObjectId V::*field : kR14ArrowBlocks) {
            if (const PvString name = filer.readString(); !name.isEmpty())
                v.*field = arrowBlockNamed(database(), name);
        }
        for (PvCmColor V::*field : kColors)
            (v.*field).setColorIndex(std::max<int>(filer.readInt16(), 0));
        filer.readBool();
        v.dimtxsty = filer.readHardPointerId();
        return;
    }

    const bool has2007 = filer.version() > DwgVersion::R2004;
    const bool has2010 = filer.version() > DwgVersion::R2007;
    v.dimpost = filer.readString();
    v.dimapost = filer.readString();
    readFields(v, kFirstReals, [&] { return filer.readDouble(); });
    if (has2007) {
        v.dimfxl = filer.readDouble();
        v.dimjogang = filer.readDouble();
        v.dimtfill = filer.readInt16();
        v.dimtfillclr.dwgIn(filer);
    }
    readFields(v, kToleranceAndSuppressionFlags, [&] { return filer.readBool(); });
    v.dimtad = filer.readInt16();
    v.dimzin = static_cast<std::uint8_t>(filer.readInt16());
    v.dimazin = filer.readInt16();
    if (has2007)
        v.dimarcsym = filer.readInt16();
    readFields(v, kTextReals, [&] { return filer.readDouble(); });
    v.dimalt = filer.readBool();
    v.dimaltd = filer.readInt16();
    readFields(v, kFitFlags, [&] { return filer.readBool(); });
    for (PvCmColor V::*field : kColors)
        (v.*field).dwgIn(filer);
    readFields(v, kFormatShorts, [&] { return filer.readInt16(); });
    v.dimsd1 = filer.readBool();
    v.dimsd2 = filer.readBool();
    readFields(v, kZeroSuppressions, [&] { return static_cast<std::uint8_t>(filer.readInt16()); });
    v.dimupt = filer.readBool();
    v.dimatfit = filer.readInt16();
    if (has2007)
        v.dimfxlon = filer.readBool();
    if (has2010) {
        v.dimtxtdirection = filer.readBool();
        v.dimaltmzf = filer.readDouble();
        v.dimaltmzs = filer.readString();
        v.dimmzf = filer.readDouble();
        v.dimmzs = filer.readString();
    }
    v.dimlwd = static_cast<PvLineWeight>(filer.readInt16());
    v.dimlwe = static_cast<PvLineWeight>(filer.readInt16());
    filer.readBool();
    readFields(v, kStyleAndArrows, [&] { return filer.readHardPointerId(); });
    if (has2007)
        readFields(v, kLinetypes, [&] { return filer.readHardPointerId(); });
}

void PvDbDimStyleTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    const PvDbDimVars& v = m_vars;

    if (filer.version() <= DwgVersion::R14) {
        unsigned flags = 0;
        for (std::size_t bit = 0; bit < std::size(kR14FlagBits); ++bit)
            flags |= v.*kR14FlagBits[bit] ? kHighestFlagBit >> bit : 0;
        filer.writeUInt8(static_cast<std::uint8_t>(flags));
        filer.writeBool(v.dimsah);
        filer.writeBool(v.dimtix);
        filer.writeBool(v.dimsoxd);
        filer.writeUInt8(static_cast<std::uint8_t>(v.dimaltd));
        filer.writeUInt8(v.dimzin);
        filer.writeBool(v.dimsd1);
        filer.writeBool(v.dimsd2);
        filer.writeUInt8(v.dimtolj);
        filer.writeUInt8(static_cast<std::uint8_t>(v.dimjust));
        filer.writeUInt8(static_cast<std::uint8_t>(v.dimfit()));
        filer.writeBool(v.dimupt);
        filer.writeUInt8(v.dimtzin);
        filer.writeUInt8(v.dimaltz);
        filer.writeUInt8(v.dimalttz);
        filer.writeUInt8(static_cast<std::uint8_t>(v.dimtad));
        filer.writeInt16(v.dimunit());
        writeFields(v, kR14Shorts, [&](std::int16_t value) { filer.writeInt16(value); });
        writeFields(v, kR14Reals, [&](double value) { filer.writeDouble(value); });
        filer.writeString(suffixForFiler(v.dimpost, filer));
        filer.writeString(suffixForFiler(v.dimapost, filer));
        writeFields(v, kR14ArrowBlocks, [&](PvDbObjectId block) { filer.writeString(blockName(block)); });
        writeFields(v, kColors, [&](const PvCmColor& color) { filer.writeInt16(color.colorIndex()); });
        filer.writeBool(false);
        filer.writeHardPointerId(v.dimtxsty);
        return;
    }

    const bool has2007 = filer.version() > DwgVersion::R2004;
    const bool has2010 = filer.version() > DwgVersion::R2007;
    filer.writeString(suffixForFiler(v.dimpost, filer));
    filer.writeString(suffixForFiler(v.dimapost, filer));
    writeFields(v, kFirstReals, [&](double value) { filer.writeDouble(value); });
    if (has2007) {
        filer.writeDouble(v.dimfxl);
        filer.writeDouble(v.dimjogang);
        filer.writeInt16(v.dimtfill);
        v.dimtfillclr.dwgOut(filer);
    }
    writeFields(v, kToleranceAndSuppressionFlags, [&](bool value) { filer.writeBool(value); });
    filer.writeInt16(v.dimtad);
    filer.writeInt16(v.dimzin);
    filer.writeInt16(v.dimazin);
    if (has2007)
        filer.writeInt16(v.dimarcsym);
    writeFields(v, kTextReals, [&](double value) { filer.writeDouble(value); });
    filer.writeBool(v.dimalt);
    filer.writeInt16(v.dimaltd);
    writeFields(v, kFitFlags, [&](bool value) { filer.writeBool(value); });
    writeFields(v, kColors, [&](const PvCmColor& color) { color.dwgOut(filer); });
    writeFields(v, kFormatShorts, [&](std::int16_t value) { filer.writeInt16(value); });
    filer.writeBool(v.dimsd1);
    filer.writeBool(v.dimsd2);
    writeFields(v, kZeroSuppressions, [&](std::uint8_t value) { filer.writeInt16(value); });
    filer.writeBool(v.dimupt);
    filer.writeInt16(v.dimatfit);
    if (has2007)
        filer.writeBool(v.dimfxlon);
    if (has2010) {
        filer.writeBool(v.dimtxtdirection);
        filer.writeDouble(v.dimaltmzf);
        filer.writeString(v.dimaltmzs);
        filer.writeDouble(v.dimmzf);
        filer.writeString(v.dimmzs);
    }
    filer.writeInt16(static_cast<std::int16_t>(v.dimlwd));
    filer.writeInt16(static_cast<std::int16_t>(v.dimlwe));
    filer.writeBool(false);
    writeFields(v, kStyleAndArrows, [&](PvDbObjectId id) { filer.writeHardPointerId(id); });
    if (has2007)
        writeFields(v, kLinetypes, [&](PvDbObjectId id) { filer.writeHardPointerId(id); });
}

// DXF

void PvDbDimStyleTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSymbolTableRecord::readDxfFields(filer);
    if (filer.version() > DwgVersion::R12 && !filer.hasSubclass(kSubclass))
        return;
    variablesChanged();
    bool hasTextStyle = false;
    std::array<PvString, 3> arrowNames;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2:
            m_name = filer.readString();
            nameChanged();
            break;
        case 5:
        case 6:
        case 7: arrowNames[static_cast<std::size_t>(code - 5)] = filer.readString(); break;
        case 69:
            m_vars.dimtfill = filer.readInt16();
            if (filer.peekItem() == 70)
                m_vars.dimtfillclr.dxfIn(filer, 8);
            break;
        case 70: setFlags(filer.readUInt8()); break;
        case 176:
        case 177:
        case 178: {
            PvCmColor& color = code == 176 ? m_vars.dimclrd : code == 177 ? m_vars.dimclre : m_vars.dimclrt;
            color.setColorIndex(pvDbCheckColorIndex(filer.readInt16(), filer));
            break;
        }
        case 270: m_vars.setDimunit(filer.readInt16()); break;
        case 287: m_vars.setDimfit(filer.readInt16()); break;
        default: {
            if (!pvFindDimVar(code) || (code >= 294 && code <= 298))
                break;
            const PvDbVarInfo& info = *pvFindDimVar(code);
            hasTextStyle = hasTextStyle || code == 340;
            m_vars.set(info.var, readVar(filer, info).convertedTo(info.kind));
            break;
        }
        }
    }

    const PvDbDatabase* drawing = database();
    const bool hasBlocks = drawing && drawing->getBlockTableId();
    const bool hasArrowNames = std::ranges::any_of(arrowNames, [](const PvString& name) { return !name.isEmpty(); });
    if (hasBlocks) {
        for (std::size_t i = 0; i < arrowNames.size(); ++i) {
            if (!arrowNames[i].isEmpty())
                (i == 0   ? m_vars.dimblk
                 : i == 1 ? m_vars.dimblk1
                          : m_vars.dimblk2) = arrowBlockNamed(drawing, arrowNames[i]);
        }
    }
    if (hasTextStyle && (hasBlocks || !hasArrowNames))
        return;

    // What the file names may come later in it.
    const bool useStandard = filer.version() > DwgVersion::R12;
    const bool setsTextStyle = !hasTextStyle;
    const std::array<PvString, 3> pending = hasBlocks ? std::array<PvString, 3>() : arrowNames;
    pvDbAddDxfLoadResolver(filer, *this, [useStandard, setsTextStyle, pending](PvDbDimStyleTableRecord& style) {
        PvDbDatabase& database = *style.database();
        PvDbDimVars vars = style.dimVars();
        if (setsTextStyle)
            vars.dimtxsty = useStandard ? database.getTextStyleStandardId() : database.header().getTEXTSTYLE();
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (!pending[i].isEmpty())
                (i == 0 ? vars.dimblk : i == 1 ? vars.dimblk1 : vars.dimblk2) = arrowBlockNamed(&database, pending[i]);
        }
        style.setDimVars(vars);
    });
}

void PvDbDimStyleTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    const PvDbDimVars defaults(false);
    const bool isOld = filer.version() <= DwgVersion::R14;
    const bool isBag = filer.filerType() == PvDbFiler::kBagFiler;
    for (const PvDbVarInfo& info : pvDimVars()) {
        const int code = info.dxfGroup;
        if (code == 70 && m_vars.dimtfill == 0)
            continue;
        if (code == 270 || code == 287)
            continue;
        const bool isLater = code == 49 || code == 50 || code == 69 || code == 70 || code == 90 || code == 290 ||
                             (code >= 345 && code <= 347);
        if (isLater && filer.version() <= DwgVersion::R2004)
            continue;
        // The direction and the sub-units are for DWG files only.
        if (code >= 294 && code <= 298)
            continue;
        if (isOld && (code == 179 || code > 340 || code == 276 || code == 277 || code == 278 || code == 279 ||
                      code == 289 || code == 79 || code == 148 || code == 371 || code == 372))
            continue;
        PvDbVarValue value = m_vars.get(info.var);
        if (info.var == PvDbVar::Dimpost || info.var == PvDbVar::Dimapost)
            value = suffixForFiler(value.as<PvString>(), filer);
        const bool isId = code >= 340 && code <= 347;
        if (isId && value.as<PvDbObjectId>().isNull() && code != 340)
            continue;
        const bool isColor = code >= 176 && code <= 178;
        const bool isOptional = !isId && !(isColor && isBag);
        if (!isOld && isOptional && !filer.includesDefaultValues() && value == defaults.get(info.var))
            continue;
        writeVar(filer, info, value);
    }
    if (isOld) {
        filer.writeInt16(270, m_vars.dimunit());
        filer.writeUInt8(287, static_cast<std::uint8_t>(m_vars.dimfit()));
        filer.writeString(5, blockName(m_vars.dimblk));
        filer.writeString(6, blockName(m_vars.dimblk1));
        filer.writeString(7, blockName(m_vars.dimblk2));
    }
}

PvString PvDbDimStyleTableRecord::suffixForFiler(const PvString& suffix, const PvDbFiler& filer) const
{
    // Copies within the program keep the text as it is.
    if (filer.hasUnicodeText() || !filer.isFileFiler() || !database())
        return suffix;
    return pvDbMTextToAnsi(suffix, *database(), m_vars.dimtxsty).toWide();
}

void PvDbDimStyleTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    filer.writeString(3, suffixForFiler(m_vars.dimpost, filer));
    filer.writeString(4, suffixForFiler(m_vars.dimapost, filer));
    filer.writeString(5, blockName(m_vars.dimblk));
    filer.writeString(6, blockName(m_vars.dimblk1));
    filer.writeString(7, blockName(m_vars.dimblk2));
    for (const int code : {40, 41, 42, 43, 44, 45, 46, 47, 48,  140, 141, 142, 143, 144, 145, 146, 147,
                           71, 72, 73, 74, 75, 76, 77, 78, 170, 171, 172, 173, 174, 175, 176, 177, 178}) {
        const PvDbVarInfo& info = *pvFindDimVar(code);
        writeVar(filer, info, m_vars.get(info.var));
    }
}

// Audit and conversion

void PvDbDimStyleTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    if (PvDbDatabase* drawing = database()) {
        PvDbDimVars audited = m_vars;
        audited.audit(info, *drawing, this);
        if (!(audited == m_vars)) {
            upgradeToWrite();
            checkWriteAccess();
            m_vars = audited;
            ++m_changeCount;
        }
    }
    if (m_vars.dimlfac == 0 && info.report(this, u"Dimlfac", u"Not >0", pvFormatMessage(PvMessage::SetToReal, 1.0))) {
        upgradeToWrite();
        checkWriteAccess();
        m_vars.dimlfac = 1.0;
        ++m_changeCount;
    }
}
