#include "kernel/db/objects/colors/PvDbColor.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvCmEntityColor.h"

PV_DEFINE_CLASS(PvDbColor, .name = u"AcDbColor", .dxfName = u"DBCOLOR", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kApplication = u"ACAD";
/// The text that starts the colour's items in the extended data of older files.
constexpr PvStringView kOldFileMarker = u"DBColXD";

} // namespace

void PvDbColor::setColor(const PvCmColor& color)
{
    checkWriteAccess();
    m_color = color;
}

void PvDbColor::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_color.dwgIn(filer);
}

void PvDbColor::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    m_color.dwgOut(filer);
}

void PvDbColor::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    m_color = PvCmColor(PvCmColor::Method::ByLayer);
    for (const int code : filer.groups(s_class.name())) {
        if (code == 62 || code == 420 || code == 430) {
            filer.pushBackItem();
            m_color.dxfIn(filer);
        }
    }
}

void PvDbColor::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(s_class.name());
    if (filer.version() > DwgVersion::R2000)
        m_color.dxfOut(filer);
}

void PvDbColor::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    const PvResBufPtr data = xData(kApplication);
    PvResBuf* beforeMarker = nullptr;
    for (PvResBuf* item = data.get(); item && item->next(); item = item->next().get()) {
        const PvResBuf& next = *item->next();
        if (next.restype() == 1000 && next.getString() == kOldFileMarker) {
            beforeMarker = item;
            break;
        }
    }
    if (!beforeMarker)
        return;
    // After the marker: the index that older programs show, the colour itself, and its names.
    const PvResBuf* index = beforeMarker->next()->next().get();
    const PvResBuf* value = index ? index->next().get() : nullptr;
    const PvResBuf* names = value ? value->next().get() : nullptr;
    if (!names)
        return;
    checkWriteAccess();
    m_color.setColor(static_cast<std::uint32_t>(value->getInteger()));
    m_color.setNamesFromDictionaryKey(names->getString());
    beforeMarker->setNext(names->next());
    setXData(data);
}

void PvDbColor::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (to.version > DwgVersion::R2000 || to.format != PvDbFileType::Dwg)
        return;
    PvResBufPtr data = xData(kApplication);
    if (!data)
        data = PvResBuf::create(1001, PvString(kApplication));
    // The index is for programs that know no true colours; the value and the names give the colour back.
    const PvResBufPtr items = PvResBufChain()
                                  .append(1000, PvString(kOldFileMarker))
                                  .append(1070, std::int16_t{PvCmEntityColor::rgbToAci(m_color.color() & 0xFFFFFF)})
                                  .append(1071, static_cast<std::int32_t>(m_color.color()))
                                  .append(1000, m_color.getDictionaryKey())
                                  .head();
    PvResBuf* last = items.get();
    while (last->next())
        last = last->next().get();
    last->setNext(data->next());
    data->setNext(items);
    setXData(data);
}
