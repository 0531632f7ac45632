#include "kernel/layout/plot/PvPlotSettingsValidatorModule.h"

#include "kernel/db/host/PvDwgModule.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/plot/PvPlotMedia.h"
#include "kernel/layout/plot/PvPrinterInfo.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

PV_DEFINE_CLASS(PvDbPlotSettingsValidatorPE);

namespace {

constexpr const char* kStyleSheetFolderVariable = "PVPLOTSTYLEPATHS";
/// The colour-dependent tables come first, then the named ones.
constexpr PvStringView kStyleSheetExtensions[] = {u".ctb", u".stb"};
constexpr PvStringView kPdfDefaultMedia = u"ANSI A (11.00 x 8.50 Inches)";

bool isPdfDevice(PvStringView device)
{
    return pvEqualsNoCase(device, PvPlotSettingsValidatorPEImpl::kPdfDevice);
}

PvPlotMediaRecord recordOf(const PvPlotMedia& paper)
{
    const PvPaperMargins& margins = paper.margins;
    return {
        .canonicalName = PvString(paper.canonicalName),
        .localName = paper.displayName(),
        .width = paper.width,
        .height = paper.height,
        .leftMargin = margins.left,
        .topMargin = margins.top,
        .rightMargin = margins.right,
        .bottomMargin = margins.bottom,
        .units = paper.units == PvPlotPaperUnits::Inches ? PvPlotMediaRecord::Units::Inches
                                                         : PvPlotMediaRecord::Units::Millimeters,
    };
}

} // namespace

PvResult PvPlotSettingsValidatorPEImpl::getDeviceList(PvArray<PvString>& devices) const
{
    if (const PvResult result = pvPsvEnumPrinters(m_printers, devices); result != PvResult::Ok)
        return result;
    devices.push_back(PvString(kPdfDevice));
    return PvResult::Ok;
}

/// The table gives the PDF device's margins whether they are asked for or not. A printer's papers replace the
/// records; the PDF device's are appended.
PvResult PvPlotSettingsValidatorPEImpl::getMediaList(PvStringView device, PvArray<PvPlotMediaRecord>& media,
                                                     bool measureMargins) const
{
    if (!isPdfDevice(device))
        return pvPsvPrinterMediaList(m_printers, device, media, measureMargins);
    for (const PvPlotMedia& paper : pvPdfDevicePapers())
        media.push_back(recordOf(paper));
    return PvResult::Ok;
}

PvResult PvPlotSettingsValidatorPEImpl::getDefaultMedia(PvStringView device, PvString& media) const
{
    if (!isPdfDevice(device))
        return pvPsvDefaultPrinterMedia(m_printers, device, media);
    media = PvString(kPdfDefaultMedia);
    return PvResult::Ok;
}

/// Margins are measured on a printer's paper; the PDF device is no printer, and its table has them all.
PvResult PvPlotSettingsValidatorPEImpl::getMediaMargins(PvStringView device, PvPlotMediaRecord& media) const
{
    return pvPsvPrinterMediaList(m_printers, device, media);
}

PvResult PvPlotSettingsValidatorPEImpl::getStyleSheetList(PvArray<PvString>& fileNames) const
{
    // Without the variable the folder is the root, as an empty folder before "\*.ctb" names it.
    const char* variable = std::getenv(kStyleSheetFolderVariable);
    const std::filesystem::path folder = variable && *variable ? variable : "/";
    // One reading of the folder, each kind in its order there; only a file of either kind is asked what it is.
    std::array<PvArray<PvString>, std::size(kStyleSheetExtensions)> ofKind;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        const PvString extension = PvString::fromUtf8(path.extension().string());
        const auto kind = std::ranges::find_if(kStyleSheetExtensions,
                                               [&](PvStringView wanted) { return extension.equalsNoCase(wanted); });
        if (kind != std::end(kStyleSheetExtensions) && entry.is_regular_file(error))
            ofKind[kind - std::begin(kStyleSheetExtensions)].push_back(PvString::fromUtf8(path.filename().string()));
    }
    for (const PvArray<PvString>& names : ofKind)
        fileNames.insert(fileNames.end(), names.begin(), names.end());
    return PvResult::Ok;
}

PvPlotSettingsValidatorModule::PvPlotSettingsValidatorModule() : m_extension(pvCreate<PvPlotSettingsValidatorPEImpl>())
{}

void PvPlotSettingsValidatorModule::initApp()
{
    const PvRxClass* validator = PvDbPlotSettingsValidator::classDescriptor();
    if (!pvClassDictionary().has(validator->name()))
        throw PvError(PvResult::NotInitializedYet);
    // The database's module stays while this one is loaded.
    m_databaseModule = pvDynamicLinker().findModule(kDatabaseModule);
    validator->addExtension(PvDbPlotSettingsValidatorPE::classDescriptor(), m_extension);
}

void PvPlotSettingsValidatorModule::uninitApp()
{
    PvDbPlotSettingsValidator::classDescriptor()->removeExtension(PvDbPlotSettingsValidatorPE::classDescriptor());
    m_databaseModule = nullptr;
}
