#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPlotMedia.h"
#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

PV_DEFINE_CLASS(PvDbPlotSettingsValidator, .name = u"PvDbPlotSettingsValidator");

/// The papers of one device, with the paper that a drawing brought and no device offers.
struct PvDbPlotSettingsValidator::Papers {
    std::vector<PvPlotMedia> list;
    /// The platform's device whose papers these are; empty for one of the validator's own.
    PvString platformDevice;
    /// The names that `list` views and no table of this system holds: the platform's papers and the drawing's own.
    /// Shared, so that a copy views them too.
    std::shared_ptr<std::deque<PvString>> names = std::make_shared<std::deque<PvString>>();

    bool empty() const { return list.empty(); }

    /// By the name that plot settings store, then by the name that users see.
    const PvPlotMedia* find(PvStringView name) const
    {
        for (const PvPlotMedia& paper : list) {
            if (pvEqualsNoCase(paper.canonicalName, name))
                return &paper;
        }
        for (const PvPlotMedia& paper : list) {
            if (paper.displayName().equalsNoCase(name))
                return &paper;
        }
        return nullptr;
    }
};

namespace {

/// A device that needs no printer: its papers, and the one that it takes when none is asked for.
struct BuiltInDevice {
    PvStringView name;
    std::span<const PvPlotMedia> (*papers)();
    PvStringView defaultMedia;
};

const BuiltInDevice kBuiltInDevices[] = {
    {PvDbPlotSettingsValidator::kNoDevice, pvNoDevicePapers, u"Letter_(8.50_x_11.00_Inches)"},
    {PvDbPlotSettingsValidator::kDwfDevice, pvDwfDevicePapers, u"ANSI_A_(8.50_x_11.00_Inches)"},
};

/// Null for a device that this system does not know. Settings store "none_device" for "None".
const BuiltInDevice* builtInDevice(PvStringView name)
{
    if (pvEqualsNoCase(name, PvPageSetup::kNoDevice))
        return &kBuiltInDevices[0];
    for (const BuiltInDevice& device : kBuiltInDevices) {
        if (pvEqualsNoCase(name, device.name))
            return &device;
    }
    return nullptr;
}
/// Lengths of paper, in its units, no longer than this are none.
constexpr double kZero = 1e-10;
constexpr double kScaleTolerance = 0.00001;
/// Entries from here on are not found by their factor, so that 1000:1 is only ever chosen by its number.
constexpr std::size_t kScalesFoundByFactor = 33;

/// As the name of the drawing's own paper shows its units.
PvStringView paperUnitsName(PvPlotPaperUnits units)
{
    switch (units) {
    case PvPlotPaperUnits::Inches: return u"Inches";
    case PvPlotPaperUnits::Millimeters: return u"Millimeters";
    default: return u"Pixels";
    }
}

bool isDevice(PvStringView name, PvStringView device)
{
    return pvEqualsNoCase(name, device);
}

/// What a plot sees of a view: its target, its field, its centre and the way from the world into it.
struct PlotView {
    PvGePoint3d target;
    double fieldWidth = 0;
    double fieldHeight = 0;
    PvGePoint3d center;
    PvGeMatrix3d worldToView;
    PvGeVector3d direction;
};

template <class Holder>
PlotView plotViewOf(const Holder& holder, double fieldWidth)
{
    const PvViInfo& view = holder.viewInfo();
    PlotView result;
    result.target = view.viewTarget;
    result.fieldHeight = view.viewHeight;
    result.fieldWidth = fieldWidth;
    result.direction = view.viewDirection;
    // The direction is as long as the eye is far from the target, which in a view a trillionth across is that small.
    const PvGeVector3d axis = view.viewDirection.length() > PvViInfo::kMinSize
                                  ? view.viewDirection.normal(PvGeTolerance(PvViInfo::kMinSize))
                                  : PvGeVector3d::kZAxis;
    const PvGeMatrix3d toPlane =
        PvGeMatrix3d::rotation(-view.twistAngle, PvGeVector3d::kZAxis) * PvGeMatrix3d::worldToPlane(axis);
    result.worldToView = toPlane * PvGeMatrix3d::translation(PvGePoint3d() - view.viewTarget);
    const PvGeMatrix3d toWorld = result.worldToView.inverse();
    result.center = toWorld * PvGePoint3d(view.viewCenter.x, view.viewCenter.y, 0);
    return result;
}

PlotView plotViewOf(const PvDbAbstractViewTableRecord& record)
{
    return plotViewOf(record, record.width());
}

PlotView plotViewOf(const PvDbViewport& viewport)
{
    const double aspect = viewport.height() > PvViInfo::kMinSize ? viewport.width() / viewport.height() : 1;
    return plotViewOf(viewport, viewport.viewHeight() * aspect);
}

/// Null when the view to plot is missing.
std::optional<PlotView> findPlotView(const PvDbPlotSettings& settings, PvDbDatabase& database)
{
    if (settings.plotType() == PvPlotType::View) {
        const auto view = settings.pageSetup().plotViewId.openObject<PvDbViewTableRecord>();
        return view ? std::optional(plotViewOf(*view)) : std::nullopt;
    }
    if (settings.modelType()) {
        const auto table = database.getViewportTableId().openObject<PvDbViewportTable>();
        const auto active = table ? table->getActiveViewportId().openObject<PvDbViewportTableRecord>() : nullptr;
        return active ? std::optional(plotViewOf(*active)) : std::nullopt;
    }
    const auto layout = pvDbGetLayoutIdOfBlock(database.getPaperSpaceId()).openObject<PvDbLayout>();
    const auto overall = layout ? layout->overallVportId().openObject<PvDbViewport>() : nullptr;
    return overall ? std::optional(plotViewOf(*overall)) : std::nullopt;
}

/// The header's extents of the settings' space, seen in the view. Nothing for a drawing without extents, or whose
/// file gives extents beyond the coordinate limit.
std::optional<PvGeExtents3d> extentsInView(const PvDbPlotSettings& settings, const PvDbDatabase& database,
                                           const PlotView& view)
{
    const PvDbHeader& header = database.header();
    const PvGeExtents3d world = settings.modelType() ? PvGeExtents3d(header.getEXTMIN(), header.getEXTMAX())
                                                     : PvGeExtents3d(header.getPEXTMIN(), header.getPEXTMAX());
    if (!world.isWithinCoordinateLimit())
        return std::nullopt;
    PvGeExtents3d seen;
    bool isFirst = true;
    for (int corner = 0; corner < 8; ++corner) {
        const PvGePoint3d point((corner & 1 ? world.maxPoint() : world.minPoint()).x,
                                (corner & 2 ? world.maxPoint() : world.minPoint()).y,
                                (corner & 4 ? world.maxPoint() : world.minPoint()).z);
        const PvGePoint3d inView = view.worldToView * point;
        if (std::exchange(isFirst, false))
            seen.set(inView, inView);
        else
            seen.addPoint(inView);
    }
    return seen;
}

struct PlotArea {
    PvGePoint2d min;
    PvGePoint2d max;
    PvGePoint3d origin;
};

/// Nothing when there is nothing to compute.
std::optional<PlotArea> plotAreaOf(const PvDbPlotSettings& settings, const PvDbDatabase& database, const PlotView& view)
{
    const PvGePoint2d halfField(view.fieldWidth / 2, view.fieldHeight / 2);
    const auto extentsArea = [&]() -> std::optional<PlotArea> {
        if (const auto seen = extentsInView(settings, database, view))
            return PlotArea{
                {seen->minPoint().x, seen->minPoint().y}, {seen->maxPoint().x, seen->maxPoint().y}, view.target};
        if (!settings.modelType())
            return std::nullopt;
        return PlotArea{};
    };

    switch (settings.plotType()) {
    case PvPlotType::Display:
    case PvPlotType::View: return PlotArea{{-halfField.x, -halfField.y}, {halfField.x, halfField.y}, view.target};
    case PvPlotType::Window: {
        const PvPlotWindow window = settings.getPlotWindowArea();
        return PlotArea{{std::min(window.min.x, window.max.x), std::min(window.min.y, window.max.y)},
                        {std::max(window.min.x, window.max.x), std::max(window.min.y, window.max.y)},
                        settings.modelType() ? view.target : view.center};
    }
    case PvPlotType::Extents: return extentsArea();
    case PvPlotType::Limits: {
        if (!settings.modelType())
            return PlotArea{};
        if (!view.direction.normal(PvGeTolerance(PvViInfo::kMinSize)).isEqualTo(PvGeVector3d::kZAxis))
            return extentsArea();
        const PvGePoint2d a = database.header().getLIMMIN();
        const PvGePoint2d b = database.header().getLIMMAX();
        return PlotArea{
            {std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}, view.target};
    }
    default: return std::nullopt;
    }
}

void useStandardScale(PvPageSetup& setup, PvStdScaleType type)
{
    const PvStandardScale& scale = pvStandardScales()[static_cast<std::size_t>(type)];
    setup.flags.set(PvPageSetup::Flag::UseStandardScale);
    setup.stdScaleType = type;
    setup.stdScale = scale.factor;
    setup.customScale = {scale.numerator, scale.denominator};
}

void recompute(PvDbPlotSettings& settings, PvDbDatabase& database)
{
    const std::optional<PlotView> view = findPlotView(settings, database);
    if (!view)
        throw PvError(PvResult::NullObjectId);
    const std::optional<PlotArea> area = plotAreaOf(settings, database, *view);
    if (!area)
        return;

    PvPageSetup& setup = settings.editPageSetup();
    const PvPaperSize printable = setup.printableSize();
    const double width = area->max.x - area->min.x;
    const double height = area->max.y - area->min.y;
    const double toPaper = pvMillimetersPerPaperUnit(setup.paperUnits);
    const PvGePoint3d origin = view->worldToView * area->origin;

    double scale = setup.scale();
    if (setup.isScaledToFit()) {
        double denominator = 1;
        if (std::abs(printable.width) > kZero && std::abs(printable.height) > kZero) {
            denominator = std::max(std::abs(width) / printable.width, std::abs(height) / printable.height);
            // Drawing units to a unit of paper: those of a drawing a trillionth across are that few.
            denominator = denominator > PvViInfo::kMinSize ? denominator * toPaper : 1;
        }
        setup.customScale = {1, denominator};
        setup.stdScale = scale = 1 / denominator;
    }
    setup.paperImageOrigin = {(origin.x - area->min.x) * toPaper, (origin.y - area->min.y) * toPaper};
    if (setup.flags.has(PvPageSetup::Flag::Centered)) {
        const double s = scale * toPaper;
        const PvGePoint2d centred((printable.width - s * width) / 2, (printable.height - s * height) / 2);
        setup.plotOrigin = setup.isSideways() ? PvGePoint2d(centred.y, centred.x) : centred;
    }
}

} // namespace

