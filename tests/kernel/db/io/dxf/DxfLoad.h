/// Loading DXF text in tests.
#pragma once

#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <optional>

/// A kernel, a host that records warnings, and an empty database to load into.
struct DxfLoad {
    /// Loads the text, bars for line breaks, and answers the error's code, or Ok.
    PvResult load(const std::string& barredLines, PvDbAuditInfo* info = nullptr)
    {
        return loadContents(dxfText(barredLines), info);
    }

    /// Loads a file's bytes, text or binary.
    PvResult loadContents(std::string contents, PvDbAuditInfo* info = nullptr)
    {
        return codeThrownBy([&] {
            PvDbDxfLoader loader(PvDbDxfFileFiler::open(std::move(contents)));
            loader.setAuditInfo(info);
            loader.setDatabase(*database);
            loader.loadDatabase();
        });
    }

    /// The error that loading a file's bytes, text or binary, throws; none where they load.
    std::optional<PvError> errorLoading(std::string contents)
    {
        try {
            PvDbDxfLoader loader(PvDbDxfFileFiler::open(std::move(contents)));
            loader.setDatabase(*database);
            loader.loadDatabase();
        } catch (const PvError& error) {
            return error;
        }
        return std::nullopt;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// The sections of a newer file around the given sections' text.
inline std::string newerFile(const std::string& sections, const std::string& header = {})
{
    return "0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|" + header + "0|ENDSEC|" + sections + "0|EOF";
}
