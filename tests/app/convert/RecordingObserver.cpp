#include "tests/app/convert/RecordingObserver.h"

#include "tests/support/TemporaryFolder.h"

RecordingObserver convert(std::vector<std::filesystem::path> files, ConversionOptions options)
{
    RecordingObserver observer;
    BatchConverter().runBatch(files, options, observer);
    return observer;
}

RecordingObserver convertInto(const TemporaryFolder& folder, const std::filesystem::path& name, std::string_view bytes,
                              ConversionOptions options)
{
    const std::filesystem::path drawing = folder.write(name, bytes);
    std::filesystem::remove_all(folder.path() / "out");
    std::filesystem::create_directory(folder.path() / "out");
    options.outputFolder = folder.path() / "out";
    return convert({drawing}, options);
}
