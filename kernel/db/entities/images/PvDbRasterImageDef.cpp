#include "kernel/db/entities/images/PvDbRasterImageDef.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/images/PvDbSharedImageFiles.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/gi/raster/PvRxRasterServices.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvWarningHold.h"

#include <array>
#include <cmath>

PV_DEFINE_CLASS(PvDbRasterImageDef, .name = u"AcDbRasterImageDef", .dxfName = u"IMAGEDEF", .appName = u"ISM",
                .version = DwgVersion::R14, .proxyFlags = 0x8000, .customFlags = PvRxClassFlag::kStandard);
PV_DEFINE_CLASS(PvDbRasterImageDefReactor, .name = u"AcDbRasterImageDefReactor", .dxfName = u"IMAGEDEF_REACTOR",
                .appName = u"ISM", .version = DwgVersion::R14, .proxyFlags = 0x8001,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kDefinitionSubclass = u"AcDbRasterImageDef";
constexpr PvStringView kReactorSubclass = u"AcDbRasterImageDefReactor";
constexpr PvStringView kImageDictionaryKey = u"ACAD_IMAGE_DICT";
/// Class versions above this are damage.
constexpr std::int32_t kNewestClassVersion = 127;
constexpr double kNoWidth = 1e-10;

/// Millimetres per resolution unit, by unit code from 1 on.
constexpr std::array<double, 20> kMillimetresPerUnit = {
    1.0,                    // millimetre
    10.0,                   // centimetre
    1000.0,                 // metre
    1000000.0,              // kilometre
    25.4,                   // inch
    25.4 * 12,              // foot
    25.4 * 36,              // yard
    25.4 * 63360,           // mile
    2.5399999999999997e-05, // microinch
    0.0254,                 // mil
    1e-7,                   // ångström
    1e-6,                   // nanometre
    0.001,                  // micron
    100.0,                  // decimetre
    10000.0,                // decametre
    100000.0,               // hectometre
    1e12,                   // gigametre
    1.495978707e14,         // astronomical unit
    9.4607304725808e18,     // light year
    3.08567758146719e19,    // parsec
};

} // namespace

double PvDbRasterImageDef::mmPerResolutionUnit(std::uint8_t unit)
{
    if (unit == 0)
        throw PvError(PvResult::InvalidInput);
    return unit <= kMillimetresPerUnit.size() ? kMillimetresPerUnit[unit - 1] : 1.0;
}

PvDbRasterImageDef::~PvDbRasterImageDef()
{
    release();
}

// Loading

PvResult PvDbRasterImageDef::loadImage(bool modifyDatabase)
{
    if (modifyDatabase)
        checkWriteAccess();
    else
        checkReadAccess();
    return load();
}

/// A definition outside a drawing has no host to search with: its name is taken as it stands.
PvResult PvDbRasterImageDef::load()
{
    if (m_image)
        return PvResult::Ok;
    m_loaded = true;
    const PvString& wanted = m_foundPath.isEmpty() ? m_fileName : m_foundPath;
    PvDbDatabase* drawing = isDBRO() ? database() : nullptr;
    if (drawing && drawing->appServices())
        m_foundPath = drawing->appServices()->findFile(wanted, drawing, FindFileHint::RasterImage);
    else
        m_foundPath = pvSystemServices().accessFile(wanted) ? wanted : PvString();
    try {
        const PvSmartPtr<PvRxRasterServices> services = PvRxRasterServices::load();
        if (services && !m_foundPath.isEmpty())
            attach(PvDbSharedImageFiles::find(m_foundPath, [&]() -> PvSmartPtr<PvGiRasterImage> {
                const PvSmartPtr<PvGiRasterImage> image = services->readRasterImage(m_foundPath);
                return image ? image->withSourceKind(PvGiRasterImage::SourceKind::File) : nullptr;
            }));
    } catch (const PvError& error) {
        m_loadFailed = true;
        reportFailure(drawing, error.message());
        return error.code();
    }
    m_loadFailed = !m_image;
    if (m_loadFailed)
        reportFailure(drawing, {});
    return m_image ? PvResult::Ok : PvResult::InvalidInput;
}

/// Once for each failure: a definition does not try again until it is told to.
void PvDbRasterImageDef::reportFailure(const PvDbDatabase* drawing, PvStringView reason) const
{
    if (!drawing)
        return;
    if (m_fileName.isEmpty())
        m_failure = u"An image names no file";
    else if (m_foundPath.isEmpty())
        m_failure = pvFormat(u"The image file %ls was not found", m_fileName);
    else if (reason.empty())
        m_failure = pvFormat(u"The image file %ls is not an image that can be read", m_foundPath);
    else
        m_failure = pvFormat(u"The image file %ls cannot be read: %ls", m_foundPath, reason);
    ++m_failedLoads;
    tellFailure(drawing);
}

