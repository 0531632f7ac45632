#include "kernel/db/objects/viewstyles/PvDbModelDocViewStyle.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbStyleName.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbModelDocViewStyle, .name = u"AcDbModelDocViewStyle", .isAbstract = true);

namespace {

constexpr std::int16_t kClassVersion = 0;

/// The DWG class version that the shared part and each style's own fields begin with, and the one this system knows.
void readClassVersion(PvDbDwgFiler& filer)
{
    if (filer.readInt16() != kClassVersion)
        throw PvError(PvResult::ObjectImproperlyRead);
}
constexpr PvStringView kImperialName = u"Imperial24";
constexpr PvStringView kMetricName = u"Metric50";

} // namespace

// Strict DXF groups

void PvDbStrictDxfReader::expect(int code)
{
    if (m_filer.atEndOfSubclass() || m_filer.nextItem() != code)
        throw PvError(PvResult::MakeMeProxy);
}

void PvDbStrictDxfReader::expectInt(int code, int value)
{
    expect(code);
    if (m_filer.readInt32() != value)
        throw PvError(PvResult::MakeMeProxy);
}

std::int32_t PvDbStrictDxfReader::int32(int code)
{
    expect(code);
    return m_filer.readInt32();
}

std::int8_t PvDbStrictDxfReader::int8(int code)
{
    expect(code);
    return m_filer.readInt8();
}

bool PvDbStrictDxfReader::boolean(int code)
{
    expect(code);
    return m_filer.readBool();
}

double PvDbStrictDxfReader::real(int code)
{
    expect(code);
    return m_filer.readDouble();
}

PvString PvDbStrictDxfReader::string(int code)
{
    expect(code);
    return m_filer.readString();
}

PvDbObjectId PvDbStrictDxfReader::id(int code)
{
    expect(code);
    return m_filer.readObjectId();
}

PvCmColor PvDbStrictDxfReader::color()
{
    PvCmColor color;
    if (m_filer.peekItem() == 62)
        color.dxfIn(m_filer);
    return color;
}

void pvDbWriteViewStyleColor(PvDbDxfFiler& filer, const PvCmColor& color)
{
    if (filer.version() > DwgVersion::R2000)
        color.dxfOut(filer);
}

// The label

void PvViewStyleLine::readDwg(PvDbDwgFiler& filer)
{
    linetypeId = filer.readHardPointerId();
    lineweight = filer.readInt32();
    color.dwgIn(filer);
}

void PvViewStyleLine::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeHardPointerId(linetypeId);
    filer.writeInt32(lineweight);
    color.dwgOut(filer);
}

void PvViewStyleLine::readDxf(PvDbStrictDxfReader& groups)
{
    linetypeId = groups.id();
    lineweight = groups.int32();
    color = groups.color();
}

void PvViewStyleLine::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeObjectId(340, linetypeId);
    filer.writeInt32(90, lineweight);
    pvDbWriteViewStyleColor(filer, color);
}

void PvViewStyleIdentifier::readDwg(PvDbDwgFiler& filer)
{
    textStyleId = filer.readHardPointerId();
    color.dwgIn(filer);
    height = filer.readDouble();
}

void PvViewStyleIdentifier::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeHardPointerId(textStyleId);
    color.dwgOut(filer);
    filer.writeDouble(height);
}

void PvViewStyleIdentifier::readDxf(PvDbStrictDxfReader& groups)
{
    textStyleId = groups.id();
    color = groups.color();
    height = groups.real();
}

void PvViewStyleIdentifier::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeObjectId(340, textStyleId);
    pvDbWriteViewStyleColor(filer, color);
    filer.writeDouble(40, height);
}

void PvViewStyleLabel::readDwg(PvDbDwgFiler& filer)
{
    PvViewStyleIdentifier::readDwg(filer);
    modeA = filer.readInt32();
    distance = filer.readDouble();
    modeB = filer.readInt32();
    pattern = filer.readString();
}

void PvViewStyleLabel::writeDwg(PvDbDwgFiler& filer) const
{
    PvViewStyleIdentifier::writeDwg(filer);
    filer.writeInt32(modeA);
    filer.writeDouble(distance);
    filer.writeInt32(modeB);
    filer.writeString(pattern);
}

