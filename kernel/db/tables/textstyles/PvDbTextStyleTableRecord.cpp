#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/gi/traits/PvGiTextStyleTraits.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/threads/PvMutexAux.h"

PV_DEFINE_CLASS(PvDbTextStyleTableRecord, .name = u"AcDbTextStyleTableRecord", .dxfName = u"STYLE",
                .appName = kCoreAppName, .dwgType = 53, .version = DwgVersion::R13,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbTextStyleTableRecord";
constexpr std::uint8_t kShapeFileBit = 0x01;
constexpr std::uint8_t kVerticalBit = 0x04;
constexpr std::uint8_t kBackwardBit = 0x02;
constexpr std::uint8_t kUpsideDownBit = 0x04;

/// A name without a three-letter extension names a shape file.
PvString withShapeExtension(const PvString& name)
{
    constexpr int kExtensionLength = 4;
    const int length = name.getLength();
    if (name.isEmpty() || (length >= kExtensionLength && name[length - kExtensionLength] == u'.'))
        return name;
    return name + u".shx";
}

} // namespace

PvDbTextStyleTableRecord::PvDbTextStyleTableRecord() = default;

// Flags

void PvDbTextStyleTableRecord::setIsShapeFile(bool on)
{
    checkWriteAccess();
    m_style.setShapeFile(on);
}

void PvDbTextStyleTableRecord::setIsVertical(bool on)
{
    checkWriteAccess();
    m_style.setVertical(on);
}

void PvDbTextStyleTableRecord::setIsBackwards(bool on)
{
    checkWriteAccess();
    m_style.setBackward(on);
}

void PvDbTextStyleTableRecord::setIsUpsideDown(bool on)
{
    checkWriteAccess();
    m_style.setUpsideDown(on);
}

std::uint8_t PvDbTextStyleTableRecord::generationFlags() const
{
    checkReadAccess();
    return static_cast<std::uint8_t>((m_style.isBackward() ? kBackwardBit : 0) |
                                     (m_style.isUpsideDown() ? kUpsideDownBit : 0));
}

void PvDbTextStyleTableRecord::setGenerationFlags(int flags)
{
    checkWriteAccess();
    m_style.setBackward(flags & kBackwardBit);
    m_style.setUpsideDown(flags & kUpsideDownBit);
}

std::uint8_t PvDbTextStyleTableRecord::getFlags() const
{
    return static_cast<std::uint8_t>(m_flags.bits() | (m_style.isShapeFile() ? kShapeFileBit : 0) |
                                     (m_style.isVertical() ? kVerticalBit : 0));
}

void PvDbTextStyleTableRecord::setFlags(std::uint8_t flags)
{
    m_style.setShapeFile(flags & kShapeFileBit);
    m_style.setVertical(flags & kVerticalBit);
    m_flags = PvFlags<Flag>::fromBits(flags & ~(kShapeFileBit | kVerticalBit));
}

// Geometry

void PvDbTextStyleTableRecord::setTextSize(double size)
{
    checkWriteAccess();
    m_style.setTextSize(std::isfinite(size) ? size : 0.0);
}

void PvDbTextStyleTableRecord::setXScale(double scale)
{
    checkWriteAccess();
    m_style.setXScale(std::isfinite(scale) ? scale : 1.0);
}

void PvDbTextStyleTableRecord::setObliquingAngle(double angle)
{
    checkWriteAccess();
    m_style.setObliquingAngle(std::isfinite(angle) ? angle : 0.0);
}

void PvDbTextStyleTableRecord::setPriorSize(double size)
{
    checkWriteAccess();
    m_priorSize = std::isfinite(size) ? size : 0.0;
}

void PvDbTextStyleTableRecord::resetToDefaults(bool isMetric)
{
    checkWriteAccess();
    m_style.setTextSize(0.0);
    m_style.setObliquingAngle(0.0);
    m_style.setXScale(1.0);
    m_style.setBackward(false);
    m_style.setUpsideDown(false);
    m_priorSize = isMetric ? kMetricPriorSize : kImperialPriorSize;
}

// Fonts

void PvDbTextStyleTableRecord::setFileName(const PvString& name)
{
    checkWriteAccess();
    m_style.setFileName(name);
    m_style.setFontsLoaded(false);
    storeTypefaceInXData();
}

void PvDbTextStyleTableRecord::setBigFontFileName(const PvString& name)
{
    checkWriteAccess();
    m_style.setBigFontFileName(name);
    m_style.setFontsLoaded(false);
}

