#include "kernel/layout/rendering/PvDbAbstractPlotData.h"

#include "kernel/layout/plot/PvDbPlotSettings.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <array>
#include <mutex>

PV_DEFINE_CLASS(PvDbAbstractPlotData);

namespace {

/// The page-setup scale of each viewport scale, by its number. A custom viewport scale reads as one to one.
constexpr std::array<std::int16_t, 35> kPlotScaleOfViewportScale{
    0,  16, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
    32, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 34, 13, 14, 15,
};
constexpr int kCustomViewportScale = static_cast<int>(PvDbViewportScale::Custom);
constexpr int kOneToOneViewportScale = static_cast<int>(PvDbViewportScale::OneTo1);

template <class T>
T& served(PvRxObject& holder)
{
    return *pvStrictCast<T>(&holder);
}

template <class T>
const T& served(const PvRxObject& holder)
{
    return *pvStrictCast<T>(&holder);
}

class PvViewportPlotData final : public PvDbAbstractPlotData
{
public:
    bool useStandardScale(const PvRxObject& holder) const override
    {
        return served<PvDbViewport>(holder).standardScale() != PvDbViewportScale::Custom;
    }
    double customScale(const PvRxObject& holder) const override { return served<PvDbViewport>(holder).customScale(); }
    void setCustomScale(PvRxObject& holder, double scale) const override
    {
        served<PvDbViewport>(holder).setCustomScale(scale);
    }
    PvStdScaleType stdScaleType(const PvRxObject& holder) const override
    {
        return pvDbPlotScaleOfViewportScale(static_cast<int>(served<PvDbViewport>(holder).standardScale()));
    }
    void setStdScaleType(PvRxObject& holder, PvStdScaleType type) const override
    {
        served<PvDbViewport>(holder).setStandardScale(
            static_cast<PvDbViewportScale>(pvDbViewportScaleOfPlotScale(type)));
    }
    PvString plotStyleSheet(const PvRxObject& holder) const override
    {
        return served<PvDbViewport>(holder).plotStyleSheet();
    }
    void setPlotStyleSheet(PvRxObject& holder, const PvString& name) const override
    {
        served<PvDbViewport>(holder).setPlotStyleSheet(name);
    }
    PvShadePlot shadePlot(const PvRxObject& holder) const override
    {
        return static_cast<PvShadePlot>(served<PvDbViewport>(holder).shadePlot());
    }
    PvDbObjectId shadePlotId(const PvRxObject& holder) const override
    {
        return served<PvDbViewport>(holder).shadePlotId();
    }
    void setShadePlot(PvRxObject& holder, PvShadePlot mode) const override
    {
        served<PvDbViewport>(holder).setShadePlot(static_cast<std::int16_t>(mode));
    }
    void setShadePlot(PvRxObject& holder, PvShadePlot mode, PvDbObjectId id) const override
    {
        served<PvDbViewport>(holder).setShadePlot(static_cast<std::int16_t>(mode), id);
    }
    bool plotHidden(const PvRxObject& holder) const override
    {
        return served<PvDbViewport>(holder).isHiddenLinesRemoved();
    }
    void setPlotHidden(PvRxObject& holder, bool on) const override
    {
        served<PvDbViewport>(holder).setHiddenLinesRemoved(on);
    }
    bool shadePlotIsWireframe(const PvRxObject& holder) const override
    {
        return served<PvDbViewport>(holder).plotWireframe();
    }
    bool modelType(const PvRxObject& holder) const override
    {
        served<PvDbViewport>(holder);
        return true;
    }
    void setModelType(PvRxObject& holder, bool) const override { served<PvDbViewport>(holder); }
};

/// A page setup keeps its scale and style table for its own dialogs: it takes neither from a view.
class PvPlotSettingsPlotData final : public PvDbAbstractPlotData
{
public:
    bool useStandardScale(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).useStandardScale();
    }
    double customScale(const PvRxObject& holder) const override
    {
        const PvPrintScale scale = served<PvDbPlotSettings>(holder).getCustomPrintScale();
        return scale.numerator / scale.denominator;
    }
    void setCustomScale(PvRxObject& holder, double) const override { served<PvDbPlotSettings>(holder); }
    PvStdScaleType stdScaleType(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).stdScaleType();
    }
    void setStdScaleType(PvRxObject& holder, PvStdScaleType) const override { served<PvDbPlotSettings>(holder); }
    PvString plotStyleSheet(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).getCurrentStyleSheet();
    }
    void setPlotStyleSheet(PvRxObject& holder, const PvString&) const override { served<PvDbPlotSettings>(holder); }
    PvShadePlot shadePlot(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).shadePlot();
    }
    PvDbObjectId shadePlotId(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).shadePlotId();
    }
    void setShadePlot(PvRxObject& holder, PvShadePlot mode) const override
    {
        const PvResult result = served<PvDbPlotSettings>(holder).setShadePlot(mode);
        if (result != PvResult::Ok)
            throw PvError(result);
    }
    void setShadePlot(PvRxObject& holder, PvShadePlot mode, PvDbObjectId id) const override
    {
        served<PvDbPlotSettings>(holder).setShadePlot(mode, id);
    }
    bool plotHidden(const PvRxObject& holder) const override { return served<PvDbPlotSettings>(holder).plotHidden(); }
    void setPlotHidden(PvRxObject& holder, bool on) const override
    {
        served<PvDbPlotSettings>(holder).setPlotHidden(on);
    }
    bool shadePlotIsWireframe(const PvRxObject& holder) const override
    {
        return served<PvDbPlotSettings>(holder).shadePlotIsWireframe();
    }
    bool modelType(const PvRxObject& holder) const override { return served<PvDbPlotSettings>(holder).modelType(); }
    void setModelType(PvRxObject& holder, bool on) const override { served<PvDbPlotSettings>(holder).setModelType(on); }
};

