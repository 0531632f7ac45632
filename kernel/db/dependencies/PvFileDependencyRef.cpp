#include "kernel/db/dependencies/PvFileDependencyRef.h"

#include "kernel/db/dependencies/PvFileDependencyManager.h"

void PvFileDependencyRef::update(PvDbDatabase* database, PvStringView fileName)
{
    if (m_fileName == fileName)
        return;
    release(database);
    m_fileName = PvString(fileName);
    if (database && !m_fileName.isEmpty())
        database->feature<PvFileDependencyManager>().addEntry(m_feature, m_fileName);
}

void PvFileDependencyRef::release(PvDbDatabase* database)
{
    if (database && !m_fileName.isEmpty())
        database->feature<PvFileDependencyManager>().releaseEntry(m_feature, m_fileName);
    m_fileName.clear();
}