void PvDbRasterImageDef::tellFailure(const PvDbDatabase* drawing) const
{
    // The failures of the definitions of a drawing, each load's once.
    struct FailuresShown : PvWarnedOnce {};
    if (drawing && !m_failure.isEmpty())
        drawing->warning(m_failure, {&drawing->feature<FailuresShown>(),
                                     pvDbObjectIdName(objectId()) + pvFormat(u"|%d", static_cast<int>(m_failedLoads))});
}

void PvDbRasterImageDef::unloadImage(bool modifyDatabase)
{
    checkReadAccess();
    if (!m_loaded && !m_image)
        return;
    if (modifyDatabase)
        checkWriteAccess();
    m_loaded = false;
    m_loadFailed = false;
    m_failure.clear();
    release();
}

/// The pixels that other definitions share go once the last of them lets go.
void PvDbRasterImageDef::release()
{
    if (!m_image)
        return;
    m_image.reset();
    PvDbSharedImageFiles::forgetUnused();
}

bool PvDbRasterImageDef::isImageLoaded() const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(this, isDBRO() ? database() : nullptr);
    return m_loaded;
}

/// Views that regenerate in parallel may ask at once: the first reads the file, the others wait for it.
PvSmartPtr<PvGiRasterImage> PvDbRasterImageDef::loadedImage(bool loadIfNeeded) const
{
    checkReadAccess();
    const PvDbMtObjectLock lock(this, isDBRO() ? database() : nullptr);
    if (loadIfNeeded && m_loaded && !m_loadFailed && !m_image)
        const_cast<PvDbRasterImageDef*>(this)->load(); // The pixels are a cache that a read-only open may fill.
    else if (loadIfNeeded && m_loadFailed)
        tellFailure(isDBRO() ? database() : nullptr);
    return m_image;
}

void PvDbRasterImageDef::attachImage(PvSmartPtr<PvGiRasterImage> image, bool modifyDatabase)
{
    if (modifyDatabase)
        checkWriteAccess();
    else
        checkReadAccess();
    attach(std::move(image));
}

void PvDbRasterImageDef::attach(PvSmartPtr<PvGiRasterImage> image)
{
    if (image != m_image) {
        release();
        m_image = std::move(image);
    }
    if (!m_image)
        return;
    m_loaded = true;
    m_imageSize = {double(m_image->widthInPixels()), double(m_image->heightInPixels())};
    const PvGiRasterImage::Resolution resolution = m_image->resolution();
    m_resolutionUnit = static_cast<std::uint8_t>(resolution.unit);
    if (m_resolutionUnit != 0 && resolution.xPixelsPerUnit > 0.0 && resolution.yPixelsPerUnit > 0.0) {
        const double millimetres = mmPerResolutionUnit(m_resolutionUnit);
        m_pixelSize = {millimetres / resolution.xPixelsPerUnit, millimetres / resolution.yPixelsPerUnit};
    } else {
        const double fraction = std::abs(m_imageSize.x) < kNoWidth ? 0.0 : 1.0 / m_imageSize.x;
        m_pixelSize = {fraction, fraction};
    }
}

// Properties

PvResult PvDbRasterImageDef::setPixelSize(const PvGeVector2d& size)
{
    checkWriteAccess();
    m_pixelSize = size;
    return PvResult::Ok;
}

void PvDbRasterImageDef::setResolutionUnit(std::uint8_t unit)
{
    checkWriteAccess();
    m_resolutionUnit = unit;
}

PvResult PvDbRasterImageDef::setFoundPath(const PvString& path)
{
    if (!pvSystemServices().accessFile(path))
        return PvResult::InvalidInput;
    if (isDBRO())
        checkWriteAccess();
    m_foundPath = path;
    return PvResult::Ok;
}

PvResult PvDbRasterImageDef::setSourcePath(const PvString& path)
{
    checkWriteAccess();
    PvResult result = PvResult::FileAccessError;
    if (isDBRO() && database()->appServices()) {
        const PvString found = database()->appServices()->findFile(path, database(), FindFileHint::RasterImage);
        if (found.isEmpty())
            m_foundPath.clear();
        else if (setFoundPath(found) == PvResult::Ok)
            result = PvResult::Ok;
    } else if (pvSystemServices().accessFile(path)) {
        m_foundPath = path;
        result = PvResult::Ok;
    }
    if (path != m_fileName) {
        setFileName(path);
        m_loadFailed = false;
        m_failure.clear();
    }
    return result;
}

void PvDbRasterImageDef::setFileName(const PvString& name)
{
    m_fileName = name;
    if (isDBRO() && !isErased())
        registerFile(true);
}