void PvDbTextStyleTableRecord::setFont(const PvString& typeface, bool bold, bool italic, std::uint8_t charset,
                                       std::uint8_t pitchAndFamily)
{
    checkWriteAccess();
    PvTtfDescriptor descriptor = m_style.descriptor();
    descriptor.typeface = typeface;
    descriptor.setBold(bold);
    descriptor.setItalic(italic);
    descriptor.setCharset(charset);
    descriptor.setPitchAndFamily(pitchAndFamily);
    m_style.setDescriptor(descriptor);
    m_style.setFontsLoaded(false);
    storeTypefaceInXData();
}

/// Files keep the typeface and its descriptor in the extended data of "ACAD".
void PvDbTextStyleTableRecord::storeTypefaceInXData()
{
    const PvTtfDescriptor& descriptor = m_style.descriptor();
    const PvString acad(PvDbSymbolName::kAcadApp);
    if (descriptor.typeface.isEmpty() && descriptor.flags == 0) {
        if (xData(acad))
            setXData(PvResBuf::create(1001, acad.view()));
        return;
    }
    PvResBufPtr chain = PvResBuf::create(1001, acad.view());
    chain->setNext(PvResBuf::create(1000, descriptor.typeface.view()))
        ->setNext(PvResBuf::create(1071, static_cast<std::int32_t>(descriptor.flags)));
    setXData(chain);
}

void PvDbTextStyleTableRecord::takeTypefaceFromXData()
{
    const PvResBufPtr data = xData(PvDbSymbolName::kAcadApp);
    if (!data)
        return;
    PvTtfDescriptor descriptor = m_style.descriptor();
    for (PvResBufPtr item = data->next(); item; item = item->next()) {
        if (item->restype() == 1000)
            descriptor.typeface = item->getString();
        else if (item->restype() == 1071)
            descriptor.flags = static_cast<std::uint32_t>(item->getInt32());
    }
    m_style.setDescriptor(descriptor);
    m_style.setFontsLoaded(false);
}

const PvGiTextStyle& PvDbTextStyleTableRecord::giStyle() const
{
    checkReadAccess();
    // Threads that regenerate draw with one record at once: the first makes the style, and the others then only
    // read it.
    static PvMutexAux making;
    const PvMutexAuxLock lock(making);
    if (database() && !m_style.areFontsLoaded()) {
        loadStyleFonts();
        m_style.setCodePage(database()->header().getDWGCODEPAGE());
    }
    for (const PvHeldWarning& warning : m_fontWarnings)
        pvGiveWarning(*warning.output, warning.message, warning.once);
    if (const PvString& name = getName(); m_style.styleName() != name)
        m_style.setStyleName(name);
    return m_style;
}

void PvDbTextStyleTableRecord::loadStyleFonts() const
{
    PvHeldWarnings kept;
    try {
        const PvHeldWarnings::Scope keeping(kept);
        m_style.loadFonts(database());
    } catch (...) {
        kept.giveOn();
        throw;
    }
    m_fontWarnings = kept.take();
    // The styles of a drawing whose search told what no key shows once, each search's once.
    struct SearchWarningsShown : PvWarnedOnce {};
    const PvString search = pvDbObjectIdName(objectId()) + pvFormat(u"|%d|", static_cast<int>(++m_fontSearches));
    for (std::size_t index = 0; index < m_fontWarnings.size(); ++index) {
        if (!m_fontWarnings[index].once)
            m_fontWarnings[index].once = {&database()->feature<SearchWarningsShown>(),
                                          search + pvFormat(u"%d", static_cast<int>(index))};
    }
}

bool pvGiTextStyleFromDb(PvDbObjectId styleId, PvGiTextStyle& style)
{
    const auto record = styleId.openObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Read, true);
    if (!record)
        return false;
    style = record->giStyle();
    return true;
}

PvGiAttributes PvDbTextStyleTableRecord::doSetAttributes(PvGiDrawableTraits* traits) const
{
    const PvGiTextStyle& style = giStyle();
    if (auto* styleTraits = dynamic_cast<PvGiTextStyleTraits*>(traits))
        styleTraits->textStyle = style;
    return {};
}

// Names

void PvDbTextStyleTableRecord::validateName(const PvString& name) const
{
    if (!m_style.isShapeFile())
        PvDbSymbolTableRecord::validateName(name);
}

void PvDbTextStyleTableRecord::auditName(PvDbAuditInfo& info)
{
    if (!m_style.isShapeFile())
        PvDbSymbolTableRecord::auditName(info);
}

bool PvDbTextStyleTableRecord::makeDependentName(CloneNaming naming, const PvString& sourceName, int count,
                                                 const PvString& prefix)
{
    if (!m_style.isShapeFile())
        return PvDbSymbolTableRecord::makeDependentName(naming, sourceName, count, prefix);
    if (naming == CloneNaming::Attached)
        setNameInternal(u"SHAPE|REF");
    return true;
}

