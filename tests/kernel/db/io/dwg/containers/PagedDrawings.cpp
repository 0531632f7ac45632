#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"

#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

PagedDrawing::PagedDrawing(const std::string& name) : name(name)
{
    const std::string contents = fileContents(realDrawingsFolder() / name);
    bytes.assign(contents.begin(), contents.end());
    version = pvDwgVersionFromName(contents.substr(0, 6)).value();
}

std::unique_ptr<PvDwgContainer> PagedDrawing::open() const
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes(bytes);
    return PvDwgContainer::open(file, version);
}

std::vector<PagedDrawing> allPagedDrawings()
{
    std::vector<PagedDrawing> drawings;
    for (const char* folder : {"twins", "dwg"}) {
        for (const auto& path : realDrawings(folder, ".dwg")) {
            PagedDrawing drawing(folder / path.filename());
            if (drawing.version >= DwgVersion::R2004)
                drawings.push_back(std::move(drawing));
        }
    }
    return drawings;
}

std::optional<PvResult> failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PvError& error) {
        return error.code();
    }
    return std::nullopt;
}
