#include "import/dwf/DwfImportRun.h"

#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "import/dwf/w2d/reader/W2dReader.h"
#include "import/dwf/w3d/W3dModelImport.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvDbPlottedInk.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Result = PvDwfImporter::Result;

/// The paper of a sheet whose descriptor gives none: US Letter upright, in millimetres, as single precision keeps it.
constexpr double kDefaultSheetWidth = 215.89999389648;
constexpr double kDefaultSheetHeight = 279.39999389648;
constexpr std::uint32_t kDefaultSheetColour = 0xffffff;

/// New layouts are named this, followed by the smallest number from 1 that no layout has.
constexpr PvStringView kNewLayoutPrefix = u"Layout";
constexpr std::string_view kLayoutNameProperty = "Layout Name";
constexpr std::string_view kDrawingCategory = "AutoCAD Drawing";

PvString fromUtf8(std::string_view text)
{
    return PvString::fromUtf8(text);
}

/// The stream's bytes from its start, in place when it lies in memory.
struct InputBytes {
    explicit InputBytes(PvStreamBuf& stream)
    {
        if (const std::optional<std::span<const std::uint8_t>> whole = stream.contiguousBytes()) {
            bytes = *whole;
            return;
        }
        const std::uint64_t position = stream.tell();
        stream.rewind();
        copy = stream.readBytes(stream.length());
        stream.seek(static_cast<std::int64_t>(position));
        bytes = copy;
    }

    PvBinaryData copy;
    std::span<const std::uint8_t> bytes;
};

/// The kind of what follows the stream's position: a stream need not stand at its start.
PvDwfKind classifyDwfStream(PvStreamBuf& stream)
{
    const std::uint64_t position = stream.tell();
    const PvBinaryData start = stream.readBytes(std::min<std::uint64_t>(stream.remaining(), kDwfKindTestSize));
    stream.seek(static_cast<std::int64_t>(position));
    return pvDwfKindOf(start);
}

/// What the images of a raster overlay are shown with.
constexpr std::uint8_t kNeutralBrightness = 50;
constexpr std::uint8_t kNeutralContrast = 50;

/// The last step of an href, after its last backslash or slash.
std::string_view fileNameOf(std::string_view href)
{
    const std::size_t slash = href.find_last_of("\\/");
    return slash == std::string_view::npos ? href : href.substr(slash + 1);
}

/// Whether a side of an image, of this length in pixels, can be truncated to an int; a NaN cannot.
bool isPixelLength(double length)
{
    return length >= 0 && length < static_cast<double>(std::numeric_limits<int>::max()) + 1;
}

/// Null when a layout cannot have the name (a sheet's title may hold any character, and any number of them).
PvDbObjectId createLayoutNamed(PvDbDatabase& database, const PvString& name)
{
    try {
        return pvDbCreateLayout(database, name);
    } catch (const PvError& error) {
        if (error.code() != PvResult::InvalidLayoutName && error.code() != PvResult::InvalidInput)
            throw;
        return {};
    }
}

/// {a, b, c, d, e, f} of x' = a x + c y + e, y' = b x + d y + f, from the rows of the resource's 4 x 4 transform.
std::array<double, 6> pageTransformOf(const DwfResource& resource)
{
    if (!resource.transform)
        return {1, 0, 0, 1, 0, 0};
    const std::array<double, 16>& m = *resource.transform;
    return {m[0], m[1], m[4], m[5], m[12], m[13]};
}

} // namespace

ImportProgress::ImportProgress(PvDbHostAppProgressMeter& meter) : m_meter(meter)
{
    m_meter.start({});
    m_meter.setLimit(kSteps);
}

ImportProgress::~ImportProgress()
{
    m_meter.stop();
}

bool ImportProgress::meterLooksAtDrawing() const
{
    return m_meter.looksAtDrawing();
}

void ImportProgress::advanceTo(int steps)
{
    for (; m_steps < std::min(steps, kSteps); ++m_steps)
        m_meter.meterProgress();
}

void DwfBytesMeter::bytesRead(std::size_t bytes)
{
    if (const std::optional<int> steps = stepsAt(bytes))
        m_progress.advanceTo(*steps);
}

bool DwfBytesMeter::advancesAt(std::size_t bytes) const
{
    const std::optional<int> steps = stepsAt(bytes);
    return steps && m_progress.advancesTo(*steps);
}

