#include "tests/kernel/runtime/streams/WrittenWhileRead.h"

#include <fstream>

WrittenWhileRead::WrittenWhileRead(std::u16string suffix, int times) : m_suffix(std::move(suffix)), m_times(times) {}

PvSmartPtr<PvStreamBuf> WrittenWhileRead::createFile(PvStringView path, PvFileAccess access, PvFileCreation creation)
{
    PvSmartPtr<PvStreamBuf> file = PvRxSystemServices::createFile(path, access, creation);
    const bool isWanted = access == PvFileAccess::Read && PvString(path).endsWithNoCase(m_suffix);
    m_openings += isWanted ? 1 : 0;
    if (isWanted && (m_times == kEveryTime || m_writes < m_times)) {
        ++m_writes;
        std::ofstream(PvString(path).toUtf8(), std::ios::app) << "\n";
    }
    return file;
}
