#include "kernel/db/io/dwg/PvDwgAppInfo.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <limits>

namespace {

constexpr std::uint32_t kRecordVersion = 2;
constexpr std::uint32_t kEntryVersion = 3;
constexpr PvStringView kListName = u"AppInfoDataList";
constexpr PvStringView kComment =
    u"This drawing was last saved by an application built on the Plotvane drawing kernel.";
constexpr PvStringView kProductName = u"Plotvane";
constexpr PvStringView kMakerName = u"Plotvane";
/// The locale of the product information: United States English.
constexpr int kRegistryLocale = 1033;
constexpr PvStringView kProductXml = u"<ProductInformation name =\"%ls\" build_version=\"%d.%d\" "
                                     u"registry_version=\"%d.%d\" install_id_string=\"%ls\" registry_localeID=\"%d\"/>";

/// The four bytes of a version, least significant first.
std::array<int, 4> versionBytes(std::uint32_t version)
{
    return {int(version & 0xFF), int(version >> 8 & 0xFF), int(version >> 16 & 0xFF), int(version >> 24)};
}

void writeText(PvStreamBuf& stream, const PvString& text)
{
    const std::u16string_view units = text.view();
    if (units.size() >= std::numeric_limits<std::uint16_t>::max())
        throw PvError(PvResult::StringTooLong);
    stream.write(static_cast<std::uint16_t>(units.size() + 1));
    for (const char16_t unit : units)
        stream.write(static_cast<std::uint16_t>(unit));
    stream.write(std::uint16_t{0});
}

} // namespace

PvDwgAppInfo pvDwgDefaultAppInfo(std::uint32_t version)
{
    const auto [b0, b1, b2, b3] = versionBytes(version);
    return {
        .recordVersion = kRecordVersion,
        .listName = PvString(kListName),
        .entryVersion = kEntryVersion,
        .versionText = pvFormat(u"%d.%d.%d.%d", b0, b1, b2, b3),
        .comment = PvString(kComment),
        .productXml = pvFormat(kProductXml, kProductName, b2, b3, b0, b1, kMakerName, kRegistryLocale),
    };
}

void pvDwgWriteAppInfo(PvStreamBuf& stream, const PvDwgAppInfo& info)
{
    stream.write(info.recordVersion);
    writeText(stream, info.listName);
    stream.write(info.entryVersion);
    for (const auto& [field, text] :
         {std::pair(&info.versionField, &info.versionText), std::pair(&info.commentField, &info.comment),
          std::pair(&info.productField, &info.productXml)}) {
        stream.putBytes(*field);
        writeText(stream, *text);
    }
}