std::optional<int> DwfStreamMeter::stepsAt(std::size_t bytes) const
{
    if (m_length == 0)
        return std::nullopt;
    const double percent = static_cast<double>(bytes) * ImportProgress::kSteps / static_cast<double>(m_length);
    return static_cast<int>(std::lround(percent));
}

ProgressMonitor::ProgressMonitor(ImportProgress& progress, std::size_t available, int sheetCount, int base)
    : DwfBytesMeter(progress), m_available(available),
      m_scale(static_cast<double>(ImportProgress::kSteps) / std::max(sheetCount, 1)), m_base(base)
{}

std::optional<int> ProgressMonitor::stepsAt(std::size_t bytes) const
{
    if (m_available == 0)
        return std::nullopt;
    const double steps = static_cast<double>(bytes) * m_scale / static_cast<double>(m_available);
    return m_base + static_cast<int>(steps);
}

DwfImportRun::DwfImportRun(DwfSettings& settings, PvStreamBuf& input)
    : m_settings(settings), m_database(*settings.database), m_input(input),
      m_reader(*settings.database,
               {settings.preserveColorIndices, settings.useStableImageNames, settings.processGradients})
{}

DwfImportRun::~DwfImportRun() = default;

Result DwfImportRun::import()
{
    const PvDwfKind kind = classifyDwfStream(m_input);
    if (kind == PvDwfKind::Unknown)
        return fail(Result::BadFile, m_input.length() == 0
                                         ? u"the file is empty"
                                         : u"it begins as no DWF 6, DWFx or W2D file of version 6 or later does");
    const InputBytes input(m_input);
    // An import gives the drawing its contents, as a file load does: what it builds is not recorded for undo.
    const PvDbUndoSuppression withoutUndo(m_database);
    try {
        switch (kind) {
        case PvDwfKind::Package: return importPackage(input.bytes, DwfPackage::Format::Dwf6);
        case PvDwfKind::Zip: return importPackage(input.bytes, DwfPackage::Format::Dwfx);
        case PvDwfKind::W2dSheet:
        case PvDwfKind::OldSheet: return importSingleSheet(input.bytes);
        case PvDwfKind::Unknown: break;
        }
    } catch (const PvError& error) {
        if (error.code() == PvResult::PasswordIsIncorrect)
            return fail(Result::WrongPassword, error.message());
        if (error.code() == PvResult::UnsupportedFileFormat)
            return fail(Result::BadFile, error.message());
        throw;
    }
    return Result::BadFile;
}

Result DwfImportRun::fail(Result result, PvString reason)
{
    m_failureReason = std::move(reason);
    return result;
}

void DwfImportRun::note(const PvDwfSheetReport& report, Pass pass)
{
    if (report.complete) {
        m_madeSomething = m_madeSomething || pass == Pass::Build;
        return;
    }
    // The builder has told the host where the stream stopped; what counts here is whether the sheet holds anything.
    if (m_firstDamage.isEmpty())
        m_firstDamage = report.reason;
    if (!m_madeSomething)
        m_madeSomething = entitiesInTarget() > m_entitiesBefore;
}

std::size_t DwfImportRun::entitiesInTarget() const
{
    const auto layout = m_targetLayout.openObject<PvDbLayout>();
    if (!layout)
        return 0;
    const auto block = layout->getBlockTableRecordId().openObject<PvDbBlockTableRecord>();
    if (!block)
        return 0;
    std::size_t count = 0;
    for (auto it = block->newIterator(); !it.done(); it.step())
        ++count;
    return count;
}

void DwfImportRun::setTargetLayout(PvDbObjectId layout)
{
    m_targetLayout = layout;
    m_reader.setTargetLayout(layout);
    // A layout that becomes current for the first time gets its viewport, which is not the sheet's.
    m_entitiesBefore = entitiesInTarget();
}

