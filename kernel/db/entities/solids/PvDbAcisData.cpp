#include "kernel/db/entities/solids/PvDbAcisData.h"

#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

/// The ACIS version that each range of file versions receives, oldest first.
struct AcisVersionOfFiles {
    DwgVersion upTo;
    std::uint32_t acisVersion;
};
constexpr AcisVersionOfFiles kAcisVersions[] = {
    {DwgVersion::R14, PvAcisVersion::k106},         {DwgVersion::R2000, PvAcisVersion::k400},
    {DwgVersion::R2004, PvAcisVersion::k20800},     {DwgVersion::R2007, PvAcisVersion::k21200},
    {DwgVersion::R2013Beta, PvAcisVersion::k21500}, {DwgVersion::R2013, PvAcisVersion::k21800},
};

/// The sum that maps a printable character to its swapped one and back.
constexpr std::uint8_t kSwapSum = 159;
constexpr std::uint8_t kFirstSwapped = 0x21;
constexpr std::uint8_t kLastSwappedInDwg = 0x7F;
constexpr std::uint8_t kLastSwappedInDxf = 0x7E;

/// Written to DXF in place of a model that cannot be saved: one body with nothing in it.
constexpr std::string_view kEmptyBodySat =
    "400 1 1 0\n"
    "33 Plotvane solid writer version 1.0 12 ACIS 4.00 NT 24 Wed May 02 09:40:07 "
    "2007\n"
    "25.399999999999999 9.9999999999999995e-007 1e-010\n"
    "body $-1 $-1 $-1 $-1 #\n"
    "End-of-ACIS-data";
static_assert(kEmptyBodySat.size() == 180);

std::uint8_t swapped(std::uint8_t byte)
{
    return static_cast<std::uint8_t>(kSwapSum - byte);
}

/// The data's own ACIS version, or 0 when the modeler reports none.
std::uint32_t modelVersion(PvModelerGeometry& modeler)
{
    std::uint32_t word = 0;
    if (modeler.in(nullptr, &word, true) != PvResult::Ok || word == ACIS::TypeVersion::kNone)
        return 0;
    return ACIS::TypeVersion::version(word);
}

/// The modeler's save in the form, or nothing when it failed or wrote nothing.
std::optional<PvBinaryData> savedData(PvModelerGeometry& modeler, std::uint32_t word, bool saveFlag)
{
    try {
        PvMemoryStream stream;
        if (modeler.out(stream, word, saveFlag) != PvResult::Ok || stream.length() == 0)
            return std::nullopt;
        stream.rewind();
        return stream.readBytes(stream.length());
    } catch (const PvError&) {
        return std::nullopt;
    }
}

void writeSatBlocks(PvDbDwgFiler& filer, std::span<const std::uint8_t> text)
{
    while (!text.empty()) {
        const std::size_t count = std::min(text.size(), kDwgSatBlockSize);
        PvBinaryData block(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
        if (filer.isFileFiler())
            pvTransformAcisText(block);
        filer.writeInt32(static_cast<std::int32_t>(count));
        filer.writeBytes(block);
        text = text.subspan(count);
    }
    filer.writeInt32(0);
}

PvBinaryData readSatBlocks(PvDbDwgFiler& filer)
{
    PvBinaryData text;
    for (std::int32_t count = filer.readInt32(); count != 0; count = filer.readInt32()) {
        PvBinaryData block = filer.readBinary(count);
        if (filer.isFileFiler())
            pvTransformAcisText(block);
        text.append(block);
    }
    return text;
}

/// The SAB bytes of a file record, which has no count: they run on through their end marker, and the rest of the
/// record follows them.
class DwgAcisStream final : public PvStreamBuf
{
public:
    explicit DwgAcisStream(PvDbDwgFiler& filer) : m_filer(filer) {}

    std::uint64_t length() const override { return m_position + m_filer.remainingBits() / PvMinBits::Byte; }
    std::uint64_t tell() const override { return m_position; }
    std::uint8_t getByte() override
    {
        if (isEof())
            fail(PvResult::UnexpectedEndOfFile);
        ++m_position;
        return m_filer.readUInt8();
    }
    void getBytes(std::span<std::uint8_t> buffer) override
    {
        if (buffer.size() > remaining())
            fail(PvResult::UnexpectedEndOfFile);
        m_filer.readBytes(buffer);
        m_position += buffer.size();
    }

private:
    void moveTo(std::int64_t position) override
    {
        if (position != static_cast<std::int64_t>(m_position))
            fail(PvResult::NotApplicable);
    }

    PvDbDwgFiler& m_filer;
    std::uint64_t m_position = 0;
};

} // namespace

