#include "kernel/layout/plot/PvDbPlotSettings.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <iterator>

PV_DEFINE_CLASS(PvDbPlotSettings, .name = u"AcDbPlotSettings", .dxfName = u"PLOTSETTINGS", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kShadePlotEntry = u"SHADEPLOT";
constexpr PvStringView kShadePlotLevelEntry = u"SHADEPLOTRESLEVEL";
constexpr PvStringView kShadePlotDpiEntry = u"SHADEPLOTCUSTOMDPI";
constexpr PvStringView kShadePlotIdEntry = u"SHADEPLOTID";

/// What files older than R2004 hold for the quality of a shaded plot: nothing.
constexpr PvShadePlotQuality kQualityOfOldFiles{};

PvDbObjectId viewNamed(const PvDbDatabase* database, PvStringView name)
{
    return database && !name.empty() ? pvDbFindSymbol(database->getViewTableId(), name) : PvDbObjectId();
}

PvString nameOfView(PvDbObjectId viewId)
{
    const auto view = viewId.openObject<PvDbSymbolTableRecord>();
    return view ? view->getName() : PvString();
}

} // namespace

PvPageSetup& PvDbPlotSettings::editPageSetup()
{
    checkWriteAccess();
    return m_setup;
}

/// Only a plotter configuration file counts: a device named otherwise is no file of the drawing's. The extension is
/// compared as written, so that "X.PC3" names a device, not a file. An erased object needs no file.
void PvDbPlotSettings::doClose()
{
    PvDbObject::doClose();
    if (!isDBRO())
        return;
    constexpr PvStringView kConfigurationFile = u".pc3";
    const bool isErased = this->isErased();
    const PvString& device = m_setup.deviceName;
    const bool isConfigurationFile = !isErased && device.endsWith(kConfigurationFile);
    m_plotConfig.update(database(), isConfigurationFile ? device.view() : PvStringView());
    m_plotStyle.update(database(), isErased ? PvStringView() : m_setup.styleSheet.view());
}

PvString PvDbPlotSettings::getPlotCfgName() const
{
    const PvString& device = pageSetup().deviceName;
    return device.equalsNoCase(PvPageSetup::kNoDevice) ? PvString(u"None") : device;
}

PvString PvDbPlotSettings::getPlotViewName() const
{
    return nameOfView(pageSetup().plotViewId);
}

PvResult PvDbPlotSettings::setShadePlot(PvShadePlot mode)
{
    if (mode == PvShadePlot::VisualStyle || mode == PvShadePlot::RenderPreset)
        return PvResult::InvalidInput;
    setShadePlot(mode, PvDbObjectId());
    return PvResult::Ok;
}

void PvDbPlotSettings::setShadePlot(PvShadePlot mode, PvDbObjectId id)
{
    PvPageSetup& setup = editPageSetup();
    setup.shadePlot.mode = mode;
    setup.shadePlotId = id;
}

void PvDbPlotSettings::copyFrom(const PvRxObject& source)
{
    const auto* settings = pvCast<PvDbPlotSettings>(&source);
    if (!settings)
        throw PvError(PvResult::WrongObjectType);
    checkWriteAccess();
    if (!database())
        setDatabase(settings->database());
    m_setup = settings->pageSetup();
    // The copy carries the source's extended data and no other.
    xDataStorage().clear();
    if (settings->hasXData())
        setXData(settings->xData());
    const_cast<PvDbPlotSettings*>(settings)->notifyCopied(*this);
}

// DWG

