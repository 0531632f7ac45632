#include "import/dwf/w3d/W3dStreamParser.h"

#include "kernel/runtime/PvString.h"

#include <set>
#include <zlib.h>

namespace {

constexpr std::string_view kHeader = ";; HSF V";
/// A compressed body grows by at least this much at a time, and is inflated in pieces of it.
constexpr std::size_t kInflateStep = std::size_t(1) << 16;
/// Records left out beyond these many are counted, not told one by one.
constexpr std::size_t kMostRecordsTold = 20;
/// Progress is told after each this many bytes of the stream: the block in which a stream is handed to the parser.
constexpr std::size_t kProgressStep = 16384;

/// What a compressed body inflated to, and where in the plain bytes its zlib stream ended.
struct InflatedBody {
    std::vector<std::uint8_t> bytes;
    /// Where in the plain bytes its zlib stream begins.
    std::size_t plainStart = 0;
    std::size_t plainEnd = 0;
    /// False for a zlib stream that is damaged, cut short or larger than the largest body.
    bool whole = false;

    /// How far into the plain bytes the records read up to `position` of the body reach, as its share of the
    /// compressed bytes: a body inflates at once, and is metered as its records are read.
    std::size_t packedPosition(std::size_t position) const
    {
        if (bytes.empty())
            return plainStart;
        const double share = static_cast<double>(position) / static_cast<double>(bytes.size());
        return plainStart + static_cast<std::size_t>(share * static_cast<double>(plainEnd - plainStart));
    }
};

InflatedBody inflateBody(std::span<const std::uint8_t> plain, std::size_t start)
{
    InflatedBody body;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return body;
    const std::span<const std::uint8_t> packed = plain.subspan(start);
    z.next_in = const_cast<Bytef*>(packed.data());
    std::size_t given = 0;
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced == body.bytes.size()) {
            if (body.bytes.size() >= W3dStreamParser::kLargestBody)
                break;
            body.bytes.resize(std::min(W3dStreamParser::kLargestBody, std::max(kInflateStep, 2 * body.bytes.size())));
        }
        if (z.avail_in == 0) {
            const std::size_t piece = std::min<std::size_t>(packed.size() - given, kInflateStep);
            z.next_in = const_cast<Bytef*>(packed.data() + given);
            z.avail_in = static_cast<uInt>(piece);
            given += piece;
        }
        z.next_out = body.bytes.data() + produced;
        z.avail_out = static_cast<uInt>(std::min(body.bytes.size() - produced, kInflateStep));
        status = inflate(&z, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(z.next_out - body.bytes.data());
        if (status == Z_BUF_ERROR && given < packed.size())
            status = Z_OK; // only the output was full
    }
    body.whole = status == Z_STREAM_END;
    body.plainStart = start;
    body.plainEnd = start + static_cast<std::size_t>(z.total_in);
    body.bytes.resize(produced);
    inflateEnd(&z);
    return body;
}

PvString opcodeName(std::uint8_t opcode)
{
    return pvFormat(u"0x%02X", static_cast<unsigned>(opcode));
}

} // namespace

struct W3dStreamParser::Run {
    std::span<const std::uint8_t> plain;
    W3dParseReport report;
    std::set<std::string_view> passedOver;
    /// Set while the records come from a compressed body.
    std::optional<InflatedBody> body;

    void warn(const PvString& text) { report.warnings.push_back(text.toUtf8()); }
    /// The first records left out are told one by one, the rest counted.
    void leftOut(const PvString& text)
    {
        if (++recordsLeftOut <= kMostRecordsTold)
            warn(text);
    }
    std::size_t recordsLeftOut = 0;
    PvString where(std::size_t position) const
    {
        return body ? pvFormat(u"byte %llu of its compressed body", static_cast<std::uint64_t>(position))
                    : pvFormat(u"byte %llu", static_cast<std::uint64_t>(position));
    }
};

void W3dStreamParser::registerHandler(std::unique_ptr<W3dOpcodeHandler> handler,
                                      std::initializer_list<std::uint8_t> opcodes)
{
    for (const std::uint8_t opcode : opcodes)
        m_byOpcode[opcode] = handler.get();
    m_handlers.push_back(std::move(handler));
}