/// Layouts derive from page setups and find the extension through them.
void attachExtensions()
{
    PvDbViewport::classDescriptor()->addExtension(PvDbAbstractPlotData::classDescriptor(),
                                                  pvCreate<PvViewportPlotData>());
    PvDbPlotSettings::classDescriptor()->addExtension(PvDbAbstractPlotData::classDescriptor(),
                                                      pvCreate<PvPlotSettingsPlotData>());
}

} // namespace

const PvDbAbstractPlotData& PvDbAbstractPlotData::of(const PvRxObject& holder)
{
    static std::once_flag attached;
    std::call_once(attached, attachExtensions);
    const auto* extension = pvQuery<PvDbAbstractPlotData>(&holder);
    if (!extension)
        pvThrowNotThatKindOfClass(holder, classDescriptor());
    return *extension;
}

void PvDbAbstractPlotData::copyPlotData(PvRxObject& holder, const PvRxObject& source) const
{
    const PvDbAbstractPlotData& from = of(source);
    if (from.useStandardScale(source))
        setStdScaleType(holder, from.stdScaleType(source));
    else
        setCustomScale(holder, from.customScale(source));
    setPlotStyleSheet(holder, from.plotStyleSheet(source));
    setShadePlot(holder, from.shadePlot(source), from.shadePlotId(source));
    setPlotHidden(holder, from.plotHidden(source));
}

PvStdScaleType pvDbPlotScaleOfViewportScale(int viewportScale)
{
    const bool isKnown = viewportScale >= 0 && viewportScale < static_cast<int>(kPlotScaleOfViewportScale.size());
    return isKnown ? static_cast<PvStdScaleType>(kPlotScaleOfViewportScale[static_cast<std::size_t>(viewportScale)])
                   : PvStdScaleType::OneToOne;
}

int pvDbViewportScaleOfPlotScale(PvStdScaleType plotScale)
{
    for (int viewportScale = 0; viewportScale < static_cast<int>(kPlotScaleOfViewportScale.size()); ++viewportScale) {
        const bool isMatch =
            kPlotScaleOfViewportScale[static_cast<std::size_t>(viewportScale)] == static_cast<std::int16_t>(plotScale);
        if (viewportScale != kCustomViewportScale && isMatch)
            return viewportScale;
    }
    return kOneToOneViewportScale;
}
