#include "kernel/db/objects/scales/PvDbScale.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvDbScale, .name = u"AcDbScale", .dxfName = u"SCALE", .appName = kCoreAppName,
                .version = DwgVersion::R2007, .customFlags = PvRxClassFlag::kStandard);

namespace {

/// What DWG files write in place of the temporary flag, and the value that marks a temporary scale.
constexpr std::int16_t kPermanent = 0;
constexpr std::int16_t kTemporary = 1;
constexpr double kNoDrawingUnits = 1e-10;
constexpr PvStringView kScaleListKey = u"ACAD_SCALELIST";
/// Units that differ by no more than this are equal.
constexpr double kUnitsTolerance = 1e-10;
/// What names the scales that an external reference brings.
constexpr PvStringView kXrefSuffix = u"_XREF";
/// The first number that a taken name gets, as in "1:2(2)".
constexpr int kFirstNameNumber = 2;
/// Clone contexts with any of these bits keep a taken name out of the reference's form.
constexpr int kContextsWithoutXrefNaming = 0x2 | 0x4 | 0x8;

struct DefaultScale {
    PvStringView key;
    PvStringView name;
    double paperUnits;
    double drawingUnits;
};

// The ratio scales, then those of inches to the foot. The first is the list's unit scale.
constexpr DefaultScale kDefaultScales[] = {
    {u"A0", u"1:1", 1, 1},
    {u"A1", u"1:2", 1, 2},
    {u"A2", u"1:4", 1, 4},
    {u"A3", u"1:5", 1, 5},
    {u"A4", u"1:8", 1, 8},
    {u"A5", u"1:10", 1, 10},
    {u"A6", u"1:16", 1, 16},
    {u"A7", u"1:20", 1, 20},
    {u"A8", u"1:30", 1, 30},
    {u"A9", u"1:40", 1, 40},
    {u"B0", u"1:50", 1, 50},
    {u"B1", u"1:100", 1, 100},
    {u"B2", u"2:1", 2, 1},
    {u"B3", u"4:1", 4, 1},
    {u"B4", u"8:1", 8, 1},
    {u"B5", u"10:1", 10, 1},
    {u"B6", u"100:1", 100, 1},
    {u"B7", u"1/128\" = 1'-0\"", 0.0078125, 12},
    {u"B8", u"1/64\" = 1'-0\"", 0.015625, 12},
    {u"B9", u"1/32\" = 1'-0\"", 0.03125, 12},
    {u"C0", u"1/16\" = 1'-0\"", 0.0625, 12},
    {u"C1", u"3/32\" = 1'-0\"", 0.09375, 12},
    {u"C2", u"1/8\" = 1'-0\"", 0.125, 12},
    {u"C3", u"3/16\" = 1'-0\"", 0.1875, 12},
    {u"C4", u"1/4\" = 1'-0\"", 0.25, 12},
    {u"C5", u"3/8\" = 1'-0\"", 0.375, 12},
    {u"C6", u"1/2\" = 1'-0\"", 0.5, 12},
    {u"C7", u"3/4\" = 1'-0\"", 0.75, 12},
    {u"C8", u"1\" = 1'-0\"", 1, 12},
    {u"C9", u"1-1/2\" = 1'-0\"", 1.5, 12},
    {u"D0", u"3\" = 1'-0\"", 3, 12},
    {u"D1", u"6\" = 1'-0\"", 6, 12},
    {u"D2", u"1'-0\" = 1'-0\"", 12, 12},
};

bool haveEqualUnits(const PvDbScale& one, const PvDbScale& other)
{
    return std::abs(one.paperUnits() - other.paperUnits()) <= kUnitsTolerance &&
           std::abs(one.drawingUnits() - other.drawingUnits()) <= kUnitsTolerance;
}

/// A clone whose name is free takes the reference's form. So does one whose name is taken by a scale of other units,
/// while an external reference is brought in other than by these contexts, unless it has that form already.
bool takesXrefName(const PvDbUniqueScaleName& found, const PvDbIdMapping& mapping, PvStringView name)
{
    if (!found.isTaken)
        return true;
    const bool contextAllows = (static_cast<int>(mapping.cloneContext()) & kContextsWithoutXrefNaming) == 0;
    return !found.equalScale && !mapping.auxiliaryId().isNull() && contextAllows && !name.ends_with(kXrefSuffix);
}

} // namespace

void PvDbScale::setScaleName(const PvString& name)
{
    checkWriteAccess();
    m_name = name;
}

void PvDbScale::setPaperUnits(double units)
{
    checkWriteAccess();
    m_paperUnits = units;
}

void PvDbScale::setDrawingUnits(double units)
{
    checkWriteAccess();
    m_drawingUnits = units;
}

double PvDbScale::scaleFactor() const
{
    return std::abs(drawingUnits()) <= kNoDrawingUnits ? 0 : paperUnits() / drawingUnits();
}

void PvDbScale::setIsUnitScale(bool on)
{
    checkWriteAccess();
    m_isUnitScale = on;
}

void PvDbScale::setIsTemporary(bool on)
{
    checkWriteAccess();
    m_isTemporary = on;
}

