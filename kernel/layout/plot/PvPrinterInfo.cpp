#include "kernel/layout/plot/PvPrinterInfo.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

/// Indexed by id. The print system's own names, and whether its sizes are metric.
// clang-format off
constexpr PvStandardPaper kStandardPapers[kStandardPaperIdLimit] = {
    {u"", false},
    {u"Letter", false}, // 1
    {u"Letter Small", false}, // 2
    {u"Tabloid", false}, // 3
    {u"Ledger", false}, // 4
    {u"Legal", false}, // 5
    {u"Statement", false}, // 6
    {u"Executive", false}, // 7
    {u"A3", true}, // 8
    {u"A4", true}, // 9
    {u"A4 Small", true}, // 10
    {u"A5", true}, // 11
    {u"B4 (JIS)", true}, // 12
    {u"B5 (JIS)", true}, // 13
    {u"Folio", false}, // 14
    {u"Quarto", true}, // 15
    {u"10x14", false}, // 16
    {u"11x17", false}, // 17
    {u"Note", false}, // 18
    {u"Envelope #9", false}, // 19
    {u"Envelope #10", false}, // 20
    {u"Envelope #11", false}, // 21
    {u"Envelope #12", false}, // 22
    {u"Envelope #14", false}, // 23
    {u"C size sheet", false}, // 24
    {u"D size sheet", false}, // 25
    {u"E size sheet", false}, // 26
    {u"Envelope DL", true}, // 27
    {u"Envelope C5", true}, // 28
    {u"Envelope C3", true}, // 29
    {u"Envelope C4", true}, // 30
    {u"Envelope C6", true}, // 31
    {u"Envelope C65", true}, // 32
    {u"Envelope B4", true}, // 33
    {u"Envelope B5", true}, // 34
    {u"Envelope B6", true}, // 35
    {u"Envelope", true}, // 36
    {u"Envelope Monarch", false}, // 37
    {u"6 3/4 Envelope", false}, // 38
    {u"US Std Fanfold", false}, // 39
    {u"German Std Fanfold", false}, // 40
    {u"German Legal Fanfold", false}, // 41
    {u"B4 (ISO)", true}, // 42
    {u"Japanese Postcard", true}, // 43
    {u"9x11", false}, // 44
    {u"10x11", false}, // 45
    {u"15x11", false}, // 46
    {u"Envelope Invite", true}, // 47
    {u"Reserved48", false}, // 48
    {u"Reserved49", false}, // 49
    {u"Letter Extra", false}, // 50
    {u"Legal Extra", false}, // 51
    {u"Tabloid Extra", false}, // 52
    {u"A4 Extra", false}, // 53
    {u"Letter Transverse", false}, // 54
    {u"A4 Transverse", true}, // 55
    {u"Letter Extra Transverse", false}, // 56
    {u"Super A", true}, // 57
    {u"Super B", true}, // 58
    {u"Letter Plus", false}, // 59
    {u"A4 Plus", true}, // 60
    {u"A5 Transverse", true}, // 61
    {u"B5 (JIS) Transverse", true}, // 62
    {u"A3 Extra", true}, // 63
    {u"A5 Extra", true}, // 64
    {u"B5 (ISO) Extra", true}, // 65
    {u"A2", true}, // 66
    {u"A3 Transverse", true}, // 67
    {u"A3 Extra Transverse", true}, // 68
    {u"Japanese Double Postcard", true}, // 69
    {u"A6", true}, // 70
    {u"Japanese Envelope Kaku #2", false}, // 71
    {u"Japanese Envelope Kaku #3", false}, // 72
    {u"Japanese Envelope Chou #3", false}, // 73
    {u"Japanese Envelope Chou #4", false}, // 74
    {u"Letter Rotated", false}, // 75
    {u"A3 Rotated", true}, // 76
    {u"A4 Rotated", true}, // 77
    {u"A5 Rotated", true}, // 78
    {u"B4 (JIS) Rotated", true}, // 79
    {u"B5 (JIS) Rotated", true}, // 80
    {u"Japanese Postcard Rotated", true}, // 81
    {u"Double Japan Postcard Rotated", true}, // 82
    {u"A6 Rotated", true}, // 83
    {u"Japan Envelope Kaku #2 Rotated", false}, // 84
    {u"Japan Envelope Kaku #3 Rotated", false}, // 85
    {u"Japan Envelope Chou #3 Rotated", false}, // 86
    {u"Japan Envelope Chou #4 Rotated", false}, // 87
    {u"B6 (JIS)", true}, // 88
    {u"B6 (JIS) Rotated", true}, // 89
    {u"12x11", false}, // 90
    {u"Japan Envelope You #4", false}, // 91
    {u"Japan Envelope You #4 Rotated", false}, // 92
    {u"PRC 16K", true}, // 93
    {u"PRC 32K", true}, // 94
    {u"PRC 32K(Big)", true}, // 95
    {u"PRC Envelope #1", true}, // 96
    {u"PRC Envelope #2", true}, // 97
    {u"PRC Envelope #3", true}, // 98
    {u"PRC Envelope #4", true}, // 99
    {u"PRC Envelope #5", true}, // 100
    {u"PRC Envelope #6", true}, // 101
    {u"PRC Envelope #7", true}, // 102
    {u"PRC Envelope #8", true}, // 103
    {u"PRC Envelope #9", true}, // 104
    {u"PRC Envelope #10", true}, // 105
    {u"PRC 16K Rotated", true}, // 106
    {u"PRC 32K Rotated", true}, // 107
    {u"PRC 32K(Big) Rotated", true}, // 108
    {u"PRC Envelope #1 Rotated", true}, // 109
    {u"PRC Envelope #2 Rotated", true}, // 110
    {u"PRC Envelope #3 Rotated", true}, // 111
    {u"PRC Envelope #4 Rotated", true}, // 112
    {u"PRC Envelope #5 Rotated", true}, // 113
    {u"PRC Envelope #6 Rotated", true}, // 114
    {u"PRC Envelope #7 Rotated", true}, // 115
    {u"PRC Envelope #8 Rotated", true}, // 116
    {u"PRC Envelope #9 Rotated", true}, // 117
    {u"PRC Envelope #10 Rotated", true}, // 118
};
// clang-format on

