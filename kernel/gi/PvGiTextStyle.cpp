#include "kernel/gi/PvGiTextStyle.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/fonts/PvFontServices.h"
#include "kernel/gi/fonts/PvStrokeFont.h"

#include <algorithm>

namespace {

/// 275 degrees: PvGiTextStyle::kMaxObliquingAngle to the other side.
constexpr double kMinBackwardAngle = 4.799655442984406;
constexpr double kMinTracking = 0.75;
constexpr double kMaxTracking = 4.0;

} // namespace

void PvGiTextStyle::setFileName(PvString name)
{
    m_descriptor = {.fileName = std::move(name)};
    unloadFonts(true);
}

void PvGiTextStyle::setBigFontFileName(PvString name)
{
    m_bigFontFileName = std::move(name);
    unloadFonts(true);
}

void PvGiTextStyle::setFont(PvString typeface, bool bold, bool italic, std::uint8_t charset,
                            std::uint8_t pitchAndFamily)
{
    m_descriptor.typeface = std::move(typeface);
    m_descriptor.fileName.clear();
    m_descriptor.setBold(bold);
    m_descriptor.setItalic(italic);
    m_descriptor.setCharset(charset);
    m_descriptor.setPitchAndFamily(pitchAndFamily);
    m_bigFontFileName.clear();
    unloadFonts(false);
}

void PvGiTextStyle::set(Settings settings)
{
    setFileName(std::move(settings.fileName));
    setBigFontFileName(std::move(settings.bigFontFileName));
    setTextSize(settings.textSize);
    setXScale(settings.xScale);
    setObliquingAngle(settings.obliquingAngle);
    setTrackingPercent(settings.trackingPercent);
    setBackward(settings.backward);
    setUpsideDown(settings.upsideDown);
    setVertical(settings.vertical);
    setOverlined(settings.overlined);
    setUnderlined(settings.underlined);
}

void PvGiTextStyle::setDescriptor(PvTtfDescriptor descriptor)
{
    m_descriptor = std::move(descriptor);
    unloadFonts(m_descriptor.typeface.isEmpty());
}

void PvGiTextStyle::unloadFonts(bool expectShxFont)
{
    setFontsLoaded(false);
    setShxFont(expectShxFont);
}

void PvGiTextStyle::loadFonts(PvRxObject* database)
{
    if (areFontsLoaded())
        return;
    const PvSmartPtr<PvFontServices> services = PvFontServices::registered();
    if (services)
        services->loadStyleFonts(*this, database);
    if (!m_font)
        m_font = defaultFontOwner();
    setShxFont(m_font->isShxFont());
    setFontsLoaded(true);
}

/// Looked up when needed and not at construction, which would cost every temporary style a search of the services.
/// Without services, text is drawn in the built-in stroke font.
PvSmartPtr<PvFont> PvGiTextStyle::defaultFontOwner()
{
    const PvSmartPtr<PvFontServices> services = PvFontServices::registered();
    return services ? services->defaultFont() : PvSmartPtr<PvFont>(PvStrokeFont::simplex());
}

PvFont* PvGiTextStyle::defaultFont()
{
    return defaultFontOwner().get();
}

const PvString& PvGiTextStyle::fontFilePath(PvRxObject* database)
{
    if (!areFontsLoaded()) {
        if (const PvSmartPtr<PvFontServices> services = PvFontServices::registered())
            m_fontFilePath = services->getFontFilePath(*this, database);
    }
    return m_fontFilePath;
}

void PvGiTextStyle::setLoadedFont(PvSmartPtr<PvFont> font, PvString path)
{
    m_font = std::move(font);
    m_fontFilePath = std::move(path);
}

void PvGiTextStyle::setLoadedBigFont(PvSmartPtr<PvFont> font, PvString path)
{
    m_bigFont = std::move(font);
    m_bigFontFilePath = std::move(path);
}

void PvGiTextStyle::setObliquingAngle(double angle)
{
    const double inTurn = pvNormalizeAngle(angle);
    m_obliquingAngle = inTurn <= kMaxObliquingAngle || inTurn >= kMinBackwardAngle ? inTurn : 0.0;
}

void PvGiTextStyle::setTrackingPercent(double factor)
{
    m_trackingPercent = std::isnan(factor) ? 1.0 : std::clamp(factor, kMinTracking, kMaxTracking);
}
