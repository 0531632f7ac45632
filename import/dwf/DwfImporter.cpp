#include "import/dwf/DwfImporter.h"

#include "import/dwf/DwfImportRun.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

PV_DEFINE_CLASS(DwfImporter);

DwfImporter::DwfImporter() : m_properties(pvCreate<DwfProperties>()) {}

PvDwfImporter::Result DwfImporter::import()
{
    m_failureReason.clear();
    DwfSettings& s = settings();
    if (!s.database)
        return Result::NoDatabase;
    // What the drawing's own file still holds is read before the import adds to it.
    s.database->loadPendingObjects();
    // A package named by its path is read from a copy of one state of its file, as a drawing is.
    PvSmartPtr<PvStreamBuf> stream = s.stream;
    if (!stream)
        stream = pvOpenFileCopy(s.dwfPath);
    if (!stream)
        return Result::BadFile;
    DwfImportRun run(s, *stream);
    // A file that another program changes while it is read fails as such, whatever the import made of it.
    const Result result = pvReadUnchanged(*stream, [&] { return run.import(); });
    m_failureReason = run.failureReason();
    return result;
}