/// A printer gives its papers' names in slots of this many characters.
constexpr int kPaperNameLength = 64;
constexpr double kMillimetersPerInch = 25.4;
/// Printers give paper sizes in tenths of a millimetre.
constexpr double kPaperSizeUnitsPerMillimeter = 10;

/// A printer's buffers are the system's memory; running out of it is a result, not an escape.
template <class Query>
PvResult withMemoryReported(Query&& query)
{
    try {
        return query();
    } catch (const std::bad_alloc&) {
        return PvResult::OutOfMemory;
    }
}

double millimetersOrInches(double millimeters, PvPlotMediaRecord::Units units)
{
    return units == PvPlotMediaRecord::Units::Inches ? millimeters / kMillimetersPerInch : millimeters;
}

PvPlotMediaRecord::Units unitsOfPaper(std::uint16_t id)
{
    const bool isMillimeters = id >= kStandardPaperIdLimit || pvStandardPaper(id).isMillimeters;
    return isMillimeters ? PvPlotMediaRecord::Units::Millimeters : PvPlotMediaRecord::Units::Inches;
}

void storeMargins(PvPlotMediaRecord& record, const PvPrinterMargins& margins)
{
    record.leftMargin = millimetersOrInches(margins.left, record.units);
    record.topMargin = millimetersOrInches(margins.top, record.units);
    record.rightMargin = millimetersOrInches(margins.right, record.units);
    record.bottomMargin = millimetersOrInches(margins.bottom, record.units);
}

void clearMargins(PvPlotMediaRecord& record)
{
    record.leftMargin = record.topMargin = record.rightMargin = record.bottomMargin = PvPlotMediaRecord::kUnmeasured;
}