void PvDbTextStyleTableRecord::cloneName(PvDbObjectId sourceId, PvDbIdMapping& mapping, PvDbIdMapPair& pair)
{
    if (!m_style.isShapeFile()) {
        PvDbSymbolTableRecord::cloneName(sourceId, mapping, pair);
        return;
    }
    setNameInternal({});
    mapping.assign(pair);
}

/// A shape file has no name to tell its external reference by. Unless a linetype of that reference has claimed it,
/// it drops out of sight as other dependent records do.
void PvDbTextStyleTableRecord::setXrefBlockIdFromName(const PvDbSymbolTable& blockTable)
{
    PvDbSymbolTableRecord::setXrefBlockIdFromName(blockTable);
    if (isDBRO() && isShapeFile() && !xrefBlockId())
        objectId().stub()->set(PvDbStub::Flag::Erased);
}

// Life

void PvDbTextStyleTableRecord::doClose()
{
    if (isDBRO() && !database()->isDatabaseLoading()) {
        if (isNewObject() && !isUndoing() && !isErased())
            m_priorSize = database()->header().getTEXTSIZE();
        if (isModified())
            ++m_changeCount;
    }
    if (isModified()) {
        m_style.setFontsLoaded(false);
        m_areFontFilesRegistered = false;
    }
    if (isDBRO() && !m_areFontFilesRegistered)
        registerFontFiles();
    PvDbSymbolTableRecord::doClose();
}

PvString PvDbTextStyleTableRecord::fontDependencyName() const
{
    const PvTtfDescriptor& descriptor = m_style.descriptor();
    if (descriptor.typeface.isEmpty())
        return withShapeExtension(m_style.fileName());
    PvDbHostAppServices* host = database()->appServices();
    const PvString found = host ? host->findTrueTypeFontFile(descriptor) : PvString();
    return found.isEmpty() ? m_style.fileName() : found;
}

void PvDbTextStyleTableRecord::registerFontFiles()
{
    if (isErased()) {
        releaseFontFiles();
    } else {
        m_fontFile.update(database(), fontDependencyName());
        m_bigFontFile.update(database(), withShapeExtension(m_style.bigFontFileName()));
    }
    m_areFontFilesRegistered = true;
}

void PvDbTextStyleTableRecord::releaseFontFiles()
{
    m_fontFile.release(database());
    m_bigFontFile.release(database());
}

PvResult PvDbTextStyleTableRecord::doErase(bool erasing)
{
    if (erasing && isDBRO()) {
        const PvDbDatabase& drawing = *database();
        if (objectId() == drawing.getTextStyleStandardId() || objectId() == drawing.header().getTEXTSTYLE())
            return PvResult::ObjectCantBeErased;
    }
    const PvResult result = PvDbSymbolTableRecord::doErase(erasing);
    if (result == PvResult::Ok)
        m_areFontFilesRegistered = false;
    return result;
}

void PvDbTextStyleTableRecord::doHandOverTo(PvDbObject&)
{
    releaseFontFiles();
}

// DWG

void PvDbTextStyleTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTableRecord::readDwgFields(filer);
    m_style.setShapeFile(filer.readBool());
    m_style.setVertical(filer.readBool());
    m_style.setTextSize(filer.readDouble());
    m_style.setXScale(filer.readDouble());
    m_style.setObliquingAngle(filer.readDouble());
    const std::uint8_t generation = filer.readUInt8();
    m_style.setBackward(generation & kBackwardBit);
    m_style.setUpsideDown(generation & kUpsideDownBit);
    m_priorSize = filer.readDouble();
    m_style.setFileName(filer.readString());
    m_style.setBigFontFileName(filer.readString());
    if (!filer.isFileFiler()) {
        PvTtfDescriptor descriptor = m_style.descriptor();
        descriptor.flags = filer.readUInt32();
        descriptor.typeface = filer.readString();
        m_style.setDescriptor(descriptor);
    } else {
        // A file puts the extended data, which holds the typeface, before the fields.
        takeTypefaceFromXData();
    }
    m_style.setFontsLoaded(false);
}

void PvDbTextStyleTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTableRecord::writeDwgFields(filer);
    filer.writeBool(m_style.isShapeFile());
    filer.writeBool(m_style.isVertical());
    filer.writeDouble(m_style.textSize());
    filer.writeDouble(m_style.xScale());
    filer.writeDouble(m_style.obliquingAngle());
    filer.writeUInt8(generationFlags());
    filer.writeDouble(m_priorSize);
    filer.writeString(m_style.fileName());
    filer.writeString(m_style.bigFontFileName());
    if (!filer.isFileFiler()) {
        filer.writeUInt32(m_style.descriptor().flags);
        filer.writeString(m_style.descriptor().typeface);
    }
}