Result DwfImportRun::importSingleSheet(std::span<const std::uint8_t> bytes)
{
    setTargetLayout(pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(m_database)));
    PvFlatMemStream measured(bytes);
    note(m_reader.measure(measured), Pass::Measure);
    m_reader.applyPaperPlotSettings(m_settings.paperWidth, m_settings.paperHeight, PvDwfPaperUnits::Millimetres);
    m_reader.computeSheetTransform();
    ImportProgress progress(m_database.appServices()->progressMeter());
    DwfStreamMeter meter(progress, bytes.size());
    PvFlatMemStream built(bytes);
    const PvDwfSheetReport report = m_reader.build(built, &meter);
    note(report, Pass::Build);
    if (const std::optional<std::int32_t> background = m_reader.background())
        m_settings.background = *background;
    m_reader.endSheet();
    if (damageLeftNothing())
        return fail(Result::BadFile, m_firstDamage);
    return Result::Success;
}

Result DwfImportRun::importPackage(std::span<const std::uint8_t> bytes, DwfPackage::Format format)
{
    DwfPackage package(bytes, format, m_settings.password.toUtf8());
    std::vector<DwfSection>& sections = package.sections();
    int count = static_cast<int>(std::ranges::count_if(
        sections, [](const DwfSection& section) { return section.isEPlot() || section.isEModel(); }));
    const std::int32_t layoutNumber = m_settings.layoutNumber;
    if (layoutNumber > count)
        return fail(Result::Failure, pvFormat(u"the package has no sheet %d", layoutNumber));
    if (layoutNumber != -1)
        count = 1;

    ImportProgress progress(m_database.appServices()->progressMeter());
    m_progress = &progress;
    m_sheetCount = count;
    const PvScopeExit withoutMeter([this] { m_progress = nullptr; });
    const double share = static_cast<double>(ImportProgress::kSteps) / std::max(count, 1);
    int ePlotIndex = 0;
    for (DwfSection& section : sections) {
        const int base = progress.steps();
        m_sectionBase = base;
        Result result = Result::Success;
        if (section.isEPlot()) {
            const bool wanted = layoutNumber == -1 || ePlotIndex == layoutNumber;
            ++ePlotIndex;
            if (!wanted)
                continue;
            result = importSheet(package, section);
        } else if (section.isEModel() && m_settings.importW3d) {
            result = importW3dModel(package, section, progress, count);
        } else {
            continue;
        }
        if (result != Result::Success)
            return result;
        // A section whose bytes no stream meter counted, as a DWFx page's XAML, takes its share once it is done.
        progress.advanceTo(base + static_cast<int>(share));
    }
    if (damageLeftNothing())
        return fail(Result::BadFile, m_firstDamage);
    return Result::Success;
}

bool DwfImportRun::damageLeftNothing()
{
    return !m_firstDamage.isEmpty() && (!m_madeSomething || !PvDbPlottedInk(m_database).layoutsDrawAnything());
}

bool DwfImportRun::readDescriptor(const DwfPackage& package, DwfSection& section)
{
    bool isExtracted = false;
    try {
        const PvBinaryData descriptor = package.descriptorOf(section);
        isExtracted = true;
        package.readDescriptor(section, descriptor);
    } catch (const PvError& error) {
        if (error.code() == PvResult::PasswordIsIncorrect)
            throw;
        // An entry that is there and fails its CRC or inflation is damage; one that the package lacks describes
        // nothing, as one whose text cannot be read.
        if (!isExtracted && error.code() == PvResult::UnsupportedFileFormat && package.holdsDescriptorOf(section)) {
            warnSheetLost(section, error);
            if (m_firstDamage.isEmpty())
                m_firstDamage = error.message();
            return false;
        }
        m_database.warning(pvFormat(u"The descriptor of the DWF section \"%ls\" cannot be read: %ls",
                                    fromUtf8(section.title), error.message()));
    }
    return true;
}

void DwfImportRun::warnSheetLost(const DwfSection& section, const PvError& error)
{
    m_database.warning(
        pvFormat(u"The DWF sheet \"%ls\" cannot be read: %ls", fromUtf8(section.title), error.message()));
}