void PvDbPlotSettings::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    PvPageSetup& s = m_setup;
    if (!filer.isFileFiler())
        s.preferredMediaName = filer.readString();
    s.name = filer.readString();
    s.deviceName = filer.readString();
    s.flags = PvFlags<Flag>::fromBits(filer.readUInt16());
    s.margins.left = filer.readDouble();
    s.margins.bottom = filer.readDouble();
    s.margins.right = filer.readDouble();
    s.margins.top = filer.readDouble();
    s.paperSize.width = filer.readDouble();
    s.paperSize.height = filer.readDouble();
    s.mediaName = filer.readString();
    s.plotOrigin = {filer.readDouble(), filer.readDouble()};
    s.paperUnits = PvPlotPaperUnits{filer.readInt16()};
    s.rotation = PvPlotRotation{filer.readInt16()};
    s.plotType = PvPlotType{filer.readInt16()};
    s.window.min = {filer.readDouble(), filer.readDouble()};
    s.window.max = {filer.readDouble(), filer.readDouble()};
    if (filer.version() < DwgVersion::R2004Beta)
        s.plotViewId = viewNamed(database(), filer.readString());
    else
        s.plotViewId = filer.readHardPointerId();
    s.customScale.numerator = filer.readDouble();
    s.customScale.denominator = filer.readDouble();
    s.styleSheet = filer.readString();
    s.stdScaleType = PvStdScaleType{filer.readInt16()};
    s.stdScale = filer.readDouble();
    s.paperImageOrigin = {filer.readDouble(), filer.readDouble()};
    s.shadePlot = kQualityOfOldFiles;
    if (filer.version() > DwgVersion::R2000) {
        s.shadePlot.mode = PvShadePlot{filer.readInt16()};
        s.shadePlot.level = PvShadePlotResLevel{filer.readInt16()};
        s.shadePlot.customDpi = filer.readInt16();
    }
    if (filer.version() > DwgVersion::R2004)
        s.shadePlotId = filer.readSoftPointerId();
}

void PvDbPlotSettings::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    const PvPageSetup& s = m_setup;
    if (!filer.isFileFiler())
        filer.writeString(s.preferredMediaName);
    filer.writeString(s.name);
    filer.writeString(s.deviceName);
    filer.writeUInt16(s.flags.bits());
    filer.writeDouble(s.margins.left);
    filer.writeDouble(s.margins.bottom);
    filer.writeDouble(s.margins.right);
    filer.writeDouble(s.margins.top);
    filer.writeDouble(s.paperSize.width);
    filer.writeDouble(s.paperSize.height);
    filer.writeString(s.mediaName);
    filer.writeDouble(s.plotOrigin.x);
    filer.writeDouble(s.plotOrigin.y);
    filer.writeInt16(static_cast<std::int16_t>(s.paperUnits));
    filer.writeInt16(static_cast<std::int16_t>(s.rotation));
    filer.writeInt16(static_cast<std::int16_t>(s.plotType));
    filer.writeDouble(s.window.min.x);
    filer.writeDouble(s.window.min.y);
    filer.writeDouble(s.window.max.x);
    filer.writeDouble(s.window.max.y);
    if (filer.version() < DwgVersion::R2004Beta)
        filer.writeString(nameOfView(s.plotViewId));
    else
        filer.writeHardPointerId(s.plotViewId);
    filer.writeDouble(s.customScale.numerator);
    filer.writeDouble(s.customScale.denominator);
    filer.writeString(s.styleSheet);
    filer.writeInt16(static_cast<std::int16_t>(s.stdScaleType));
    filer.writeDouble(s.stdScale);
    filer.writeDouble(s.paperImageOrigin.x);
    filer.writeDouble(s.paperImageOrigin.y);
    if (filer.version() > DwgVersion::R2000) {
        filer.writeInt16(static_cast<std::int16_t>(s.shadePlot.mode));
        filer.writeInt16(static_cast<std::int16_t>(s.shadePlot.level));
        filer.writeInt16(s.shadePlot.customDpi);
    }
    if (filer.version() > DwgVersion::R2004)
        filer.writeSoftPointerId(s.shadePlotId);
}

// DXF