// Devices and papers

void PvDbPlotSettingsValidator::refreshLists()
{
    const std::lock_guard lock(m_mutex);
    m_styleSheets.clear();
    platform().getStyleSheetList(m_styleSheets);
}

const PvDbPlotSettingsValidatorPE& PvDbPlotSettingsValidator::platform() const
{
    pvDynamicLinker().loadOrCreateModule(PvPlotSettingsValidatorModule::kName,
                                         pvModuleEntry<PvPlotSettingsValidatorModule>);
    const auto* services = pvQuery<PvDbPlotSettingsValidatorPE>(this);
    if (!services)
        throw PvError(PvResult::NotInitializedYet);
    return *services;
}

PvArray<PvString> PvDbPlotSettingsValidator::styleSheetList() const
{
    const std::lock_guard lock(m_mutex);
    return m_styleSheets;
}

PvArray<PvString> PvDbPlotSettingsValidator::deviceList() const
{
    PvArray<PvString> names;
    for (const BuiltInDevice& device : kBuiltInDevices)
        names.push_back(PvString(device.name));
    platform().getDeviceList(names);
    return names;
}

PvDbPlotSettingsValidator::Papers PvDbPlotSettingsValidator::papersOf(const PvDbPlotSettings& settings) const
{
    return papersOf(settings, settings.getPlotCfgName());
}