void pvLoadAcisData(PvModelerGeometryPtr& field, PvStreamBuf& stream, bool saveFlag)
{
    if (!field)
        field = PvModelerGeometryOnDemand::create(field);
    if (const PvResult result = field->in(&stream, nullptr, saveFlag); result != PvResult::Ok)
        throw PvError(result);
}

std::uint32_t pvAcisVersionForFiler(const PvDbFiler& filer, PvModelerGeometry* modeler)
{
    if (!filer.isFileFiler())
        return 0;
    const auto* found = std::ranges::find_if(
        kAcisVersions, [&](const AcisVersionOfFiles& entry) { return filer.version() <= entry.upTo; });
    if (found == std::end(kAcisVersions))
        throw PvError(PvResult::InvalidInput);
    std::uint32_t version = found->acisVersion;
    if (version >= PvAcisVersion::k21200 && modeler) {
        if (const std::uint32_t own = modelVersion(*modeler); own != 0)
            version = std::min(version, std::max(own, PvAcisVersion::k400));
    }
    return version;
}

void pvTransformAcisText(std::span<std::uint8_t> bytes)
{
    for (std::uint8_t& byte : bytes) {
        if (byte >= kFirstSwapped && byte <= kLastSwappedInDwg)
            byte = swapped(byte);
        else if (byte == '\t')
            byte = ' ';
    }
}

bool pvDwgWriteAcisData(PvDbDwgFiler& filer, PvModelerGeometry* modeler, bool saveFlag)
{
    PvDwgAcisForm form = filer.version() <= DwgVersion::R2000 ? PvDwgAcisForm::Sat : PvDwgAcisForm::Sab;
    std::optional<PvBinaryData> data;
    if (modeler) {
        const std::uint32_t version = pvAcisVersionForFiler(filer, modeler);
        if (form == PvDwgAcisForm::Sab)
            data = savedData(*modeler, ACIS::TypeVersion::kSab | version, saveFlag);
        if (!data) {
            form = PvDwgAcisForm::Sat;
            data = savedData(*modeler, ACIS::TypeVersion::kSat | version, saveFlag);
        }
    }
    filer.writeBool(!data);
    if (!data)
        return false;
    filer.writeBool(form == PvDwgAcisForm::Sat);
    filer.writeInt16(static_cast<std::int16_t>(form));
    if (form == PvDwgAcisForm::Sat) {
        writeSatBlocks(filer, *data);
        return true;
    }
    if (!filer.isFileFiler())
        filer.writeInt32(static_cast<std::int32_t>(data->size()));
    filer.writeBytes(*data);
    return true;
}

void pvDwgReadAcisData(PvDbDwgFiler& filer, PvModelerGeometryPtr& field, bool saveFlag)
{
    if (filer.readBool()) {
        field = nullptr;
        return;
    }
    filer.readBool(); // whether it is text, which the form says again
    switch (static_cast<PvDwgAcisForm>(filer.readInt16())) {
    case PvDwgAcisForm::Sat: {
        PvFlatMemStream text(readSatBlocks(filer));
        pvLoadAcisData(field, text, saveFlag);
        return;
    }
    case PvDwgAcisForm::Sab:
        if (filer.isFileFiler()) {
            // A file's record gives no count: only the placeholder, which keeps the bytes up to their end marker,
            // finds where they end. A model built before reads on to the record's end, so it gives way.
            field = nullptr;
            DwgAcisStream bytes(filer);
            pvLoadAcisData(field, bytes, saveFlag);
        } else {
            PvFlatMemStream bytes(filer.readBinary(filer.readInt32()));
            pvLoadAcisData(field, bytes, saveFlag);
        }
        return;
    }
    throw PvError(PvResult::InvalidInput);
}

namespace {

/// Cuts SAT text into DXF strings: a line of at most 255 bytes is one group 1; a longer one is groups 3 of 255 bytes
/// each and a group 1 with the rest. An empty line is an empty group 1, as files have it.
class DxfSatWriter
{
public:
    explicit DxfSatWriter(PvDbDxfFiler& filer) : m_filer(filer), m_swaps(filer.isFileFiler()) {}