PvPlotMediaRecord recordOf(const CPrinterInfo::Paper& paper, bool isMeasured)
{
    PvPlotMediaRecord record;
    record.localName = paper.name;
    record.canonicalName = pvPsvCanonicalMediaName(paper.id, paper.kind, paper.name);
    record.units = unitsOfPaper(paper.id);
    record.width = millimetersOrInches(paper.width, record.units);
    record.height = millimetersOrInches(paper.height, record.units);
    if (isMeasured)
        storeMargins(record, paper.margins);
    return record;
}

} // namespace

const PvStandardPaper& pvStandardPaper(std::uint16_t id)
{
    return kStandardPapers[id];
}

PvString pvPsvCanonicalMediaName(std::uint16_t id, PvPaperNameKind kind, PvStringView localName)
{
    if (kind == PvPaperNameKind::Standard && id < kStandardPaperIdLimit)
        return PvString(pvStandardPaper(id).name);
    if (kind == PvPaperNameKind::User)
        return pvFormat(u"USER%d", static_cast<int>(id));
    return PvString(localName);
}

bool pvPsvFormNameEquals(PvStringView form, PvStringView paper)
{
    return pvEqualsNoCase(form, paper);
}

CPrinterInfo::CPrinterInfo(const PvPrinters& printers, PvStringView deviceName)
    : AutoClosePrinter(printers.open(PvString(deviceName).toUtf8())), m_deviceName(deviceName)
{
    const std::optional<std::string> port = isOpen() ? printer().portName() : std::nullopt;
    if (!port)
        m_openResult = PvResult::InvalidInput;
    else
        m_portName = PvString::fromUtf8(*port);
}

PvResult CPrinterInfo::fetchPapers()
{
    const std::optional<std::vector<PvPrinterPaper>> papers = printer().papers();
    if (!papers)
        return PvResult::InvalidInput;
    m_papers.clear();
    m_papers.reserve(papers->size());
    for (const PvPrinterPaper& paper : *papers) {
        m_papers.push_back({.name = PvString::fromUtf8(paper.name).left(kPaperNameLength),
                            .id = paper.id,
                            .width = paper.width / kPaperSizeUnitsPerMillimeter,
                            .height = paper.height / kPaperSizeUnitsPerMillimeter});
    }
    return PvResult::Ok;
}

PvResult CPrinterInfo::fetchMedia(bool measureMargins)
{
    if (const PvResult result = fetchPapers(); result != PvResult::Ok)
        return result;
    if (measureMargins) {
        if (const PvResult result = getPaperMargins(); result != PvResult::Ok)
            return result;
    }
    getFormFlags();
    return PvResult::Ok;
}

PvResult CPrinterInfo::getPaperMargins()
{
    for (Paper& paper : m_papers) {
        const std::optional<PvPrinterMargins> margins = paperMargins(paper.id);
        if (!margins)
            return PvResult::InvalidInput;
        paper.margins = *margins;
    }
    return PvResult::Ok;
}

std::optional<PvPrinterMargins> CPrinterInfo::paperMargins(std::uint16_t id) const
{
    if (id == kUserDefinedPaperId)
        return PvPrinterMargins{};
    const std::optional<PvPrinterPage> page = printer().page(id);
    // Without its resolution a printer says nothing of where it prints.
    if (!page || !(page->dotsPerInchX > 0) || !(page->dotsPerInchY > 0))
        return std::nullopt;
    const double dotsPerMillimeterX = page->dotsPerInchX / kMillimetersPerInch;
    const double dotsPerMillimeterY = page->dotsPerInchY / kMillimetersPerInch;
    PvPrinterMargins margins;
    margins.left = page->offsetX / dotsPerMillimeterX;
    margins.right = page->paperWidth / dotsPerMillimeterX - page->printableWidth / dotsPerMillimeterX - margins.left;
    margins.top = page->offsetY / dotsPerMillimeterY;
    margins.bottom = page->paperHeight / dotsPerMillimeterY - page->printableHeight / dotsPerMillimeterY - margins.top;
    return margins;
}

