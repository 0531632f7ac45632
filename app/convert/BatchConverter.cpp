#include "app/convert/BatchConverter.h"

#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/OutputNames.h"
#include "app/host/ApplicationHost.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

namespace {

// The log's own lines.
constexpr PvStringView kStartLine = u"Start Convert...";
constexpr PvStringView kFinishLine = u"Finish.";
constexpr PvStringView kErrorLine = u"Error occurred!";
constexpr PvStringView kCanceledLine = u"User canceled!";

PvString displayed(const std::filesystem::path& path)
{
    return PvString::fromUtf8(path.native());
}

/// Stops serving the observer however the batch ends.
class Serving
{
public:
    Serving(ApplicationHost& host, ConversionObserver& observer, const ConversionOptions& options) : m_host(host)
    {
        host.serve(&observer, options.searchFolders);
        host.setThreadCount(options.threads);
    }
    ~Serving()
    {
        m_host.serve(nullptr, {});
        m_host.setThreadCount(1);
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

private:
    ApplicationHost& m_host;
};

/// The device's module begins to set itself up as it loads, and that runs beside the reading of the first drawing. A
/// module that cannot be loaded fails each drawing when it is drawn, as it would have.
void loadDeviceModule(const ConversionOptions& options)
{
    pvDynamicLinker().loadModule(options.deviceModule);
}

void requireOutputFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw PvError(PvResult::FileNotFound, displayed(folder) + u" is not a folder");
}

} // namespace

BatchConverter::BatchConverter() : m_host(std::make_unique<ApplicationHost>()) {}

BatchConverter::~BatchConverter() = default;

/// A drawing that fails here fails alone: the user sees why, and the batch goes on with the next one.
bool BatchConverter::convertAsChosen(const std::filesystem::path& file, const ConversionOptions& options,
                                     OutputNames& names, ConversionObserver& observer)
{
    try {
        const PvDbDatabasePtr drawing = readDrawing(*m_host, file);
        const DrawingChoice choice = observer.chooseLayouts(*drawing, file);
        if (!choice.converts) {
            observer.appendLog(PvString(kCanceledLine));
            return true;
        }
        exportLayouts(*drawing, file, options, names, choice.layouts);
        return !choice.stopsAsking;
    } catch (const PvError& error) {
        observer.reportFailure(error.description());
    }
    observer.appendLog(PvString(kErrorLine));
    return true;
}

bool BatchConverter::runBatch(std::span<const std::filesystem::path> files, const ConversionOptions& options,
                              ConversionObserver& observer)
{
    observer.appendLog(PvString(kStartLine));
    try {
        const Serving serving(*m_host, observer, options);
        requireOutputFolder(options.outputFolder);
        loadDeviceModule(options);
        OutputNames names(options.outputFolder, options.format);
        bool asks = options.choosesLayoutsPerDrawing;
        for (const std::filesystem::path& file : files) {
            observer.appendLog(displayed(file));
            if (!asks) {
                // Each drawing is read afresh, so that nothing of the one before it stays: not its plot styles either.
                const PvDbDatabasePtr drawing = readDrawing(*m_host, file);
                exportLayouts(*drawing, file, options, names, chosenLayouts(*drawing, options.layouts));
                continue;
            }
            asks = convertAsChosen(file, options, names, observer);
        }
        observer.appendLog(PvString(kFinishLine));
        return true;
    } catch (const PvError& error) {
        observer.reportFailure(error.description());
    } catch (const std::exception& error) {
        observer.reportFailure(PvString::fromUtf8(error.what()));
    } catch (...) {
        observer.reportFailure(u"An unknown error stopped the conversion");
    }
    observer.appendLog(PvString(kErrorLine));
    return false;
}