// DXF

void PvDbTextStyleTableRecord::dxfIn(PvDbDxfFiler& filer)
{
    PvDbSymbolTableRecord::dxfIn(filer);
    if (filer.isFileFiler())
        takeTypefaceFromXData();
}

void PvDbTextStyleTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbSymbolTableRecord::readDxfFields(filer);
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 2:
            m_name = filer.readString();
            nameChanged();
            break;
        case 3: m_style.setFileName(filer.readString()); break;
        case 4: m_style.setBigFontFileName(filer.readString()); break;
        case 40: m_style.setTextSize(filer.readDouble()); break;
        case 41: m_style.setXScale(filer.readDouble()); break;
        case 42: m_priorSize = filer.readDouble(); break;
        case 50: m_style.setObliquingAngle(filer.readAngle()); break;
        case 70: setFlags(filer.readUInt8()); break;
        case 71: {
            const int generation = filer.readInt16();
            m_style.setBackward(generation & kBackwardBit);
            m_style.setUpsideDown(generation & kUpsideDownBit);
            break;
        }
        }
    }
    m_style.setFontsLoaded(false);
}

void PvDbTextStyleTableRecord::writeOwnDxfGroups(PvDbDxfFiler& filer) const
{
    filer.writeDouble(40, m_style.textSize());
    filer.writeDouble(41, m_style.xScale());
    filer.writeAngle(50, m_style.obliquingAngle());
    filer.writeInt16(71, generationFlags());
    filer.writeDouble(42, m_priorSize);
    filer.writeString(3, m_style.fileName());
    filer.writeString(4, m_style.bigFontFileName());
}

void PvDbTextStyleTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFields(filer);
    writeOwnDxfGroups(filer);
}

void PvDbTextStyleTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbSymbolTableRecord::writeDxfFieldsR12(filer);
    writeOwnDxfGroups(filer);
}

// Audit

void PvDbTextStyleTableRecord::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::doAudit(info);
    const auto fix = [this] {
        upgradeToWrite();
        checkWriteAccess();
    };
    if (m_priorSize < 0 && info.report(this, pvFormat(u"Last height %g", m_priorSize), u"Not >=0",
                                       pvFormatMessage(PvMessage::SetToReal, 0.0))) {
        fix();
        m_priorSize = 0;
    }
    const double scale = m_style.xScale();
    if ((scale < 0.01 || scale > 100) &&
        info.report(this, pvFormat(u"Scale factor %g not in range", scale), pvFormat(u"Not %g..%g", 0.01, 100.0),
                    pvFormatMessage(PvMessage::SetToReal, 1.0))) {
        fix();
        m_style.setXScale(1.0);
    }
    const double size = m_style.textSize();
    if (size != 0 && !(size > 1e-10) &&
        info.report(this, pvFormat(u"Text size %g not in range", size), u"Not >=0",
                    pvFormatMessage(PvMessage::SetToReal, 0.0))) {
        fix();
        m_style.setTextSize(0);
    }
}

namespace {

/// The shape font of a shape-file style; null for any other.
const PvShxFont* shapeFontOf(PvDbObjectId styleId, PvGiTextStyle& style)
{
    if (!pvGiTextStyleFromDb(styleId, style) || !style.isShapeFile())
        return nullptr;
    return pvCast<PvShxFont>(style.font());
}

} // namespace

std::uint16_t pvDbShapeNumberByName(PvDbObjectId styleId, PvStringView name)
{
    PvGiTextStyle style;
    const PvShxFont* font = shapeFontOf(styleId, style);
    return font ? font->getShapeNumber(name) : 0;
}

PvString pvDbShapeNameByNumber(PvDbObjectId styleId, std::uint16_t number)
{
    PvGiTextStyle style;
    const PvShxFont* font = shapeFontOf(styleId, style);
    return font ? font->getShapeName(number) : PvString();
}

std::optional<PvDbNamedShape> pvDbFindShapeByName(const PvDbDatabase& database, PvStringView name)
{
    const auto table = database.getTextStyleTableId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read);
    if (!table || name.empty())
        return std::nullopt;
    for (PvDbSymbolTableIterator walk = table->newIterator(); !walk.done(); walk.step()) {
        const PvDbObjectId styleId = walk.getRecordId();
        if (const std::uint16_t number = pvDbShapeNumberByName(styleId, name))
            return PvDbNamedShape{styleId, number};
    }
    return std::nullopt;
}
