#include "kernel/db/host/PvDbFilesWarnedOf.h"

#include "kernel/db/PvDbDatabase.h"

#include "kernel/runtime/PvWarningHold.h"

namespace {

/// The paths that a drawing has warned of. Threads that draw the drawing add to it.
struct FilesWarnedOf : PvWarnedOnce {};

} // namespace

void pvDbWarnOfFileOnce(const PvDbDatabase& drawing, PvStringView path, PvStringView why)
{
    drawing.warning(why, {&drawing.feature<FilesWarnedOf>(), PvString(path)});
}
