#include "kernel/runtime/streams/PvReadUnchanged.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvRdFileBuf.h"
#include "platform/PvPlatformFileMapping.h"
#include "platform/PvPlatformMemory.h"

#include <algorithm>
#include <memory>

std::optional<PvError> pvFileChangeError(PvFileChange change, PvStringView fileName)
{
    switch (change) {
    case PvFileChange::None: break;
    case PvFileChange::CutShort:
        return PvError(PvResult::UnexpectedEndOfFile,
                       pvFormat(u"The file \"%ls\" was cut short while it was read", fileName));
    case PvFileChange::Written:
        return PvError(PvResult::FileAccessError,
                       pvFormat(u"The file \"%ls\" was written to while it was read", fileName));
    case PvFileChange::Unreadable:
        return PvError(PvResult::FileInternalError,
                       pvFormat(u"The file \"%ls\" could not be read whole from its disk", fileName));
    }
    return std::nullopt;
}

bool pvWasChangedSinceOpened(const PvStreamBuf& stream)
{
    try {
        stream.checkUnchangedSinceOpened();
        return false;
    } catch (const PvError&) {
        return true;
    }
}

PvSmartPtr<PvStreamBuf> pvOpenFileCopy(PvStringView path)
{
    PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(path);
    const std::optional<std::span<const std::uint8_t>> bytes = file->contiguousBytes();
    if (!bytes || bytes->size() > kPvMostCopiedBytes)
        return file;
    // The copy of a large file goes to large pages: writing it would otherwise stop for the system once every 4 kB,
    // which costs more than the copy itself.
    PvLargeBuffer copy = pvAllocateLargeBuffer(bytes->size());
    std::copy(bytes->begin(), bytes->end(), copy.get());
    file->checkUnchangedSinceOpened();
    const std::span<const std::uint8_t> copied(copy.get(), bytes->size());
    return pvCreate<PvRdFileBuf>(file->fileName(),
                                 PvFileContents{copied, std::shared_ptr<const void>(std::move(copy))});
}