void PvDbPlotSettings::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.hasSubclass(s_class.name()))
        return;
    PvPageSetup& s = m_setup;
    s.shadePlot = kQualityOfOldFiles;
    for (const int code : filer.groups(s_class.name())) {
        switch (code) {
        case 1: s.name = filer.readString(); break;
        case 2: s.deviceName = filer.readString(); break;
        case 4: s.mediaName = filer.readString(); break;
        case 6: s.plotViewId = viewNamed(database(), filer.readString()); break;
        case 7: s.styleSheet = filer.readString(); break;
        case 40: s.margins.left = filer.readDouble(); break;
        case 41: s.margins.bottom = filer.readDouble(); break;
        case 42: s.margins.right = filer.readDouble(); break;
        case 43: s.margins.top = filer.readDouble(); break;
        case 44: s.paperSize.width = filer.readDouble(); break;
        case 45: s.paperSize.height = filer.readDouble(); break;
        case 46: s.plotOrigin.x = filer.readDouble(); break;
        case 47: s.plotOrigin.y = filer.readDouble(); break;
        case 48: s.window.min.x = filer.readDouble(); break;
        case 49: s.window.min.y = filer.readDouble(); break;
        case 140: s.window.max.x = filer.readDouble(); break;
        case 141: s.window.max.y = filer.readDouble(); break;
        case 142: s.customScale.numerator = filer.readDouble(); break;
        case 143: s.customScale.denominator = filer.readDouble(); break;
        case 70: s.flags = PvFlags<Flag>::fromBits(filer.readUInt16()); break;
        case 72: s.paperUnits = PvPlotPaperUnits{filer.readInt16()}; break;
        case 73: s.rotation = PvPlotRotation{filer.readInt16()}; break;
        case 74: s.plotType = PvPlotType{filer.readInt16()}; break;
        case 75: s.stdScaleType = PvStdScaleType{filer.readInt16()}; break;
        case 76: s.shadePlot.mode = PvShadePlot{filer.readInt16()}; break;
        case 77: s.shadePlot.level = PvShadePlotResLevel{filer.readInt16()}; break;
        case 78: s.shadePlot.customDpi = filer.readInt16(); break;
        case 147: s.stdScale = filer.readDouble(); break;
        case 148: s.paperImageOrigin.x = filer.readDouble(); break;
        case 149: s.paperImageOrigin.y = filer.readDouble(); break;
        case 333: s.shadePlotId = filer.readObjectId(); break;
        default: break;
        }
    }
}

void PvDbPlotSettings::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    const PvPageSetup& s = m_setup;
    filer.writeSubclassName(s_class.name());
    filer.writeString(1, s.name);
    filer.writeString(2, s.deviceName);
    filer.writeString(4, s.mediaName);
    filer.writeString(6, nameOfView(s.plotViewId));
    filer.writeDouble(40, s.margins.left);
    filer.writeDouble(41, s.margins.bottom);
    filer.writeDouble(42, s.margins.right);
    filer.writeDouble(43, s.margins.top);
    filer.writeDouble(44, s.paperSize.width);
    filer.writeDouble(45, s.paperSize.height);
    filer.writeDouble(46, s.plotOrigin.x);
    filer.writeDouble(47, s.plotOrigin.y);
    filer.writeDouble(48, s.window.min.x);
    filer.writeDouble(49, s.window.min.y);
    filer.writeDouble(140, s.window.max.x);
    filer.writeDouble(141, s.window.max.y);
    filer.writeDouble(142, s.customScale.numerator);
    filer.writeDouble(143, s.customScale.denominator);
    filer.writeUInt16(70, s.flags.bits());
    filer.writeInt16(72, static_cast<std::int16_t>(s.paperUnits));
    filer.writeInt16(73, static_cast<std::int16_t>(s.rotation));
    filer.writeInt16(74, static_cast<std::int16_t>(s.plotType));
    filer.writeString(7, s.styleSheet);
    filer.writeInt16(75, static_cast<std::int16_t>(s.stdScaleType));
    if (filer.version() > DwgVersion::R2000) {
        filer.writeInt16(76, static_cast<std::int16_t>(s.shadePlot.mode));
        filer.writeInt16(77, static_cast<std::int16_t>(s.shadePlot.level));
        filer.writeInt16(78, s.shadePlot.customDpi);
    }
    filer.writeDouble(147, s.stdScale);
    filer.writeDouble(148, s.paperImageOrigin.x);
    filer.writeDouble(149, s.paperImageOrigin.y);
    if (filer.version() > DwgVersion::R2004 && s.shadePlotId)
        filer.writeObjectId(333, s.shadePlotId);
}

// Older file versions

void PvDbPlotSettings::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    if (!database() || !database()->savesRoundTrip())
        return;

    const PvPageSetup& s = m_setup;
    PvResBufChain chain;
    if (to.version >= DwgVersion::R13Beta1 && to.version <= DwgVersion::R2004 && s.shadePlotId)
        chain.append(102, kShadePlotIdEntry).append(330, s.shadePlotId);
    if (to.version <= DwgVersion::R2000 && s.shadePlot != kQualityOfOldFiles) {
        chain.append(102, kShadePlotEntry).append(70, static_cast<std::int16_t>(s.shadePlot.mode));
        chain.append(102, kShadePlotLevelEntry).append(70, static_cast<std::int16_t>(s.shadePlot.level));
        chain.append(102, kShadePlotDpiEntry).append(70, s.shadePlot.customDpi);
    }
    if (chain.head())
        pvDbAppendRoundTrip(*this, chain.head());
}