void PvDbScale::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_isTemporary = filer.readInt16() == kTemporary;
    m_name = filer.readString();
    m_paperUnits = filer.readDouble();
    m_drawingUnits = filer.readDouble();
    m_isUnitScale = filer.readBool();
}

void PvDbScale::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt16(kPermanent);
    filer.writeString(m_name);
    filer.writeDouble(m_paperUnits);
    filer.writeDouble(m_drawingUnits);
    filer.writeBool(m_isUnitScale);
}

void PvDbScale::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 300: m_name = filer.readString(); break;
        case 140: m_paperUnits = filer.readDouble(); break;
        case 141: m_drawingUnits = filer.readDouble(); break;
        case 290: m_isUnitScale = filer.readBool(); break;
        default: break; // Group 70 marks nothing that a file keeps.
        }
    }
}

void PvDbScale::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt16(70, kPermanent);
    filer.writeString(300, m_name);
    filer.writeDouble(140, m_paperUnits);
    filer.writeDouble(141, m_drawingUnits);
    filer.writeBool(290, m_isUnitScale);
}

// Cloning

void PvDbScale::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    auto* scaleList = pvCast<PvDbDictionary>(&owner);
    if (!scaleList)
        throw PvError(PvResult::InvalidOwnerObject);
    // A list that is itself a clone comes over whole, its entries under their own keys and names.
    if (scaleList->isCloned() || scaleList->has(objectId()))
        return PvDbObject::appendToOwner(pair, owner, mapping);
    removePersistentReactor(ownerId());

    PvDbUniqueScaleName found = pvDbFindUniqueScaleName(scaleName(), *scaleList, *this);
    if (takesXrefName(found, mapping, scaleName()))
        found = pvDbFindUniqueScaleName(scaleName() + PvString(kXrefSuffix), *scaleList, *this);

    if (found.isTaken && found.equalScale) {
        // The equal scale stands for the clone; under Replace the clone takes its place, name and id.
        pair.value = found.equalScale;
        if (mapping.duplicateRecordPolicy() != PvDbMergeStyle::Replace) {
            setOwnerId(mapping.destinationDatabase()->objectId());
            return;
        }
        const PvString equalName = found.equalScale.safeOpenObject<PvDbScale>()->scaleName();
        if (scaleName() != equalName)
            setScaleName(equalName);
        const PvDbObjectId displaced = objectId();
        swapIdWith(found.equalScale);
        displaced.safeOpenObject(PvDbOpenMode::Write, true)->removePersistentReactor(scaleList->objectId());
        addPersistentReactor(scaleList->objectId());
        return;
    }
    if (found.name != scaleName())
        setScaleName(found.name);
    scaleList->setAt(u"*A", this);
    PvDbDatabase& destination = *mapping.destinationDatabase();
    if (scaleList->objectId() == destination.getScaleListDictionaryId())
        pvDbAddDefaultScale(destination, *this, false);
}

PvDbUniqueScaleName pvDbFindUniqueScaleName(const PvString& name, const PvDbDictionary& scaleList,
                                            const PvDbScale& placed)
{
    PvArray<PvDbScalePtr> scales;
    for (const PvDbDictionary::Entry& entry : scaleList.entries())
        scales.push_back(entry.id.safeOpenObject<PvDbScale>());

    PvDbUniqueScaleName found{.name = name};
    int counter = kFirstNameNumber;
    for (;;) {
        const auto equal =
            std::ranges::find_if(scales, [&](const PvDbScalePtr& scale) { return scale->scaleName() == found.name; });
        if (equal == scales.end())
            return found;
        found.isTaken = true;
        found.name = pvFormat(u"%ls(%d)", name, counter++);
        if (!found.equalScale && haveEqualUnits(**equal, placed))
            found.equalScale = (*equal)->objectId();
    }
}

// Saving to older versions

void PvDbScale::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (pvDbIsLostInOlderSave(*this, to))
        erase();
}

PvDbObject::Replacement PvDbScale::replacementForSave(const PvDbConversion& to)
{
    return pvDbProxyForOlderSave(*this, to);
}

PvDbObjectId pvDbCreateDefaultScaleList(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    PvSmartPtr<PvDbDictionary> scales = root->getAt<PvDbDictionary>(kScaleListKey, PvDbOpenMode::Write);
    if (!scales) {
        scales = pvCreate<PvDbDictionary>();
        root->setAt(kScaleListKey, scales);
    }
    database.storeId(PvDbWellKnown::ScaleListDictionary, scales->objectId());
    if (scales->numEntries() > 0)
        return scales->objectId();

    bool isFirst = true;
    for (const DefaultScale& row : kDefaultScales) {
        const auto scale = pvCreate<PvDbScale>();
        scale->setScaleName(PvString(row.name));
        scale->setPaperUnits(row.paperUnits);
        scale->setDrawingUnits(row.drawingUnits);
        scale->setIsUnitScale(isFirst);
        scales->setAt(row.key, scale);
        pvDbAddDefaultScale(database, *scale, std::exchange(isFirst, false));
    }
    return scales->objectId();
}
