/// An import of DWF bytes into a new drawing, as the tests of the import run one.
#pragma once

#include "import/dwf/DwfImporter.h"
#include "tests/kernel/db/TestDatabase.h"

#include <functional>

/// A running kernel with the DWF module in its table, a host that keeps the warnings, and a new drawing.
class DwfImportTestBase
{
public:
    DwfImportTestBase();
    ~DwfImportTestBase();

    using Result = PvDwfImporter::Result;

    /// Imports the bytes through a new importer, after `configure` has set its properties.
    Result import(std::span<const std::uint8_t> bytes, const std::function<void(DwfSettings&)>& configure = {});

    /// The names of the drawing's layouts in tab order.
    std::vector<std::string> layoutNames() const;
    std::string currentLayoutName() const;

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = host.createDatabase();
    PvSmartPtr<DwfImporter> importer;
};
