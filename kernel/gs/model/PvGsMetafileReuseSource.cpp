#include "kernel/gs/model/PvGsMetafileReuseSource.h"

const PvGsViewSnapshot* PvGsMetafileReuseSource::validRecord(std::int32_t localId) const
{
    const auto found = savedRecords.find(localId);
    return found != savedRecords.end() && found->second.isValid ? &found->second.snapshot : nullptr;
}