PvDbPlotSettingsValidator::Papers PvDbPlotSettingsValidator::papersOf(const PvDbPlotSettings& settings,
                                                                      PvStringView deviceName) const
{
    Papers papers;
    const BuiltInDevice* device = builtInDevice(deviceName);
    if (!device)
        return platformPapersOf(deviceName);
    const auto table = device->papers();
    papers.list.assign(table.begin(), table.end());
    if (device->name == kNoDevice) {
        const PvPageSetup& setup = settings.pageSetup();
        if (setup.mediaName.equalsNoCase(kUserMedia)) {
            const double toUnits = 1 / pvMillimetersPerPaperUnit(setup.paperUnits);
            const PvPaperMargins& m = setup.margins;
            const double width = setup.paperSize.width * toUnits;
            const double height = setup.paperSize.height * toUnits;
            const PvString& shown = papers.names->emplace_back(
                pvFormat(u"Previous paper size (%.2f x %.2f %ls)", width, height, paperUnitsName(setup.paperUnits)));
            papers.list.push_back({kUserMedia,
                                   width,
                                   height,
                                   setup.paperUnits,
                                   {m.left * toUnits, m.bottom * toUnits, m.right * toUnits, m.top * toUnits},
                                   shown});
        }
    }
    return papers;
}

/// The papers of a device of the platform; none for a device that it does not know. A printer's margins are measured
/// only for the papers that need them.
PvDbPlotSettingsValidator::Papers PvDbPlotSettingsValidator::platformPapersOf(PvStringView deviceName) const
{
    Papers papers;
    PvArray<PvPlotMediaRecord> records;
    if (platform().getMediaList(deviceName, records, false) != PvResult::Ok)
        return papers;
    papers.platformDevice = deviceName;
    for (const PvPlotMediaRecord& record : records) {
        const PvString& name = papers.names->emplace_back(record.canonicalName);
        const PvString& shown = papers.names->emplace_back(record.localName);
        const bool isInches = record.units == PvPlotMediaRecord::Units::Inches;
        papers.list.push_back({name,
                               record.width,
                               record.height,
                               isInches ? PvPlotPaperUnits::Inches : PvPlotPaperUnits::Millimeters,
                               {record.leftMargin, record.bottomMargin, record.rightMargin, record.topMargin},
                               shown});
    }
    return papers;
}

