#include "tests/app/convert/RecordingObserver.h"

RecordingObserver convert(std::vector<std::filesystem::path> files, ConversionOptions options)
{
    RecordingObserver observer;
    BatchConverter().runBatch(files, options, observer);
    return observer;
}