Result DwfImportRun::importSheet(const DwfPackage& package, DwfSection& section)
{
    const PvScopeExit stopInflating([this] { m_inflating.clear(); });
    if (package.format() == DwfPackage::Format::Dwf6)
        startInflatingGraphics(package, section);
    if (!readDescriptor(package, section))
        return Result::Success;
    DwfPaper paper{kDefaultSheetWidth, kDefaultSheetHeight, false, kDefaultSheetColour};
    if (section.paper)
        paper = *section.paper;
    m_settings.background = swapRedAndBlue(static_cast<std::int32_t>(paper.argb & 0xffffff));
    selectOrCreateLayout(findLayoutName(section));

    Result result = Result::Success;
    try {
        importRasterOverlays(package, section);
        const bool isXaml = package.format() == DwfPackage::Format::Dwfx;
        const auto draw = [&](std::string_view role, Pass pass) {
            if (result == Result::Success)
                result = isXaml ? importXamlResources(package, section, role, pass, paper)
                                : importW2dResources(package, section, role, pass);
        };
        draw(DwfNames::kStreamingGraphics, Pass::Measure);
        draw(DwfNames::kVectorOverlay, Pass::Measure);
        m_reader.applyPaperPlotSettings(paper.width, paper.height,
                                        paper.inInches ? PvDwfPaperUnits::Inches : PvDwfPaperUnits::Millimetres);
        m_reader.computeSheetTransform();
        draw(DwfNames::kStreamingGraphics, Pass::Build);
        draw(DwfNames::kVectorOverlay, Pass::Build);
        if (!isXaml) {
            draw(DwfNames::kVectorMarkup, Pass::Build);
            // The sheet's graphics say where they lie on its paper, which the layout then shows whole.
            const std::vector<const DwfResource*> graphics = section.resourcesOfRole(DwfNames::kStreamingGraphics);
            if (section.paper && !graphics.empty() && graphics.front()->transform)
                m_reader.showPaper(pageTransformOf(*graphics.front()), paper.width, paper.height);
        }
    } catch (const PvError& error) {
        // A resource that cannot be extracted costs its sheet, not the package; a wrong password costs all.
        if (error.code() != PvResult::UnsupportedFileFormat)
            throw;
        warnSheetLost(section, error);
        note({false, error.message()}, Pass::Build);
    }
    if (const std::optional<std::int32_t> background = m_reader.background())
        m_settings.background = *background;
    m_reader.endSheet();
    m_sheetParts.clear();
    return result;
}

void DwfImportRun::startInflatingGraphics(const DwfPackage& package, const DwfSection& section)
{
    // The graphics that the package's table of contents lists; the descriptor may name others, which start when the
    // sheet is measured. An entry that cannot start here starts there again, and fails there as it would have.
    for (const DwfResource* resource : section.resourcesOfRole(DwfNames::kStreamingGraphics)) {
        if (resource->mime == DwfNames::kSecuredW2d)
            continue;
        const std::string part = package.partName(resource->href);
        if (m_inflating.contains(part))
            continue;
        try {
            if (std::unique_ptr<DwfArrivingEntry> arriving = package.startReadingPart(part))
                m_inflating.emplace(part, std::move(arriving));
        } catch (const PvError&) {
            continue;
        }
    }
}

std::span<const std::uint8_t> DwfImportRun::sheetPart(const DwfPackage& package, const std::string& part)
{
    auto found = m_sheetParts.find(part);
    if (found == m_sheetParts.end())
        found = m_sheetParts.emplace(part, package.readPart(part)).first;
    return found->second;
}

namespace {

/// A W2D stream whose entry is still inflating: the reader waits on the bytes that have not arrived.
class ArrivingStream final : public PvFlatMemStream, public W2dByteSource
{
public:
    explicit ArrivingStream(DwfArrivingEntry& entry) : PvFlatMemStream(std::span<const std::uint8_t>()), m_entry(entry)
    {}

    std::span<const std::uint8_t> awaitBytes(std::size_t size) override { return m_entry.await(size); }

private:
    DwfArrivingEntry& m_entry;
};

} // namespace

Result DwfImportRun::importW2dResources(const DwfPackage& package, const DwfSection& section, std::string_view role,
                                        Pass pass)
{
    for (const DwfResource* resource : section.resourcesOfRole(role)) {
        if (resource->mime == DwfNames::kSecuredW2d)
            return fail(Result::SecuredResource, fromUtf8(resource->href));
        const std::string part = package.partName(resource->href);
        if (pass == Pass::Measure && !m_sheetParts.contains(part)) {
            // The extents pass reads a large entry while it inflates. The entry's damage counts as it would have
            // before the pass, and the pass's measures go with the sheet.
            std::unique_ptr<DwfArrivingEntry> arriving;
            if (auto early = m_inflating.extract(part))
                arriving = std::move(early.mapped());
            else
                arriving = package.startReadingPart(part);
            if (arriving) {
                ArrivingStream stream(*arriving);
                const PvDwfSheetReport report = m_reader.measure(stream);
                m_sheetParts.emplace(part, arriving->finish());
                note(report, pass);
                continue;
            }
        }
        const std::span<const std::uint8_t> bytes = sheetPart(package, part);
        PvFlatMemStream stream(bytes);
        if (pass == Pass::Measure) {
            note(m_reader.measure(stream), pass);
        } else if (m_progress) {
            ProgressMonitor meter(*m_progress, bytes.size(), m_sheetCount, m_sectionBase);
            note(m_reader.build(stream, &meter), pass);
        } else {
            note(m_reader.build(stream), pass);
        }
    }
    return Result::Success;
}