void PvViewStyleLabel::readDxf(PvDbStrictDxfReader& groups)
{
    groups.expectInt(71, 3);
    PvViewStyleIdentifier::readDxf(groups);
    modeA = groups.int32();
    distance = groups.real();
    modeB = groups.int32();
    pattern = groups.string();
}

void PvViewStyleLabel::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeInt16(71, 3);
    PvViewStyleIdentifier::writeDxf(filer);
    filer.writeInt32(90, modeA);
    filer.writeDouble(40, distance);
    filer.writeInt32(90, modeB);
    filer.writeString(300, pattern);
}

// Name and description

PvString PvDbModelDocViewStyle::name() const
{
    return pvDbStyleName(*this);
}

void PvDbModelDocViewStyle::setName(PvStringView name)
{
    if (name.empty() || name.size() > kMaxName || pvDbFindInvalidSymbolChar(name, false) >= 0)
        throw PvError(PvResult::InvalidInput);
    checkReadAccess();
    pvDbRenameStyle(*this, name);
}

void PvDbModelDocViewStyle::setDescription(PvStringView text)
{
    checkWriteAccess();
    if (text.size() > kMaxDescription)
        throw PvError(PvResult::InvalidInput);
    m_description = PvString(text);
}

void PvDbModelDocViewStyle::setDatabaseDefaults(PvDbDatabase* database)
{
    if (!database)
        database = this->database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    checkWriteAccess();
    setName(database->header().getMEASUREMENT() == 1 ? kMetricName : kImperialName);
    m_modifiedFlag = false;
    setStyleDefaults(*database);
}

PvDbObjectId PvDbModelDocViewStyle::addToDatabase(PvDbDatabase& database, PvStringView name)
{
    return pvDbAddStyle(*this, dictionaryId(database), name);
}

// Filing

void PvDbModelDocViewStyle::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    readClassVersion(filer);
    m_description = filer.readString();
    m_modifiedFlag = filer.readBool();
    readClassVersion(filer);
    readDwgStyle(filer);
    if (!filer.isFileFiler())
        filer.readInt16();
}

void PvDbModelDocViewStyle::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeInt16(kClassVersion);
    filer.writeString(m_description);
    filer.writeBool(m_modifiedFlag);
    filer.writeInt16(kClassVersion);
    writeDwgStyle(filer);
    if (!filer.isFileFiler())
        filer.writeInt16(0);
}

/// A style whose groups are not in the order that this system knows stays a proxy of them (MakeMeProxy), which the
/// loader reports.
void PvDbModelDocViewStyle::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    PvDbStrictDxfReader groups(filer);
    if (!filer.atSubclassData(s_class.name()))
        throw PvError(PvResult::MakeMeProxy);
    groups.expectInt(70, kClassVersion);
    m_description = groups.string(3);
    m_modifiedFlag = groups.boolean(290);
    readDxfStyle(filer);
}

void PvDbModelDocViewStyle::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    filer.writeInt16(70, kClassVersion);
    filer.writeString(3, m_description);
    filer.writeBool(290, m_modifiedFlag);
    writeDxfStyle(filer);
}

PvDbStrictDxfReader PvDbModelDocViewStyle::enterStyleSubclass(PvDbDxfFiler& filer, PvStringView subclass)
{
    if (!filer.atSubclassData(subclass))
        throw PvError(PvResult::MakeMeProxy);
    PvDbStrictDxfReader groups(filer);
    groups.expectInt(70, kClassVersion);
    groups.expectInt(71, 0);
    return groups;
}

void PvDbModelDocViewStyle::writeStyleSubclass(PvDbDxfFiler& filer, PvStringView subclass)
{
    filer.writeSubclassName(subclass);
    filer.writeInt16(70, kClassVersion);
    filer.writeInt16(71, 0);
}

void PvDbModelDocViewStyle::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (to.version > DwgVersion::R14 || to.format == PvDbFileType::Dwg)
        return;
    const bool keepsProxy = to.version > DwgVersion::R12 && database()->savesRoundTrip();
    if (!keepsProxy)
        erase();
}

PvDbObject::Replacement PvDbModelDocViewStyle::replacementForSave(const PvDbConversion& to)
{
    if (to.version > DwgVersion::R14 || to.format == PvDbFileType::Dwg)
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}
