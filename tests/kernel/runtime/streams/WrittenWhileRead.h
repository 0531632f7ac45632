/// System services under which another program writes to a file as soon as it is opened for reading, before a byte
/// of it is read: the moment at which a reader's check of the file must catch the change.
#pragma once

#include "kernel/runtime/PvRxSystemServices.h"

#include <string>

class WrittenWhileRead : public PvRxSystemServices
{
public:
    /// Every file whose name ends in `suffix` (letter case aside) is written to at its first `times` openings for
    /// reading, and left alone after them.
    explicit WrittenWhileRead(std::u16string suffix, int times = kEveryTime);

    static constexpr int kEveryTime = -1;

    PvSmartPtr<PvStreamBuf> createFile(PvStringView path, PvFileAccess access, PvFileCreation creation) override;

    /// How many times a file was written to.
    int writes() const { return m_writes; }
    /// How many times a file whose name ends in the suffix was opened for reading.
    int openings() const { return m_openings; }

private:
    std::u16string m_suffix;
    int m_times;
    int m_writes = 0;
    int m_openings = 0;
};
