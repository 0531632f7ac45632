/// The bytes of a drawing file, and a file in memory that holds them, for the tests that read a DWG file as it stands
/// or spoiled.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>
#include <string>

inline PvBinaryData bytesOf(const std::filesystem::path& path)
{
    const std::string contents = fileContents(path);
    return {contents.begin(), contents.end()};
}

inline PvSmartPtr<PvStreamBuf> memoryFile(const PvBinaryData& bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes(bytes);
    file->rewind();
    return file;
}