/// A standard paper keeps its standard name only when the printer also lists it as a form. A printer that cannot
/// list its forms leaves every paper as it was.
void CPrinterInfo::getFormFlags()
{
    for (Paper& paper : m_papers)
        paper.kind = PvPaperNameKind::Standard;
    const std::optional<std::vector<std::string>> forms = printer().formNames();
    if (!forms)
        return;
    std::vector<PvString> formNames;
    formNames.reserve(forms->size());
    for (const std::string& form : *forms)
        formNames.push_back(PvString::fromUtf8(form));
    for (Paper& paper : m_papers) {
        const bool isForm = std::any_of(formNames.begin(), formNames.end(),
                                        [&](const PvString& form) { return pvPsvFormNameEquals(form, paper.name); });
        if (paper.id >= kStandardPaperIdLimit || !isForm)
            paper.kind = PvPaperNameKind::User;
    }
}

PvResult CPrinterInfo::defaultFormName(PvString& form) const
{
    const std::optional<std::string> name = printer().defaultFormName();
    if (!name)
        return PvResult::InvalidInput;
    form = PvString::fromUtf8(*name);
    return PvResult::Ok;
}

PvResult pvPsvEnumPrinters(const PvPrinters& printers, PvArray<PvString>& names)
{
    return withMemoryReported([&] {
        const std::optional<std::vector<std::string>> found = printers.names();
        if (!found)
            return PvResult::ExtendedError;
        PvArray<PvString> listed;
        listed.reserve(found->size());
        for (const std::string& name : *found)
            listed.push_back(PvString::fromUtf8(name));
        names.reserve(names.size() + listed.size());
        for (PvString& name : listed)
            names.push_back(std::move(name));
        return PvResult::Ok;
    });
}

PvResult pvPsvPrinterMediaList(const PvPrinters& printers, PvStringView device, PvArray<PvPlotMediaRecord>& media,
                               bool measureMargins)
{
    return withMemoryReported([&] {
        CPrinterInfo printer(printers, device);
        if (printer.openResult() != PvResult::Ok)
            return printer.openResult();
        if (const PvResult result = printer.fetchMedia(measureMargins); result != PvResult::Ok)
            return result;
        PvArray<PvPlotMediaRecord> records;
        records.reserve(printer.papers().size());
        for (const CPrinterInfo::Paper& paper : printer.papers())
            records.push_back(recordOf(paper, measureMargins));
        media = std::move(records);
        return PvResult::Ok;
    });
}

PvResult pvPsvPrinterMediaList(const PvPrinters& printers, PvStringView device, PvPlotMediaRecord& media)
{
    return withMemoryReported([&] {
        CPrinterInfo printer(printers, device);
        if (printer.openResult() != PvResult::Ok)
            return printer.openResult();
        if (const PvResult result = printer.fetchPapers(); result != PvResult::Ok)
            return result;
        // The first paper of just that name, letter case and all.
        const auto& papers = printer.papers();
        const auto paper = std::find_if(papers.begin(), papers.end(),
                                        [&](const CPrinterInfo::Paper& p) { return p.name == media.localName; });
        const std::optional<PvPrinterMargins> margins =
            paper == papers.end() ? std::nullopt : printer.paperMargins(paper->id);
        if (!margins) {
            clearMargins(media);
            return PvResult::InvalidInput;
        }
        storeMargins(media, *margins);
        return PvResult::Ok;
    });
}

PvResult pvPsvDefaultPrinterMedia(const PvPrinters& printers, PvStringView device, PvString& media)
{
    media.clear();
    return withMemoryReported([&] {
        const CPrinterInfo printer(printers, device);
        if (printer.openResult() != PvResult::Ok)
            return printer.openResult();
        return printer.defaultFormName(media);
    });
}