bool PvDbPlotSettingsValidator::measureMargins(const Papers& papers, PvPlotMedia& paper) const
{
    const PvPaperMargins& margins = paper.margins;
    const bool isMeasured =
        std::ranges::none_of(std::array{margins.left, margins.bottom, margins.right, margins.top},
                             [](double margin) { return margin == PvPlotMediaRecord::kUnmeasured; });
    if (isMeasured)
        return true;
    PvPlotMediaRecord record{
        .canonicalName = PvString(paper.canonicalName),
        .localName = paper.displayName(),
        .width = paper.width,
        .height = paper.height,
        .units = paper.units == PvPlotPaperUnits::Inches ? PvPlotMediaRecord::Units::Inches
                                                         : PvPlotMediaRecord::Units::Millimeters,
    };
    if (platform().getMediaMargins(papers.platformDevice, record) != PvResult::Ok)
        return false;
    paper.margins = {record.leftMargin, record.bottomMargin, record.rightMargin, record.topMargin};
    return true;
}

PvArray<PvString> PvDbPlotSettingsValidator::mediaNameList(const PvDbPlotSettings& settings) const
{
    PvArray<PvString> names;
    for (const PvPlotMedia& paper : papersOf(settings).list)
        names.push_back(PvString(paper.canonicalName));
    return names;
}