W3dParseReport W3dStreamParser::parse(std::span<const std::uint8_t> stream,
                                      const std::function<void(double fraction)>& progress)
{
    Run run{stream};
    const std::string_view start(reinterpret_cast<const char*>(stream.data()), std::min(stream.size(), kHeader.size()));
    if (start != kHeader) {
        run.warn(u"it does not begin as a W3D stream does");
        return run.report;
    }

    W3dRecordReader plain(stream);
    W3dRecordReader inBody({});
    std::size_t toldAt = 0;
    for (;;) {
        W3dRecordReader& in = run.body ? inBody : plain;
        if (in.atEnd()) {
            if (!run.body) {
                run.warn(u"it ends without its termination record");
                break;
            }
            if (!run.body->whole) {
                run.warn(pvFormat(u"its compressed body is damaged, cut short or larger than %llu bytes at %ls",
                                  static_cast<std::uint64_t>(kLargestBody), run.where(in.position())));
                break;
            }
            // A body whose records end without the stop of compression goes on in the plain bytes after it.
            plain = W3dRecordReader(stream, run.body->plainEnd);
            run.body.reset();
            continue;
        }
        const std::uint8_t opcode = in.u8();
        if (opcode == W3dOpcode::kStartCompression && !run.body) {
            run.body = inflateBody(stream, plain.position());
            inBody = W3dRecordReader(run.body->bytes);
            continue;
        }
        if (opcode == W3dOpcode::kStopCompression && run.body) {
            plain = W3dRecordReader(stream, run.body->plainEnd);
            run.body.reset();
            continue;
        }
        const Step step = readRecord(run, in, opcode);
        if (step == Step::Ended) {
            run.report.complete = true;
            break;
        }
        if (step == Step::Stopped)
            break;
        if (progress) {
            const std::size_t read = run.body ? run.body->packedPosition(inBody.position()) : plain.position();
            if (read >= toldAt + kProgressStep) {
                toldAt = read;
                progress(static_cast<double>(read) / static_cast<double>(stream.size()));
            }
        }
    }
    if (run.recordsLeftOut > kMostRecordsTold)
        run.warn(pvFormat(u"%llu more records are left out",
                          static_cast<std::uint64_t>(run.recordsLeftOut - kMostRecordsTold)));
    if (progress)
        progress(1.0);
    return run.report;
}

W3dStreamParser::Step W3dStreamParser::readRecord(Run& run, W3dRecordReader& in, std::uint8_t opcode)
{
    const std::size_t position = in.position() - 1;
    if (opcode == W3dOpcode::kTermination)
        return Step::Ended;
    W3dOpcodeHandler* handler = m_byOpcode[opcode];
    try {
        if (opcode == W3dOpcode::kComment) {
            in.until('\n');
            return Step::Next;
        }
        if (!handler) {
            run.warn(pvFormat(u"the record %ls at %ls is not read here", opcodeName(opcode), run.where(position)));
            return Step::Stopped;
        }
        const W3dReadStatus status = handler->read(in, opcode);
        switch (status.kind) {
        case W3dReadStatus::Kind::Read: break;
        case W3dReadStatus::Kind::PassedOver:
            if (run.passedOver.insert(status.form).second)
                run.warn(pvFormat(u"%ls is passed over, first at %ls", status.form, run.where(position)));
            return Step::Next;
        case W3dReadStatus::Kind::Unreadable:
            run.warn(pvFormat(u"%ls at %ls is of a form not read here", status.form, run.where(position)));
            return Step::Stopped;
        }
    } catch (const PvError& error) {
        if (error.code() != PvResult::UnexpectedEndOfFile)
            throw;
        run.warn(pvFormat(u"the record %ls at %ls is cut short", opcodeName(opcode), run.where(position)));
        return Step::Stopped;
    }
    try {
        handler->execute(opcode);
    } catch (const PvError& error) {
        run.leftOut(pvFormat(u"the record %ls at %ls is left out: %ls", opcodeName(opcode), run.where(position),
                             error.message()));
    }
    return Step::Next;
}
