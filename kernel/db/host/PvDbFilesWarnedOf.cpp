#include "kernel/db/host/PvDbFilesWarnedOf.h"

#include "kernel/db/PvDbDatabase.h"

#include <mutex>
#include <unordered_set>

namespace {

/// The paths that a drawing has warned of. Threads that draw the drawing add to it.
class FilesWarnedOf
{
public:
    /// Whether the path is new, now that it is noted.
    bool note(PvStringView path)
    {
        const std::scoped_lock lock(m_lock);
        return m_paths.emplace(path).second;
    }

private:
    std::mutex m_lock;
    std::unordered_set<PvString> m_paths;
};

} // namespace

void pvDbWarnOfFileOnce(const PvDbDatabase& drawing, PvStringView path, PvStringView why)
{
    if (drawing.feature<FilesWarnedOf>().note(path))
        drawing.warning(why);
}
