#include "kernel/runtime/streams/PvRdFileBuf.h"

#include "kernel/runtime/PvError.h"

void PvRdFileBuf::checkUnchangedSinceOpened() const
{
    switch (m_contents.changeSinceRead()) {
    case PvFileChange::None: return;
    case PvFileChange::CutShort:
        throw PvError(PvResult::UnexpectedEndOfFile,
                      pvFormat(u"The file \"%ls\" was cut short while it was read", m_fileName));
    case PvFileChange::Written:
        throw PvError(PvResult::FileAccessError,
                      pvFormat(u"The file \"%ls\" was written to while it was read", m_fileName));
    case PvFileChange::Unreadable:
        throw PvError(PvResult::FileInternalError,
                      pvFormat(u"The file \"%ls\" could not be read whole from its disk", m_fileName));
    }
}