PvString PvDbPlotSettingsValidator::mediaDisplayName(const PvDbPlotSettings& settings, std::size_t index) const
{
    const Papers papers = papersOf(settings);
    return index < papers.list.size() ? papers.list[index].displayName() : PvString();
}

PvString PvDbPlotSettingsValidator::mediaDisplayName(const PvDbPlotSettings& settings, PvStringView canonicalName) const
{
    for (const PvPlotMedia& paper : papersOf(settings).list) {
        if (pvEqualsNoCase(paper.canonicalName, canonicalName))
            return paper.displayName();
    }
    return {};
}

PvResult PvDbPlotSettingsValidator::setPlotCfgName(PvDbPlotSettings& settings, PvStringView deviceName,
                                                   PvStringView mediaName) const
{
    settings.checkWriteAccess();
    const std::lock_guard lock(m_mutex);
    const Papers papers = papersOf(settings, deviceName);
    if (deviceName.empty() || papers.empty())
        return PvResult::InvalidInput;

    const bool isNoDevice = isDevice(deviceName, kNoDevice);
    settings.editPageSetup().deviceName = isNoDevice ? PvString(PvPageSetup::kNoDevice) : PvString(deviceName);
    PvString chosen(mediaName);
    const PvString& preferred = settings.pageSetup().preferredMediaName;
    if (chosen.isEmpty() && !preferred.isEmpty() && papers.find(preferred))
        chosen = preferred;
    if (chosen.isEmpty())
        chosen = defaultMediaOf(deviceName, papers);
    if (chosen.isEmpty())
        chosen = PvString(papers.list.front().canonicalName);
    return applyMediaName(settings, chosen, !mediaName.empty());
}

/// The canonical name of the paper that the device takes when none is asked for; empty when it names none.
PvString PvDbPlotSettingsValidator::defaultMediaOf(PvStringView deviceName, const Papers& papers) const
{
    if (const BuiltInDevice* device = builtInDevice(deviceName))
        return PvString(device->defaultMedia);
    PvString localName;
    platform().getDefaultMedia(deviceName, localName);
    const PvPlotMedia* paper = localName.isEmpty() ? nullptr : papers.find(localName);
    return paper ? PvString(paper->canonicalName) : PvString();
}

PvResult PvDbPlotSettingsValidator::setCanonicalMediaName(PvDbPlotSettings& settings, PvStringView mediaName) const
{
    const std::lock_guard lock(m_mutex);
    return applyMediaName(settings, mediaName, true);
}

