/// The printers of the system: their names and, for one opened by name, its papers, forms and printable areas.
/// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// One paper that a printer takes.
struct PvPrinterPaper {
    std::string name;
    /// The system's number of the paper: 1 to 118 are the standard papers, 256 is a size the user gives.
    std::uint16_t id = 0;
    /// In tenths of a millimetre, upright.
    int width = 0;
    int height = 0;
};

/// Where a printer prints on an upright paper, in its dots.
struct PvPrinterPage {
    double dotsPerInchX = 0;
    double dotsPerInchY = 0;
    /// From the paper's top left corner to that of the printable area.
    int offsetX = 0;
    int offsetY = 0;
    int paperWidth = 0;
    int paperHeight = 0;
    int printableWidth = 0;
    int printableHeight = 0;
};

/// A printer that is open; it is closed when this is destroyed. Every query answers nothing when the printer fails
/// it.
class PvPrinter
{
public:
    virtual ~PvPrinter() = default;

    /// Where the printer is connected.
    virtual std::optional<std::string> portName() const = 0;
    /// In the printer's order.
    virtual std::optional<std::vector<PvPrinterPaper>> papers() const = 0;
    /// The names of the forms that the printer's server knows for it.
    virtual std::optional<std::vector<std::string>> formNames() const = 0;
    /// The form of the printer's default settings; empty when they name none.
    virtual std::optional<std::string> defaultFormName() const = 0;
    /// The printer's page of one of its papers, upright.
    virtual std::optional<PvPrinterPage> page(std::uint16_t paperId) const = 0;
};

class PvPrinters
{
public:
    virtual ~PvPrinters() = default;

    /// The names of the local and connected printers, in the system's order.
    virtual std::optional<std::vector<std::string>> names() const = 0;
    /// Null when there is no printer of that name or it cannot be opened.
    virtual std::unique_ptr<PvPrinter> open(const std::string& name) const = 0;
};

/// The system's printers. This system has no print spooler: it lists none and opens none.
const PvPrinters& pvSystemPrinters();