namespace {

/// The parts of a section that a DWFx page names, by a path relative to the page: "./name" or "name".
class SectionParts final : public PvDwfPartSource
{
public:
    using Extract = std::function<std::span<const std::uint8_t>(const std::string& part)>;

    SectionParts(const DwfPackage& package, const DwfSection& section, Extract extract)
        : m_package(package), m_section(section), m_extract(std::move(extract))
    {}

    PvSmartPtr<PvStreamBuf> openPart(std::u16string_view path) override
    {
        const std::string text = PvString(path).toUtf8();
        const bool dotted = text.starts_with("./");
        if (!dotted && text.find('/') != std::string::npos)
            return nullptr;
        const std::string name = dotted ? text.substr(2) : text;
        const DwfResource* found = m_section.resourceByHref(name);
        if (!found && !m_section.resources.empty()) {
            const std::string& first = m_section.resources.front().href;
            const std::size_t slash = first.rfind('/');
            found = m_section.resourceByHref(first.substr(0, slash == std::string::npos ? 0 : slash + 1) + name);
        }
        if (!found)
            return nullptr;
        try {
            // A copy of its own: what the page makes of a part, an image's definition, may keep the stream.
            const std::span<const std::uint8_t> bytes = m_extract(m_package.partName(found->href));
            return pvCreate<PvFlatMemStream>(PvBinaryData(bytes.begin(), bytes.end()));
        } catch (const PvError& error) {
            if (error.code() != PvResult::UnsupportedFileFormat)
                throw;
            return nullptr;
        }
    }

private:
    const DwfPackage& m_package;
    const DwfSection& m_section;
    Extract m_extract;
};

} // namespace

Result DwfImportRun::importXamlResources(const DwfPackage& package, const DwfSection& section, std::string_view role,
                                         Pass pass, const DwfPaper& paper)
{
    for (const DwfResource* resource : section.resourcesOfRole(role)) {
        const auto extract = [&](const std::string& part) { return sheetPart(package, part); };
        PvFlatMemStream xaml(extract(package.partName(resource->href)));
        std::optional<PvFlatMemStream> extension;
        const auto link = std::ranges::find(resource->relationships, DwfPackage::kGraphicsExtensionRelationship,
                                            &DwfRelationship::type);
        if (link != resource->relationships.end()) {
            const bool inSection = std::ranges::any_of(
                section.resources, [&](const DwfResource& r) { return package.partName(r.href) == link->target; });
            if (inSection)
                extension.emplace(extract(link->target));
        }
        SectionParts parts(package, section, extract);
        const PvDwfXamlPage page{
            &xaml, extension ? &*extension : nullptr, &parts, pageTransformOf(*resource), paper.width, paper.height};
        note(pass == Pass::Measure ? m_reader.measure(page) : m_reader.build(page), pass);
    }
    return Result::Success;
}

