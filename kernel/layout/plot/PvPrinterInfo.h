/// The printers among the platform's plot devices: the standard papers of the print system, and what one printer
/// says of its papers, forms and printable areas, as the plot settings validator's records.
#pragma once

#include "kernel/layout/plot/PvDbPlotSettingsValidatorPE.h"
#include "platform/PvPlatformPrinters.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// Paper ids below this are the standard papers of the print system; 0 is none.
constexpr std::uint16_t kStandardPaperIdLimit = 119;
/// The paper whose size the user gives.
constexpr std::uint16_t kUserDefinedPaperId = 256;

struct PvStandardPaper {
    PvStringView name;
    /// Whether its sizes are given in millimetres rather than inches.
    bool isMillimeters = false;
};

/// For an id below kStandardPaperIdLimit.
const PvStandardPaper& pvStandardPaper(std::uint16_t id);

/// How a printer's paper is named in plot settings.
enum class PvPaperNameKind : std::uint8_t {
    /// A standard paper that the printer also lists as a form: the standard name.
    Standard = 0,
    /// "USER" and the id.
    User = 1,
};

/// The standard name for a standard paper of that kind, "USER" and the id for a user one, else the local name.
PvString pvPsvCanonicalMediaName(std::uint16_t id, PvPaperNameKind kind, PvStringView localName);
bool pvPsvFormNameEquals(PvStringView form, PvStringView paper);

/// Millimetres of an upright paper that cannot be printed on.
struct PvPrinterMargins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

/// Owns an open printer, or none, and closes it when destroyed.
class AutoClosePrinter
{
public:
    explicit AutoClosePrinter(std::unique_ptr<PvPrinter> printer) : m_printer(std::move(printer)) {}

    bool isOpen() const { return m_printer != nullptr; }

protected:
    /// Only while open.
    const PvPrinter& printer() const { return *m_printer; }

private:
    std::unique_ptr<PvPrinter> m_printer;
};

/// One printer, opened by name, with the papers that it has been asked for.
class CPrinterInfo : public AutoClosePrinter
{
public:
    struct Paper {
        /// As the printer gives it, cut to the length that its list of names allows.
        PvString name;
        std::uint16_t id = 0;
        /// Upright, in millimetres.
        double width = 0;
        double height = 0;
        /// Until measured, as many as there are papers.
        PvPrinterMargins margins;
        PvPaperNameKind kind = PvPaperNameKind::Standard;
    };

    /// Opens the printer and reads its port.
    CPrinterInfo(const PvPrinters& printers, PvStringView deviceName);

    /// InvalidInput when the printer could not be opened or its port not read.
    PvResult openResult() const { return m_openResult; }
    const PvString& deviceName() const { return m_deviceName; }
    const PvString& portName() const { return m_portName; }
    const std::vector<Paper>& papers() const { return m_papers; }

    /// The papers, their margins when asked for, and their kinds. InvalidInput when the printer fails a query.
    PvResult fetchMedia(bool measureMargins);
    /// The papers' names, ids and sizes only.
    PvResult fetchPapers();
    /// Measures every paper. InvalidInput when one cannot be measured.
    PvResult getPaperMargins();
    /// Nothing when the printer cannot measure the paper.
    std::optional<PvPrinterMargins> paperMargins(std::uint16_t id) const;
    void getFormFlags();
    /// The form of the printer's default settings.
    PvResult defaultFormName(PvString& form) const;

private:
    PvString m_deviceName;
    PvString m_portName;
    PvResult m_openResult = PvResult::Ok;
    std::vector<Paper> m_papers;
};

/// Appends the printers' names. ExtendedError when they cannot be listed, OutOfMemory when there is no room to, and
/// then appends nothing.
PvResult pvPsvEnumPrinters(const PvPrinters& printers, PvArray<PvString>& names);
/// Replaces the records with the papers of the printer; their margins are unmeasured unless asked for.
/// InvalidInput when the printer cannot be opened or fails a query, and the records stay.
PvResult pvPsvPrinterMediaList(const PvPrinters& printers, PvStringView device, PvArray<PvPlotMediaRecord>& media,
                               bool measureMargins);
/// Measures the margins of the printer's paper whose name is the record's local name. InvalidInput with the record
/// untouched when the printer cannot be opened, and with unmeasured margins when the paper is not found or cannot
/// be measured.
PvResult pvPsvPrinterMediaList(const PvPrinters& printers, PvStringView device, PvPlotMediaRecord& media);
/// The form of the printer's default settings; empty first.
PvResult pvPsvDefaultPrinterMedia(const PvPrinters& printers, PvStringView device, PvString& media);
