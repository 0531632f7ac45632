/// The batch loop: converts a list of drawings into image files.
#pragma once

#include "app/convert/ConversionObserver.h"
#include "app/convert/ConversionOptions.h"

#include <memory>
#include <span>

class ApplicationHost;

/// The kernel is up for as long as this lives, so there is one at a time. It may be used from any one thread at a time.
class BatchConverter
{
public:
    BatchConverter();
    ~BatchConverter();

    /// Stops at the first file that fails. True when the log ended in "Finish.". Never throws.
    bool runBatch(std::span<const std::filesystem::path> files, const ConversionOptions& options,
                  ConversionObserver& observer);

private:
    std::unique_ptr<ApplicationHost> m_host;
};