void PvDbPlotSettings::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    PvDbRoundTripReader reader{*this};
    if (!reader)
        return;
    PvShadePlotQuality& quality = m_setup.shadePlot;
    reader.readValue(kShadePlotIdEntry, m_setup.shadePlotId);
    reader.readValue(kShadePlotEntry, quality.mode);
    reader.readValue(kShadePlotLevelEntry, quality.level);
    reader.readValue(kShadePlotDpiEntry, quality.customDpi);
    reader.finish();
}

// Defaults

namespace {

struct DefaultPaper {
    PvPaperSize size;
    PvPaperMargins margins;
    PvStringView mediaName;
    PvGePoint2d limitsMin;
    PvGePoint2d limitsMax;
};

// The right and top margins of Letter are not quite a quarter inch, as the plot configurations that give them say.
constexpr DefaultPaper kMetricPaper{
    {210, 297}, {7.5, 20, 7.5, 20}, u"ISO_A4_(210.00_x_297.00_MM)", {-20, -7.5}, {277, 202.5}};
constexpr DefaultPaper kImperialPaper{
    {215.9, 279.4}, {6.35, 6.35, 6.35001, 6.35001}, u"Letter_(8.50_x_11.00_Inches)", {-0.25, -0.25}, {10.75, 8.25}};

constexpr double kNoPaper = 1e-10;

} // namespace

bool pvSetDefaultPlotPaper(PvDbPlotSettings& settings, PvDbDatabase& database)
{
    const PvPaperSize size = settings.getPlotPaperSize();
    if (std::abs(size.width) > kNoPaper && std::abs(size.height) > kNoPaper)
        return false;

    const bool isMetric = database.header().isMetric();
    const DefaultPaper& paper = isMetric ? kMetricPaper : kImperialPaper;
    {
        const bool wasWritable = settings.isWriteEnabled();
        if (!wasWritable)
            settings.upgradeToWrite();
        PvPageSetup& setup = settings.editPageSetup();
        setup.deviceName = PvPageSetup::kNoDevice;
        setup.plotType = PvPlotType::Layout;
        setup.rotation = PvPlotRotation::Degrees90;
        setup.paperSize = paper.size;
        setup.margins = paper.margins;
        setup.mediaName = paper.mediaName;
        if (isMetric)
            setup.paperUnits = PvPlotPaperUnits::Millimeters;
        if (!wasWritable)
            settings.downgradeToRead();
    }
    database.header().setPLIMMIN(paper.limitsMin);
    database.header().setPLIMMAX(paper.limitsMax);
    return true;
}

namespace {

/// Visual style types, and the models of faces and edges.
constexpr std::int32_t k2dWireframeStyle = 4;
constexpr std::int32_t kWireframeStyle = 5;
constexpr std::int32_t kInvisibleFaces = 0;
constexpr std::int32_t kIsolineEdges = 1;

/// The render settings classes: the base and the two renderers' own. This system has no class for them, so their
/// objects are proxies that keep the class of the file.
constexpr PvStringView kRenderSettingsClasses[] = {u"AcDbRenderSettings", u"AcDbMentalRayRenderSettings",
                                                   u"AcDbRapidRTRenderSettings"};

bool isRenderSettings(const PvDbObject& object)
{
    for (const PvRxClass* rxClass = object.originalClass(); rxClass; rxClass = rxClass->parent()) {
        if (std::ranges::find(kRenderSettingsClasses, rxClass->name()) != std::end(kRenderSettingsClasses))
            return true;
    }
    return false;
}

} // namespace

std::optional<bool> pvDbShadePlotObjectIsWireframe(PvDbObjectId shadePlotId)
{
    if (!shadePlotId.isValid())
        return std::nullopt;
    const auto object = shadePlotId.safeOpenObject<PvDbObject>();
    // Render settings plot rendered.
    if (isRenderSettings(*object))
        return false;
    const auto* style = pvCast<PvDbVisualStyle>(object.get());
    if (!style)
        throw PvError(PvResult::NotThatKindOfClass);
    return style->type() == k2dWireframeStyle || style->type() == kWireframeStyle ||
           (style->faceStyle().lightingModel() == kInvisibleFaces && style->edgeStyle().edgeModel() == kIsolineEdges);
}

bool PvDbPlotSettings::shadePlotIsWireframe() const
{
    return pvDbShadePlotObjectIsWireframe(shadePlotId()).value_or(true);
}
