#include "app/convert/LayoutExport.h"

#include "app/convert/ImageFile.h"
#include "app/convert/LayoutRender.h"
#include "app/convert/OutputNames.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbXrefResolver.h"
#include "kernel/db/host/PvDbFontServices.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvDbPlotSettings.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/rendering/PvDbPlottedInk.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <tuple>
#include <vector>

namespace {

constexpr PvStringView kLayerZero = u"0";

/// By tab order; the model layout has 0.
/// Every layout: the model layout first, then the sheets in tab order. Sheets that a sloppy file gives one tab keep the
/// order of the layout dictionary, so that none is lost.
PvDbObjectIdArray layoutsByTab(PvDbDatabase& drawing)
{
    struct Tabbed {
        bool isSheet;
        int tab;
        PvDbObjectId id;
    };
    std::vector<Tabbed> tabbed;
    if (const auto dictionary = drawing.getLayoutDictionaryId().openObject<PvDbDictionary>()) {
        const PvDbObjectId modelSpace = drawing.getModelSpaceId();
        for (const PvDbDictionary::Entry& entry : dictionary->entries()) {
            if (const auto layout = entry.id.openObject<PvDbLayout>())
                tabbed.push_back({layout->getBlockTableRecordId() != modelSpace, layout->getTabOrder(), entry.id});
        }
    }
    std::stable_sort(tabbed.begin(), tabbed.end(), [](const Tabbed& a, const Tabbed& b) {
        return std::tie(a.isSheet, a.tab) < std::tie(b.isSheet, b.tab);
    });
    PvDbObjectIdArray layouts;
    for (const Tabbed& layout : tabbed)
        layouts.push_back(layout.id);
    return layouts;
}

/// Layers in the ink; what has a colour of its own becomes ink as the picture is written.
void recolorLayersForBlackAndWhite(PvDbDatabase& drawing, RgbColor background)
{
    const RgbColor ink = inkOn(background);
    const PvCmColor color = PvCmColor::fromRGB(ink.red, ink.green, ink.blue);
    const auto table = drawing.getLayerTableId().safeOpenObject<PvDbLayerTable>();
    for (PvDbSymbolTableIterator next(*table); !next.done(); next.step()) {
        const auto layer = pvCast<PvDbLayerTableRecord>(next.getRecord(PvDbOpenMode::Write));
        if (layer && !PvNoCaseEqual()(layer->getName(), kLayerZero))
            layer->setColor(color);
    }
}

/// "Zoom Fit" plots the drawing's extents; "Layout" and "Last Saved View" what the active viewport shows.
PvPlotType plotTypeOf(ExportArea area)
{
    return area == ExportArea::ZoomFit ? PvPlotType::Extents : PvPlotType::Display;
}

void applyPlotSettings(PvDbDatabase& drawing, PvDbLayout& layout, const ConversionOptions& options)
{
    if (!drawing.appServices())
        throw PvError(PvResult::NotInitializedYet, u"The drawing has no host to check its plot settings");
    auto& validator = drawing.appServices()->service<PvDbPlotSettingsValidator>();
    // The picture is the plot of one sheet that the area just fills; its size in pixels is the render's concern.
    validator.refreshLists();
    validator.setPlotType(layout, plotTypeOf(options.area));
    // A sheet whose lineweights are scaled with the plot keeps the paper units that its own settings name, in which its
    // full size is one paper unit to each of its units: measured in millimetres, a sheet drawn in inches would draw
    // them 25.4 times too wide. The model's lineweights do not scale.
    if (layout.isModelLayout() || !layout.scaleLineweights())
        validator.setPlotPaperUnits(layout, PvPlotPaperUnits::Millimeters);
    validator.setStdScaleType(layout, PvStdScaleType::ScaledToFit);
    validator.setPlotCentered(layout, true);
    validator.setCurrentStyleSheet(layout, {});
    layout.setShowPlotStyles(false);
    layout.setShadePlot(PvShadePlot::AsDisplayed);
    layout.setShadePlotResLevel(PvShadePlotResLevel::Maximum);
    layout.setPrintLineweights(options.lineweights);
    layout.setPlotPlotStyles(true);
    layout.setDrawViewportsFirst(true);
    layout.setPlotHidden(options.removeHiddenLines);
}

/// A sheet that becomes current gets the default paper of the drawing's units when it has none; one that its file left
/// current is not made current again, and so may still have none, which would make the plot fall back to the sheet's
/// extents whatever area was asked for. It gets its paper here, as it would have, with the limits that the file gave.
void givePaperAsActivationDoes(PvDbDatabase& drawing, PvDbLayout& layout)
{
    if (layout.isModelLayout())
        return;
    PvDbHeader& header = drawing.header();
    const PvGePoint2d limitsMin = header.getPLIMMIN(), limitsMax = header.getPLIMMAX();
    if (!pvSetDefaultPlotPaper(layout, drawing))
        return;
    header.setPLIMMIN(limitsMin);
    header.setPLIMMAX(limitsMax);
}

void exportLayout(PvDbDatabase& drawing, PvDbObjectId layoutId, const std::filesystem::path& drawingPath,
                  const ConversionOptions& options, OutputNames& names)
{
    const PvString layoutName = prepareLayoutForExport(drawing, layoutId, options);
    const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(drawing, options);
    writeImageFile(*picture, options.format, {options.colorMode, options.background},
                   names.next(drawingPath, layoutName));
}

} // namespace

PvString prepareLayoutForExport(PvDbDatabase& drawing, PvDbObjectId layoutId, const ConversionOptions& options)
{
    pvDbSetCurrentLayout(drawing, layoutId);
    const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
    givePaperAsActivationDoes(drawing, *layout);
    applyPlotSettings(drawing, *layout, options);
    return layout->getLayoutName();
}

bool isDrawingEmpty(PvDbDatabase& drawing)
{
    // A drawing without layouts counts as empty too: it has no picture to give. Loading always makes the layouts.
    return !PvDbPlottedInk(drawing).layoutsDrawAnything();
}

PvDbObjectIdArray chosenLayouts(PvDbDatabase& drawing, LayoutChoice choice)
{
    PvDbObjectIdArray layouts = layoutsByTab(drawing);
    if (layouts.empty())
        return layouts;
    switch (choice) {
    case LayoutChoice::ModelSpace: return PvDbObjectIdArray{layouts.front()};
    case LayoutChoice::PaperSpace: return PvDbObjectIdArray(std::next(layouts.begin()), layouts.end());
    case LayoutChoice::Active: {
        const PvDbObjectId active = pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(drawing));
        return PvDbObjectIdArray{active.isNull() ? layouts.front() : active};
    }
    case LayoutChoice::All: break;
    }
    return layouts;
}

void exportLayouts(PvDbDatabase& drawing, const std::filesystem::path& drawingPath, const ConversionOptions& options,
                   OutputNames& names, const PvDbObjectIdArray& layouts)
{
    if (isDrawingEmpty(drawing))
        throw PvError(PvResult::InvalidInput, u"The drawing has nothing to draw");
    if (options.colorMode == ColorMode::BlackAndWhite) {
        // References bring layers of their own, which are to be recoloured as well.
        pvDbResolveXrefs(drawing);
        recolorLayersForBlackAndWhite(drawing, options.background);
    }
    for (const PvDbObjectId layoutId : layouts)
        exportLayout(drawing, layoutId, drawingPath, options, names);
    // A font's file may change while the layouts read its glyphs: this drawing's log tells of it.
    if (PvDbHostAppServices* host = drawing.appServices())
        PvDbFontServices::reportFontFileFailures(*host);
}
