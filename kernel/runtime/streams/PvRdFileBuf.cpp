#include "kernel/runtime/streams/PvRdFileBuf.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

void PvRdFileBuf::checkUnchangedSinceOpened() const
{
    if (std::optional<PvError> error = pvFileChangeError(m_contents.changeSinceRead(), m_fileName))
        throw *error;
}
