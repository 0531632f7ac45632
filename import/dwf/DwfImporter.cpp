#include "import/dwf/DwfImporter.h"

#include "import/dwf/DwfImportRun.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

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
    PvSmartPtr<PvStreamBuf> stream = s.stream;
    if (!stream)
        stream = pvSystemServices().createFile(s.dwfPath);
    if (!stream)
        return Result::BadFile;
    DwfImportRun run(s, *stream);
    const Result result = run.import();
    m_failureReason = run.failureReason();
    return result;
}