PvResult PvDbPlotSettingsValidator::applyMediaName(PvDbPlotSettings& settings, PvStringView mediaName,
                                                   bool remember) const
{
    if (mediaName.empty())
        return PvResult::InvalidInput;
    settings.checkWriteAccess();
    // A paper that no device has becomes the drawing's own, which the device "None" then offers.
    if (pvEqualsNoCase(mediaName, kUserMedia) != settings.pageSetup().mediaName.equalsNoCase(kUserMedia))
        settings.editPageSetup().mediaName = pvEqualsNoCase(mediaName, kUserMedia) ? PvString(mediaName) : PvString();

    const Papers papers = papersOf(settings);
    const PvPlotMedia* found = papers.find(mediaName);
    if (!found)
        return PvResult::InvalidInput;
    // A paper where the printer cannot say what it prints is no paper to plot on.
    PvPlotMedia measured = *found;
    if (!measureMargins(papers, measured))
        return PvResult::InvalidInput;
    const PvPlotMedia* paper = &measured;

    PvPageSetup& setup = settings.editPageSetup();
    if (remember)
        setup.preferredMediaName = mediaName;
    setup.mediaName = mediaName;
    if (!settings.database())
        setup.paperUnits = paper->units;
    else if (paper->isPixels())
        setup.paperUnits = PvPlotPaperUnits::Pixels;
    else if (setup.paperUnits == PvPlotPaperUnits::Pixels)
        setup.paperUnits =
            settings.database()->header().isMetric() ? PvPlotPaperUnits::Millimeters : PvPlotPaperUnits::Inches;
    setup.paperSize = paper->sizeInPaperUnits();
    setup.margins = paper->marginsInPaperUnits();
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setClosestMediaName(PvDbPlotSettings& settings, PvPaperSize size,
                                                        PvPlotPaperUnits units, bool matchPrintableArea) const
{
    if (units < PvPlotPaperUnits::Inches || units > PvPlotPaperUnits::Pixels)
        return PvResult::InvalidInput;
    settings.checkWriteAccess();
    const std::lock_guard lock(m_mutex);
    Papers papers = papersOf(settings);
    if (papers.empty())
        return PvResult::InvalidInput;

    const double requestedFactor = pvMillimetersPerPaperUnit(units);
    const double w = size.width * requestedFactor;
    const double h = size.height * requestedFactor;
    const PvPlotMedia* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    bool isTurned = false;
    for (PvPlotMedia& paper : papers.list) {
        if (units == PvPlotPaperUnits::Pixels && !paper.isPixels())
            continue;
        if (matchPrintableArea && !measureMargins(papers, paper))
            continue;
        const double factor = pvMillimetersPerPaperUnit(paper.units);
        const PvPaperMargins& m = paper.margins;
        const double pw = (matchPrintableArea ? paper.width - m.right - m.left : paper.width) * factor;
        const double ph = (matchPrintableArea ? paper.height - m.top - m.bottom : paper.height) * factor;
        const double straight = std::abs(w - pw) + std::abs(h - ph);
        const double turned = std::abs(h - pw) + std::abs(w - ph);
        // Of papers that fit equally well the last is taken.
        if (straight <= bestDistance || turned < bestDistance) {
            best = &paper;
            isTurned = turned < straight;
            bestDistance = std::min(straight, turned);
        }
    }
    if (!best)
        return PvResult::InvalidInput;
    if (isTurned)
        settings.editPageSetup().rotation = PvPlotRotation::Degrees90;
    return applyMediaName(settings, best->canonicalName, true);
}

PvResult PvDbPlotSettingsValidator::setPlotPaperUnits(PvDbPlotSettings& settings, PvPlotPaperUnits units) const
{
    settings.checkWriteAccess();
    const std::lock_guard lock(m_mutex);
    const bool isValid = units >= PvPlotPaperUnits::Inches && units <= PvPlotPaperUnits::Pixels;
    const Papers papers = papersOf(settings);
    const PvPlotMedia* paper = papers.find(settings.getCanonicalMediaName());
    if (!paper) {
        if (isValid)
            settings.editPageSetup().paperUnits = units;
        return PvResult::InvalidInput;
    }
    if (!isValid || paper->isPixels() != (units == PvPlotPaperUnits::Pixels))
        return PvResult::InvalidInput;
    settings.editPageSetup().paperUnits = units;
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setPlotRotation(PvDbPlotSettings& settings, PvPlotRotation rotation) const
{
    if (rotation < PvPlotRotation::Degrees0 || rotation > PvPlotRotation::Degrees270)
        return PvResult::InvalidInput;
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().rotation = rotation;
    return recomputePlotData(settings);
}

// Area and scale

PvResult PvDbPlotSettingsValidator::setPlotType(PvDbPlotSettings& settings, PvPlotType type) const
{
    const bool isModel = settings.modelType();
    if (type < PvPlotType::Display || type > PvPlotType::Layout || (type == PvPlotType::Limits && !isModel) ||
        (type == PvPlotType::Layout && isModel))
        return PvResult::InvalidInput;
    const std::lock_guard lock(m_mutex);
    PvPageSetup& setup = settings.editPageSetup();
    setup.plotType = type;
    if (type == PvPlotType::Layout) {
        setup.flags.clear(PvPageSetup::Flag::Centered);
        if (setup.isScaledToFit()) {
            setup.stdScale = 1;
            setup.customScale = {};
        }
    }
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setPlotViewName(PvDbPlotSettings& settings, PvStringView viewName) const
{
    PvDbDatabase* database = settings.database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().plotViewId = pvDbFindSymbol(database->getViewTableId(), viewName);
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setPlotOrigin(PvDbPlotSettings& settings, const PvGePoint2d& origin) const
{
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().plotOrigin = origin;
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setPlotCentered(PvDbPlotSettings& settings, bool centered) const
{
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().flags.set(PvPageSetup::Flag::Centered, centered);
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setUseStandardScale(PvDbPlotSettings& settings, bool useStandard) const
{
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().flags.set(PvPageSetup::Flag::UseStandardScale, useStandard);
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setStdScaleType(PvDbPlotSettings& settings, PvStdScaleType type) const
{
    const auto index = static_cast<std::size_t>(type);
    if (static_cast<int>(type) < 0 || index >= pvStandardScales().size())
        return PvResult::InvalidInput;
    const std::lock_guard lock(m_mutex);
    useStandardScale(settings.editPageSetup(), type);
    return recomputePlotData(settings);
}

PvResult PvDbPlotSettingsValidator::setStdScale(PvDbPlotSettings& settings, double factor) const
{
    const auto scales = pvStandardScales().first(kScalesFoundByFactor);
    for (std::size_t index = scales.size(); index-- > 0;) {
        if (std::abs(scales[index].factor - factor) <= kScaleTolerance)
            return setStdScaleType(settings, static_cast<PvStdScaleType>(index));
    }
    return PvResult::InvalidInput;
}

PvResult PvDbPlotSettingsValidator::setCustomPrintScale(PvDbPlotSettings& settings, PvPrintScale scale) const
{
    if (!(scale.numerator > 0) || !(scale.denominator > 0))
        return PvResult::InvalidInput;
    const std::lock_guard lock(m_mutex);
    PvPageSetup& setup = settings.editPageSetup();
    setup.customScale = scale;
    setup.flags.clear(PvPageSetup::Flag::UseStandardScale);
    return recomputePlotData(settings);
}

// Settings that change nothing else

void PvDbPlotSettingsValidator::setPlotWindowArea(PvDbPlotSettings& settings, const PvGePoint2d& corner,
                                                  const PvGePoint2d& opposite) const
{
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().window = {{std::min(corner.x, opposite.x), std::min(corner.y, opposite.y)},
                                       {std::max(corner.x, opposite.x), std::max(corner.y, opposite.y)}};
}

PvResult PvDbPlotSettingsValidator::setCurrentStyleSheet(PvDbPlotSettings& settings, PvStringView fileName) const
{
    settings.checkWriteAccess();
    const std::lock_guard lock(m_mutex);
    if (!fileName.empty() && std::none_of(m_styleSheets.begin(), m_styleSheets.end(),
                                          [&](const PvString& name) { return name.equalsNoCase(fileName); }))
        return PvResult::InvalidInput;
    settings.editPageSetup().styleSheet = fileName;
    return PvResult::Ok;
}

void PvDbPlotSettingsValidator::setZoomToPaperOnUpdate(PvDbPlotSettings& settings, bool on) const
{
    const std::lock_guard lock(m_mutex);
    settings.editPageSetup().flags.set(PvPageSetup::Flag::ZoomToPaperOnUpdate, on);
}

void PvDbPlotSettingsValidator::resetPlotConfig(PvDbPlotSettings& settings) const
{
    const std::lock_guard lock(m_mutex);
    PvPageSetup& setup = settings.editPageSetup();
    const PvFlags<PvPageSetup::Flag> flags = setup.flags;
    setup = PvPageSetup{};
    setup.flags = flags;
    setup.stdScaleType = PvStdScaleType::ScaledToFit;
    setup.plotType = PvPlotType::Display;
}

PvResult PvDbPlotSettingsValidator::recomputePlotData(PvDbPlotSettings& settings) const
{
    settings.checkWriteAccess();
    PvDbDatabase* database = settings.database();
    if (!database)
        return PvResult::NoDatabase;
    try {
        recompute(settings, *database);
        return PvResult::Ok;
    } catch (const PvError& error) {
        return error.code();
    } catch (const std::exception&) {
        return PvResult::InvalidInput;
    }
}