void DwfImportRun::importRasterOverlays(const DwfPackage& package, const DwfSection& section)
{
    for (const DwfResource* resource : section.resourcesOfRole(DwfNames::kRasterOverlay)) {
        if (resource->kind != DwfResource::Kind::Image)
            continue;
        const std::array<double, 4> e = resource->extents.value_or(std::array<double, 4>{});
        const double width = std::abs(e[2] - e[0]);
        const double height = std::abs(e[3] - e[1]);
        if (!resource->extents || !isPixelLength(width) || !isPixelLength(height)) {
            m_database.warning(pvFormat(u"The raster overlay \"%ls\" of the DWF sheet \"%ls\" was left out: its "
                                        u"extents give it no size in pixels.",
                                        fromUtf8(resource->href), fromUtf8(section.title)));
            continue;
        }
        const EmbeddedImage embedded =
            createEmbeddedImageDef(m_database, pvCreate<PvFlatMemStream>(package.read(resource->href)),
                                   static_cast<int>(width), static_cast<int>(height), false);
        embedded.definition->setStableName(fromUtf8(fileNameOf(resource->href)));

        const auto image = pvCreate<PvDbRasterImage>();
        const auto layout = m_targetLayout.safeOpenObject<PvDbLayout>();
        layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(image);
        image->setImageDefId(embedded.id);
        std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (resource->transform)
            m = *resource->transform;
        image->setOrientation(PvGePoint3d(m[12], m[13], m[14]), PvGeVector3d(m[0], m[1], m[2]) * width,
                              PvGeVector3d(m[4], m[5], m[6]) * height);
        image->setDisplayFlag(PvDbRasterImage::kShow | PvDbRasterImage::kShowUnaligned, true);
        image->setBrightness(kNeutralBrightness);
        image->setContrast(kNeutralContrast);
        const PvGePoint2d corners[] = {{0, 0}, {width, height}};
        image->setClipBoundary(corners);
    }
}

Result DwfImportRun::importW3dModel(const DwfPackage& package, DwfSection& section, ImportProgress& progress,
                                    int sheetCount)
{
    if (!readDescriptor(package, section))
        return Result::Success;
    const std::vector<const DwfResource*> models = section.resourcesOfRole(DwfNames::k3dGraphics);
    if (models.empty() || models.front()->kind != DwfResource::Kind::Graphic)
        return fail(Result::BadFile, pvFormat(u"the model \"%ls\" has no 3D graphics", fromUtf8(section.title)));
    if (models.front()->mime == DwfNames::kSecuredW3d)
        return fail(Result::SecuredResource, fromUtf8(models.front()->href));

    const PvBinaryData stream = package.read(models.front()->href);
    if (!m_models)
        m_models = std::make_unique<W3dModelImport>(m_database, m_reader);
    const int base = progress.steps();
    const double share = static_cast<double>(ImportProgress::kSteps) / std::max(sheetCount, 1);
    const W3dParseReport report = m_models->importStream(
        stream, [&](double fraction) { progress.advanceTo(base + static_cast<int>(fraction * share)); });
    // What the stream could not give costs the model that part, not the import.
    for (const std::string& warning : report.warnings)
        m_database.warning(pvFormat(u"The 3D model \"%ls\" of the DWF file is read in part: %ls",
                                    fromUtf8(section.title), fromUtf8(warning)));
    return Result::Success;
}

PvString DwfImportRun::findLayoutName(const DwfSection& section) const
{
    std::optional<std::string_view> property = section.property(kLayoutNameProperty, "");
    if (!property)
        property = section.property(kLayoutNameProperty, kDrawingCategory);
    if (!property)
        return {};
    PvString name = fromUtf8(property->empty() ? std::string_view(section.title) : *property);
    if (isUsedLayoutName(name))
        name = fromUtf8(section.name);
    if (isUsedLayoutName(name))
        name.clear();
    return name;
}

bool DwfImportRun::isUsedLayoutName(PvStringView name) const
{
    // In any letter case: the layouts are found by their names in any case, and two sheets never share one.
    return m_usedLayoutNames.contains(name);
}

void DwfImportRun::selectOrCreateLayout(PvString name)
{
    const bool used = isUsedLayoutName(name);
    PvDbObjectId layoutId;
    if (!name.isEmpty() && !used)
        layoutId = pvDbFindLayoutNamed(m_database, name);
    if (layoutId.isNull() && !name.isEmpty() && !used)
        layoutId = createLayoutNamed(m_database, name);
    if (layoutId.isNull()) {
        const auto nameOf = [](std::int64_t number) { return pvFormat(u"%ls%d", kNewLayoutPrefix, number); };
        name = nameOf(m_newLayoutNumbers.take(
            1, [&](std::int64_t number) { return !pvDbFindLayoutNamed(m_database, nameOf(number)).isNull(); }));
        layoutId = pvDbCreateLayout(m_database, name);
    }
    setTargetLayout(layoutId);
    m_usedLayoutNames.insert(std::move(name));
}
