#include "app/convert/DrawingSearch.h"

#include "kernel/runtime/PvString.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

bool isWanted(const fs::path& file, const DrawingSearch& search)
{
    const PvString extension = PvString::fromUtf8(file.extension().native());
    const PvNoCaseEqual same;
    return (search.dwg && same(extension, u".dwg")) || (search.dxf && same(extension, u".dxf")) ||
           (search.dwf && same(extension, u".dwf"));
}

std::vector<fs::path> visibleEntries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code unreadable;
    for (fs::directory_iterator entry(folder, unreadable), end; entry != end; entry.increment(unreadable))
        if (!entry->path().filename().native().starts_with('.'))
            entries.push_back(entry->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void scan(const fs::path& folder, const DrawingSearch& search, std::set<fs::path>& searched,
          std::vector<fs::path>& found)
{
    if (!searched.insert(identityOf(folder)).second)
        return;
    for (const fs::path& entry : visibleEntries(folder)) {
        std::error_code dangling;
        const fs::file_status status = fs::status(entry, dangling);
        if (fs::is_directory(status) && search.subfolders)
            scan(entry, search, searched, found);
        else if (fs::is_regular_file(status) && isWanted(entry, search))
            found.push_back(entry);
    }
}

} // namespace

std::vector<fs::path> scanFolder(const fs::path& folder, const DrawingSearch& search)
{
    std::set<fs::path> searched;
    std::vector<fs::path> found;
    scan(folder, search, searched, found);
    return found;
}

fs::path identityOf(const fs::path& path)
{
    std::error_code unresolved;
    const fs::path resolved = fs::canonical(path, unresolved);
    return unresolved ? path.lexically_normal() : resolved;
}
