/// The batch loop: converts a list of drawings into image files.
#pragma once

#include "app/convert/ConversionObserver.h"
#include "app/convert/ConversionOptions.h"

#include <memory>
#include <span>

class ApplicationHost;
class OutputNames;

/// The kernel is up for as long as this lives, so there is one at a time. It may be used from any one thread at a time.
class BatchConverter
{
public:
    BatchConverter();
    ~BatchConverter();

    /// Stops at the first file that fails, except while the observer chooses the layouts of each drawing: a drawing
    /// that fails then leaves "Error occurred!" and the batch goes on. True when the log ended in "Finish.". Never
    /// throws.
    bool runBatch(std::span<const std::filesystem::path> files, const ConversionOptions& options,
                  ConversionObserver& observer);

private:
    /// Whether to ask again for the next drawing: only a conversion that the user asked for and that succeeded
    /// may stop the asking.
    bool convertAsChosen(const std::filesystem::path& file, const ConversionOptions& options, OutputNames& names,
                         ConversionObserver& observer);

    std::unique_ptr<ApplicationHost> m_host;
};