void PvDbRasterImageDef::registerFile(bool registered)
{
    PvDbDatabase* drawing = isDBRO() ? database() : nullptr;
    if (registered)
        m_registered.update(drawing, m_fileName);
    else
        m_registered.release(drawing);
}

PvDbObjectId PvDbRasterImageDef::findImageDictionary(PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NoDatabase);
    const auto root = database->getNamedObjectsDictionaryId().openObject<PvDbDictionary>();
    return root ? root->getAt(kImageDictionaryKey) : PvDbObjectId();
}

PvDbObjectId PvDbRasterImageDef::getOrCreateImageDictionary(PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NoDatabase);
    const auto root = database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (const PvDbObjectId found = root->getAt(kImageDictionaryKey))
        return found;
    return root->setAt(kImageDictionaryKey, pvCreate<PvDbDictionary>());
}

// Life

void PvDbRasterImageDef::doClose()
{
    if (isDBRO())
        registerFile(!isErased());
    PvDbObject::doClose();
}

PvResult PvDbRasterImageDef::doErase(bool erasing)
{
    registerFile(!erasing);
    return PvResult::Ok;
}

void PvDbRasterImageDef::doHandOverTo(PvDbObject&)
{
    registerFile(false);
}

void PvDbRasterImageDef::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    if (m_classVersion <= kNewestClassVersion)
        return;
    if (info.report(this, pvFormatMessage(PvMessage::ClassVersion, m_classVersion), pvMessageText(PvMessage::Invalid),
                    pvFormatMessage(PvMessage::SetToInteger, 0))) {
        checkWriteAccess();
        m_classVersion = 0;
    }
}

// Filing

/// Only undo keeps where the file was found: anywhere else it is looked for anew.
void PvDbRasterImageDef::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_classVersion = filer.readInt32();
    m_imageSize = filer.readVector2d();
    setFileName(filer.readString());
    m_foundPath = filer.filerType() == PvDbFiler::kUndoFiler ? filer.readString() : m_fileName;
    m_loaded = filer.readBool();
    m_resolutionUnit = filer.readUInt8();
    m_pixelSize = filer.readVector2d();
}

void PvDbRasterImageDef::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
    filer.writeVector2d(m_imageSize);
    filer.writeString(m_fileName);
    if (filer.filerType() == PvDbFiler::kUndoFiler)
        filer.writeString(m_foundPath);
    filer.writeBool(m_loaded);
    filer.writeUInt8(m_resolutionUnit);
    filer.writeVector2d(m_pixelSize);
    // A definition copied to another drawing takes its dictionary along.
    if (filer.filerType() == PvDbFiler::kWblockCloneFiler)
        filer.addReference(ownerId(), PvDbReferenceType::HardPointer);
}

void PvDbRasterImageDef::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(kDefinitionSubclass))
        return;
    for (const int code : filer.groups(kDefinitionSubclass)) {
        switch (code) {
        case 90: m_classVersion = filer.readInt32(); break;
        case 1:
            setFileName(filer.readString());
            m_foundPath = m_fileName;
            break;
        case 10: m_imageSize = filer.readVector2d(); break;
        case 11: m_pixelSize = filer.readVector2d(); break;
        case 280: m_loaded = filer.readUInt8() != 0; break;
        case 281: m_resolutionUnit = filer.readUInt8(); break;
        default: break;
        }
    }
}

void PvDbRasterImageDef::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kDefinitionSubclass);
    filer.writeInt32(90, m_classVersion);
    filer.writeString(1, m_fileName);
    filer.writeVector2d(10, m_imageSize);
    filer.writeVector2d(11, m_pixelSize);
    filer.writeUInt8(280, m_loaded ? 1 : 0);
    filer.writeUInt8(281, m_resolutionUnit);
}

// The reactor

void PvDbRasterImageDefReactor::modified(const PvDbObject&)
{
    if (const PvDbObjectPtr image = ownerId().openObject())
        image->setGraphicsModified();
}

void PvDbRasterImageDefReactor::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_classVersion = filer.readInt32();
}

void PvDbRasterImageDefReactor::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt32(m_classVersion);
}

void PvDbRasterImageDefReactor::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(kReactorSubclass))
        return;
    for (const int code : filer.groups(kReactorSubclass)) {
        switch (code) {
        case 90: m_classVersion = filer.readInt32(); break;
        case 330:
            if (const PvDbObjectId owner = filer.readObjectId(); !ownerId())
                setOwnerId(owner);
            break;
        default: break;
        }
    }
}

void PvDbRasterImageDefReactor::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kReactorSubclass);
    filer.writeInt32(90, m_classVersion);
    filer.writeObjectId(330, ownerId());
}
