#include "kernel/db/tables/views/PvViewRoundTrip.h"

namespace {

using namespace PvViewKey;

constexpr PvStringView kGridDisplay = u"GRIDDISPLAY";
constexpr PvStringView kGridMajor = u"GRIDMAJOR";
constexpr PvStringView kLighting = u"DEFAULTLIGHTING";
constexpr PvStringView kLightingType = u"DEFAULTLIGHTINGTYPE";
constexpr PvStringView kBrightness = u"BRIGHTNESS";
constexpr PvStringView kContrast = u"CONTRAST";

// The group code of each entry's value. A value of another code is left where it is.
constexpr int kBackgroundCode = 330;
constexpr int kVisualStyleCode = 340;
constexpr int kGridDisplayCode = 70;
constexpr int kGridMajorCode = 70;
constexpr int kLightingCode = 280;
constexpr int kLightingTypeCode = 70;
constexpr int kBrightnessCode = 141;
constexpr int kContrastCode = 142;
constexpr int kSunCode = 360;

} // namespace

void pvReadUcsPlacement(PvResBufCursor& items, PvUCSInfo& ucs)
{
    ucs.axes.origin = items.take(10).getPoint3d();
    ucs.axes.xAxis = items.take(10).getVector3d();
    ucs.axes.yAxis = items.take(10).getVector3d();
    ucs.elevation = items.take(146).getDouble();
}

void pvWriteUcsPlacement(PvResBufChain& chain, const PvUCSInfo& ucs)
{
    chain.append(10, ucs.axes.origin).append(10, ucs.axes.xAxis).append(10, ucs.axes.yAxis).append(146, ucs.elevation);
}

void pvReadViewportUcsEntry(PvDbRoundTripReader& reader, PvViInfo& view, bool& ucsPerViewport, bool& ucsIconFlag)
{
    reader.read(kUcs, [&](PvResBufCursor& items) {
        ucsIconFlag = items.take(74).getInteger() != 0;
        ucsPerViewport = items.take(71).getInteger() != 0;
        pvReadUcsPlacement(items, view.ucs);
        if (const PvResBuf* named = items.takeIf(340))
            view.ucs.namedUcsId = reader.idOf(*named);
        if (const PvResBuf* base = items.takeIf(341))
            view.ucs.baseUcsId = reader.idOf(*base);
        view.ucs.orthoUcsType = static_cast<PvDbOrthographicView>(items.take(79).getInt16());

        if (!items.nextIs(102) || items.peek()->getString() != kView)
            pvThrowError(PvResult::InvalidResBuf);
        items.take();
        view.setRenderMode(items.take(281).getInt8());
    });
}

void pvWriteViewportUcsEntry(PvResBufChain& chain, const PvUCSInfo& ucs, bool ucsPerViewport, bool ucsIconFlag)
{
    chain.append(102, kUcs).append(74, ucsIconFlag).append(71, ucsPerViewport);
    pvWriteUcsPlacement(chain, ucs);
    if (!ucs.namedUcsId.isErased())
        chain.append(340, ucs.namedUcsId);
    if (!ucs.baseUcsId.isErased())
        chain.append(341, ucs.baseUcsId);
    chain.append(79, static_cast<int>(ucs.orthoUcsType));
}

void pvWriteRenderModeEntry(PvResBufChain& chain, const PvViInfo& view)
{
    chain.append(102, kView).append(281, static_cast<int>(view.renderMode));
}

std::optional<std::uint16_t> pvReadViewportDisplayEntries(PvDbRoundTripReader& reader, const PvString& prefix,
                                                          PvViInfo& view, const PvDbObject& owner)
{
    reader.readValue(prefix + kBackground, kBackgroundCode, view.backgroundId);
    reader.readValue(prefix + kVisualStyle, kVisualStyleCode, view.visualStyleId);
    reader.readValue(prefix + kGridMajor, kGridMajorCode, view.gridMajor);
    reader.readValue(prefix + kLighting, kLightingCode, view.defaultLightingOn);
    reader.readValue(prefix + kLightingType, kLightingTypeCode, view.defaultLightingType);
    reader.readValue(prefix + kBrightness, kBrightnessCode, view.brightness);
    reader.readValue(prefix + kContrast, kContrastCode, view.contrast);
    if (reader.readValue(prefix + kSun, kSunCode, view.sunId))
        pvSetOwnerOfSun(view, owner);

    std::uint16_t gridDisplay = 0;
    return reader.readValue(prefix + kGridDisplay, kGridDisplayCode, gridDisplay) ? std::optional(gridDisplay)
                                                                                  : std::nullopt;
}

void pvWriteViewportDisplayEntries(PvResBufChain& chain, const PvString& prefix, const PvViInfo& view,
                                   std::uint16_t gridDisplay)
{
    const auto write = [&](PvStringView key, int code, const auto& value) {
        chain.append(102, (prefix + key).view()).append(code, value);
    };
    if (!view.backgroundId.isErased())
        write(kBackground, kBackgroundCode, view.backgroundId);
    if (!view.visualStyleId.isErased())
        write(kVisualStyle, kVisualStyleCode, view.visualStyleId);
    write(kGridDisplay, kGridDisplayCode, gridDisplay);
    write(kGridMajor, kGridMajorCode, view.gridMajor);
    write(kLighting, kLightingCode, view.defaultLightingOn);
    write(kLightingType, kLightingTypeCode, view.defaultLightingType);
    write(kBrightness, kBrightnessCode, view.brightness);
    write(kContrast, kContrastCode, view.contrast);
    if (!view.sunId.isErased())
        write(kSun, kSunCode, view.sunId);
}

void pvSetOwnerOfSun(const PvViInfo& view, const PvDbObject& owner)
{
    if (const PvDbObjectPtr sun = view.sunId.openObject(PvDbOpenMode::Write))
        sun->setOwnerId(owner.objectId());
}
