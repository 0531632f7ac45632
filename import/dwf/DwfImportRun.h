/// One import's roads: the DWF 6 and DWFx packages, sheet by sheet into layouts, and the single W2D sheet.
#pragma once

#include "import/dwf/DwfProperties.h"
#include "import/dwf/package/DwfPackage.h"
#include "import/dwf/w2d/DwfNumberedNames.h"
#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "import/dwf/w2d/reader/W2dReader.h"
#include "kernel/db/loading/PvDwfImporter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

class PvDbHostAppProgressMeter;
class W3dModelImport;

/// The host's progress meter for one road: 100 steps, shared evenly among the sheets and models of a package, each
/// one's share metered by the bytes of it read.
class ImportProgress
{
public:
    static constexpr int kSteps = 100;

    explicit ImportProgress(PvDbHostAppProgressMeter& meter);
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    int steps() const { return m_steps; }
    /// Meters steps until there are `steps`, never more than kSteps.
    void advanceTo(int steps);
    /// Whether `advanceTo(steps)` would meter a step.
    bool advancesTo(int steps) const { return std::min(steps, kSteps) > m_steps; }
    bool meterLooksAtDrawing() const;

private:
    PvDbHostAppProgressMeter& m_meter;
    int m_steps = 0;
};

/// Feeds the import's steps from the bytes of a stream read: what share of the steps a count of bytes stands for is the
/// meter's own.
class DwfBytesMeter : public W2dReadProgress
{
public:
    void bytesRead(std::size_t bytes) final;
    bool advancesAt(std::size_t bytes) const final;
    bool looksAtDrawing() const final { return m_progress.meterLooksAtDrawing(); }

protected:
    explicit DwfBytesMeter(ImportProgress& progress) : m_progress(progress) {}

private:
    /// The steps reached once `bytes` have been read; none where the stream has no length to count them by.
    virtual std::optional<int> stepsAt(std::size_t bytes) const = 0;

    ImportProgress& m_progress;
};

/// Meters the build pass of a single sheet: the percentage of the input's bytes read, to the nearest step.
class DwfStreamMeter final : public DwfBytesMeter
{
public:
    DwfStreamMeter(ImportProgress& progress, std::size_t length) : DwfBytesMeter(progress), m_length(length) {}

private:
    std::optional<int> stepsAt(std::size_t bytes) const override;

    std::size_t m_length;
};

/// Meters the build pass of one graphic resource of a package's sheet: the sheet's share of the steps, by the bytes
/// of the resource read, counted on from `base`, the steps at which the resources of its role began.
class ProgressMonitor final : public DwfBytesMeter
{
public:
    ProgressMonitor(ImportProgress& progress, std::size_t available, int sheetCount, int base);

private:
    std::optional<int> stepsAt(std::size_t bytes) const override;

    std::size_t m_available;
    double m_scale;
    int m_base;
};

class DwfImportRun
{
public:
    using Result = PvDwfImporter::Result;

    /// The settings' database must be set. "Background" is written into the settings.
    DwfImportRun(DwfSettings& settings, PvStreamBuf& input);
    ~DwfImportRun();

    Result import();
    /// Why the import failed, when it says.
    const PvString& failureReason() const { return m_failureReason; }

private:
    enum class Pass { Measure, Build };
    struct Sheet;

    Result importSingleSheet(std::span<const std::uint8_t> bytes);
    Result importPackage(std::span<const std::uint8_t> bytes, DwfPackage::Format format);
    /// A descriptor whose text cannot be read costs the section its paper and properties, not the import. One whose
    /// entry is damaged costs the section, as damaged graphics do, since the sheet's name and paper are in it: answers
    /// false then.
    bool readDescriptor(const DwfPackage& package, DwfSection& section);
    /// Tells the host that the sheet is lost, and why.
    void warnSheetLost(const DwfSection& section, const PvError& error);
    Result importSheet(const DwfPackage& package, DwfSection& section);
    /// Starts inflating the sheet's large graphics while its descriptor, layout and raster overlays are read.
    void startInflatingGraphics(const DwfPackage& package, const DwfSection& section);
    Result importW2dResources(const DwfPackage& package, const DwfSection& section, std::string_view role, Pass pass);
    Result importXamlResources(const DwfPackage& package, const DwfSection& section, std::string_view role, Pass pass,
                               const DwfPaper& paper);
    /// The section's raster overlays become raster images that keep the image files' bytes.
    void importRasterOverlays(const DwfPackage& package, const DwfSection& section);
    /// The section's 3D model becomes blocks of the drawing, inserted in model space.
    Result importW3dModel(const DwfPackage& package, DwfSection& section, ImportProgress& progress, int sheetCount);
    void setTargetLayout(PvDbObjectId layout);
    /// The bytes of a zip entry of the sheet being read, extracted when a pass first asks for them and kept for the
    /// other pass.
    std::span<const std::uint8_t> sheetPart(const DwfPackage& package, const std::string& part);

    /// The name of the layout that a sheet asks for: its "Layout Name" property, else its title, else its section's
    /// name; empty when all are taken.
    PvString findLayoutName(const DwfSection& section) const;
    /// Makes the layout of that name the reader's target, or a new one when it is taken or missing.
    void selectOrCreateLayout(PvString name);
    bool isUsedLayoutName(PvStringView name) const;

    /// Keeps the first reason that a stream of the import stopped short for.
    void note(const PvDwfSheetReport& report, Pass pass);
    /// Whether damage left the drawing nothing to draw: no sheet made anything, or what they made draws nothing, as the
    /// clip of a viewport whose graphics were lost. Asked once the last sheet has ended.
    bool damageLeftNothing();
    Result fail(Result result, PvString reason);
    std::size_t entitiesInTarget() const;

    DwfSettings& m_settings;
    PvDbDatabase& m_database;
    PvStreamBuf& m_input;
    PvDwfSheetReader m_reader;
    PvDbObjectId m_targetLayout;
    /// The layouts that sheets of this import went into, so that no two share one.
    std::set<PvString, PvNoCaseLess> m_usedLayoutNames;
    /// The numbers of the layouts "Layout1", "Layout2" and so on that sheets without a name of their own went into.
    DwfNumberedNames m_newLayoutNumbers;
    /// Whether a sheet of this import has made anything, and the first damage that any of them met.
    bool m_madeSomething = false;
    std::size_t m_entitiesBefore = 0;
    PvString m_firstDamage;
    PvString m_failureReason;
    /// The entries of the sheet being read, by their names; let go when the sheet is done.
    std::map<std::string, DwfEntryBytes, std::less<>> m_sheetParts;
    /// The entries of the sheet's graphics that began to inflate before the sheet was measured, by their names.
    std::map<std::string, std::unique_ptr<DwfArrivingEntry>, std::less<>> m_inflating;
    /// The meter of a package's road, and the number of sheets and models that share its steps.
    ImportProgress* m_progress = nullptr;
    int m_sheetCount = 1;
    /// The steps at which the section being read began: each of its resources meters the section's share from there,
    /// so that a sheet of several roles takes no share of the next.
    int m_sectionBase = 0;
    /// The segments of the import's 3D models, which all its eModel sections share; made with the first.
    std::unique_ptr<W3dModelImport> m_models;
};
