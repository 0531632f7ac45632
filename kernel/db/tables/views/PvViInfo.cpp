#include "kernel/db/tables/views/PvViInfo.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// The built-in visual style that each render mode stands for.
constexpr PvStringView kStyleOfRenderMode[] = {
    u"2dWireframe", u"Wireframe", u"Hidden", u"Flat", u"Gouraud", u"FlatWithEdges", u"GouraudWithEdges",
};
constexpr int kLastRenderMode = static_cast<int>(PvGiRenderMode::GouraudShadedWithWireframe);

/// The ambient colour has the groups of a colour plus this: 63, 421 and 431.
constexpr int kAmbientColorOffset = 1;

bool isRenderMode(int mode)
{
    return mode >= 0 && mode <= kLastRenderMode;
}

bool isUsableDirection(const PvGeVector3d& direction)
{
    constexpr PvGeTolerance kNearlyZero(0.001);
    return !direction.isEqualTo(PvGeVector3d::kZero, kNearlyZero) && PvViInfo::isInRange(direction.x) &&
           PvViInfo::isInRange(direction.y) && PvViInfo::isInRange(direction.z);
}

} // namespace

double PvViInfo::checkedSize(double size)
{
    if (!(size > kMinSize))
        throw PvError(PvResult::InvalidInput);
    return size;
}

void PvViInfo::setRenderMode(int mode)
{
    renderMode = isRenderMode(mode) ? static_cast<PvGiRenderMode>(mode) : PvGiRenderMode::Optimized2d;
}

// Filing

void PvViInfo::readDwgLighting(PvDbDwgFiler& filer)
{
    if (filer.version() <= DwgVersion::R2004)
        return;
    defaultLightingOn = filer.readBool();
    defaultLightingType = filer.readUInt8();
    brightness = filer.readDouble();
    contrast = filer.readDouble();
    ambientLightColor.dwgIn(filer);
    sunId = filer.readHardOwnershipId();
}

void PvViInfo::writeDwgLighting(PvDbDwgFiler& filer) const
{
    if (filer.version() <= DwgVersion::R2004) {
        if (filer.version() > DwgVersion::R12)
            filer.addReference(sunId, PvDbReferenceType::HardOwnership);
        return;
    }
    filer.writeBool(defaultLightingOn);
    filer.writeUInt8(defaultLightingType);
    filer.writeDouble(brightness);
    filer.writeDouble(contrast);
    ambientLightColor.dwgOut(filer);
    filer.writeHardOwnershipId(sunId);
}

bool PvViInfo::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 42: lensLength = filer.readDouble(); return true;
    case 43: frontClipDistance = filer.readDouble(); return true;
    case 44: backClipDistance = filer.readDouble(); return true;
    case 281: setRenderMode(filer.readUInt8()); return true;
    case 332: backgroundId = filer.readObjectId(); return true;
    case 348: visualStyleId = filer.readObjectId(); return true;
    case 361: sunId = filer.readObjectId(); return true;
    default: return ucs.readDxfGroup(filer, code);
    }
}

bool PvViInfo::readViewportDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 12: viewCenter = filer.readPoint2d(); return true;
    case 16: viewDirection = filer.readVector3d(); return true;
    case 17: viewTarget = filer.readPoint3d(); return true;
    case 51: twistAngle = filer.readAngle(); return true;
    case 61: gridMajor = filer.readInt16(); return true;
    case 141: brightness = filer.readDouble(); return true;
    case 142: contrast = filer.readDouble(); return true;
    case 282: defaultLightingType = filer.readUInt8(); return true;
    case 292: defaultLightingOn = filer.readBool(); return true;
    case kDxfTrueColorGroup + kAmbientColorOffset:
    case kDxfColorNameGroup + kAmbientColorOffset:
    case 63:
        filer.pushBackItem();
        ambientLightColor.dxfIn(filer, kAmbientColorOffset);
        return true;
    default: return readDxfGroup(filer, code);
    }
}

void PvViInfo::writeDxfLensAndClipping(PvDbDxfFiler& filer) const
{
    filer.writeDouble(42, lensLength);
    filer.writeDouble(43, frontClipDistance);
    filer.writeDouble(44, backClipDistance);
}

void PvViInfo::writeDxfLighting(PvDbDxfFiler& filer) const
{
    filer.writeBool(292, defaultLightingOn);
    filer.writeUInt8(282, defaultLightingType);
    filer.writeDouble(141, brightness);
    filer.writeDouble(142, contrast);
    ambientLightColor.dxfOut(filer, kAmbientColorOffset);
    filer.writeObjectIdOpt(361, sunId);
}

// Audit and conversion

void PvViInfo::auditSize(double& size, PvMessage what, double repaired, PvDbAuditInfo& info, const PvDbObject& owner)
{
    if (!(size > kMinSize) && info.report(&owner, pvFormatMessage(what, size), pvMessageText(PvMessage::NotPositive),
                                          pvFormatMessage(PvMessage::SetToReal, repaired)))
        size = repaired;
}

void PvViInfo::auditSizesAndDirection(PvDbAuditInfo& info, const PvDbObject& owner)
{
    auditSize(viewHeight, PvMessage::ViewHeight, 1, info, owner);
    auditSize(lensLength, PvMessage::LensLength, kDefaultLensLength, info, owner);

    const PvString invalid = pvMessageText(PvMessage::Invalid);
    if (!isUsableDirection(viewDirection) &&
        info.report(&owner, pvMessageText(PvMessage::ViewDirection), invalid, pvMessageText(PvMessage::SetToZAxis)))
        viewDirection = PvGeVector3d::kZAxis;
}

void PvViInfo::auditRenderModeAndTwist(PvDbAuditInfo& info, const PvDbObject& owner)
{
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    if (!isRenderMode(static_cast<int>(renderMode)) &&
        info.report(&owner, pvFormatMessage(PvMessage::RenderMode, renderMode),
                    pvFormatMessage(PvMessage::NotInIntegerRange, 0, kLastRenderMode),
                    pvFormatMessage(PvMessage::SetToInteger, 0)))
        renderMode = PvGiRenderMode::Optimized2d;

    if (!isInRange(twistAngle) && info.report(&owner, pvFormatMessage(PvMessage::TwistAngle, twistAngle), invalid,
                                              pvFormatMessage(PvMessage::SetToReal, 0.0)))
        twistAngle = 0;
}

void PvViInfo::chooseVisualStyle(PvDbObject& owner, DwgVersion fileVersion)
{
    if (visualStyleId || !owner.database())
        return;
    owner.checkWriteAccess();
    // Files that know visual styles no longer mean anything by the mode.
    if (fileVersion > DwgVersion::R2004)
        renderMode = PvGiRenderMode::Optimized2d;

    const int mode = static_cast<int>(renderMode);
    if (const auto styles = owner.database()->getVisualStyleDictionaryId().openObject<PvDbDictionary>())
        visualStyleId = styles->getAt(kStyleOfRenderMode[isRenderMode(mode) ? mode : 0]);
}

void PvViInfo::composeSun(const PvDbConversion& from) const
{
    if (const PvDbObjectPtr sun = sunId.openObject(PvDbOpenMode::Write))
        sun->composeForLoad(from);
}

void PvViInfo::decomposeSun(const PvDbConversion& to) const
{
    if (const PvDbObjectPtr sun = sunId.openObject(PvDbOpenMode::Write))
        sun->decomposeForSave(to);
}
