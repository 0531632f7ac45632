/// What an object files, in forms that tests compare.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/TestDatabase.h"

#include <string>
#include <vector>

inline std::vector<std::uint8_t> dwgFieldsOf(const PvDbObject& object)
{
    PvDbDwgCopyFiler filer(object.database());
    object.dwgOut(filer);
    return {filer.bytes().begin(), filer.bytes().end()};
}

/// Without the handle, in which two objects always differ.
inline std::vector<std::string> dxfGroupsOf(const PvDbObject& object)
{
    PvBagFiler filer(object.database());
    object.dxfOut(filer);
    std::vector<std::string> groups = groupsIn(filer.head());
    const std::string handle = object.handle().toString().toUtf8();
    std::erase_if(groups, [&](const std::string& group) { return group == "5=" + handle || group == "105=" + handle; });
    return groups;
}