    void put(std::span<const std::uint8_t> text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint8_t byte = text[i];
            // Every line end writes its line, an empty one too; CR LF is one end.
            if (byte == '\n' || byte == '\r') {
                writeLine(1);
                if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                continue;
            }
            if (m_line.size() == kDxfSatStringSize)
                writeLine(3);
            if (byte == '\t' || byte == ' ')
                m_line.push_back(' ');
            else
                m_line.push_back(m_swaps && byte <= kLastSwappedInDxf ? static_cast<char>(swapped(byte))
                                                                      : static_cast<char>(byte));
        }
    }
    /// The last line, unless the text ended with its line end.
    void finish()
    {
        if (!m_line.empty())
            writeLine(1);
    }

private:
    void writeLine(int code)
    {
        m_filer.writeString(code, pvNarrowToWide(m_filer.codePage(), m_line));
        m_line.clear();
    }

    PvDbDxfFiler& m_filer;
    bool m_swaps;
    std::string m_line;
};

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

void pvDxfWriteAcisData(PvDbDxfFiler& filer, PvModelerGeometry* modeler)
{
    filer.writeInt16(70, 1);
    if (!modeler)
        return;
    const std::uint32_t version = pvAcisVersionForFiler(filer, modeler);
    DxfSatWriter writer(filer);
    try {
        PvMemoryStream stream;
        if (modeler->out(stream, ACIS::TypeVersion::kSat | version, true) != PvResult::Ok)
            throw PvError(PvResult::GeneralModelingFailure);
        stream.rewind();
        writer.put(stream.readBytes(stream.length()));
    } catch (const PvError&) {
        writer.put(bytesOf(kEmptyBodySat));
    }
    writer.finish();
}

PvBinaryData pvDxfReadAcisData(PvDbDxfFiler& filer)
{
    const bool swaps = filer.isFileFiler();
    PvBinaryData text;
    std::string line;
    bool continues = false;
    const auto emit = [&](bool endOfLine) {
        PvBinaryData bytes(line.begin(), line.end());
        if (swaps)
            pvTransformAcisText(bytes);
        text.append(bytes);
        if (endOfLine)
            text.push_back('\n');
        line.clear();
        continues = false;
    };
    while (!filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        if (code == 1 || code == 3) {
            const std::string piece = pvWideToNarrow(filer.codePage(), filer.readString());
            line = continues ? line + piece : piece;
            if (code == 1)
                emit(true);
            else if (line.size() >= kDxfSatStringSize)
                continues = true;
            else
                emit(!line.empty() && line.back() == ' ');
        } else if (code != 70) {
            filer.pushBackItem();
            break;
        }
    }
    if (continues)
        emit(true);
    return text;
}

PvString pvGuidToString(const PvGUID& guid)
{
    std::array<char, 40> text{};
    const auto& b = guid.data4;
    std::snprintf(text.data(), text.size(), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), unsigned{guid.data2}, unsigned{guid.data3}, unsigned{b[0]},
                  unsigned{b[1]}, unsigned{b[2]}, unsigned{b[3]}, unsigned{b[4]}, unsigned{b[5]}, unsigned{b[6]},
                  unsigned{b[7]});
    return pvUtf8ToWide(text.data());
}

namespace {

/// The field of `digits` hexadecimal digits at `offset`; InvalidInput for anything else.
template <class Number>
Number hexField(const std::string& text, std::size_t offset, std::size_t digits)
{
    Number value = 0;
    const char* begin = text.data() + offset;
    const auto [end, error] = std::from_chars(begin, begin + digits, value, 16);
    if (error != std::errc() || end != begin + digits)
        throw PvError(PvResult::InvalidInput);
    return value;
}

constexpr std::size_t kGuidTextLength = 38;
constexpr std::size_t kGuidHyphens[] = {9, 14, 19, 24};
constexpr std::size_t kGuidByteOffsets[] = {20, 22, 25, 27, 29, 31, 33, 35};

} // namespace

PvGUID pvGuidFromString(PvStringView wide)
{
    const std::string text = pvWideToUtf8(wide);
    if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}' ||
        !std::ranges::all_of(kGuidHyphens, [&](std::size_t at) { return text[at] == '-'; }))
        throw PvError(PvResult::InvalidInput);
    PvGUID guid;
    guid.data1 = hexField<std::uint32_t>(text, 1, 8);
    guid.data2 = hexField<std::uint16_t>(text, 10, 4);
    guid.data3 = hexField<std::uint16_t>(text, 15, 4);
    for (std::size_t i = 0; i < guid.data4.size(); ++i)
        guid.data4[i] = hexField<std::uint8_t>(text, kGuidByteOffsets[i], 2);
    return guid;
}
