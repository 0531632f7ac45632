#include "import/dwf/w2d/builder/W2dSheetBuilder.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <functional>
#include <optional>
#include <system_error>

namespace {

PvString leftOutMessage(std::size_t offset, const PvString& reason)
{
    return pvFormat(u"A W2D object before byte %d was left out: %ls", static_cast<std::int64_t>(offset), reason);
}

/// Tells a build pass's progress only where it would move its meter, and, where what the meter calls may look at the
/// drawing, only once the entities of the bytes read are in the drawing and no more: until then the appending thread
/// alone touches it. `whenSettled` runs what it is given at such a moment. A meter that looks at nothing is told at
/// once, and the threads go on without waiting for it.
class SettledProgress final : public W2dReadProgress
{
public:
    using WhenSettled = std::function<void(std::function<void()>)>;

    SettledProgress(W2dReadProgress& progress, WhenSettled whenSettled)
        : m_progress(progress), m_whenSettled(std::move(whenSettled))
    {}

    void bytesRead(std::size_t bytes) override
    {
        if (!m_progress.advancesAt(bytes))
            return;
        if (!m_progress.looksAtDrawing())
            return m_progress.bytesRead(bytes);
        m_whenSettled([this, bytes] { m_progress.bytesRead(bytes); });
    }
    bool advancesAt(std::size_t bytes) const override { return m_progress.advancesAt(bytes); }
    bool looksAtDrawing() const override { return m_progress.looksAtDrawing(); }

private:
    W2dReadProgress& m_progress;
    WhenSettled m_whenSettled;
};

} // namespace

void DwfImportTarget::setBlock(PvDbObjectId blockId)
{
    block.reset();
    block = blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
}

void DwfImportTarget::replaceBlock(PvSmartPtr<PvDbBlockTableRecord> record)
{
    block = std::move(record);
}

W2dSheetBuilder::W2dSheetBuilder(PvDbDatabase& database, PvDwfSheetOptions options)
    : m_database(database), m_options(options)
{
    resetSheetState();
}

W2dSheetBuilder::~W2dSheetBuilder() = default;

void W2dSheetBuilder::setTargetLayout(PvDbObjectId layoutId)
{
    pvDbSetCurrentLayout(m_database, layoutId);
    m_target.layoutId = layoutId;
    m_target.setBlock(openTargetLayout(PvDbOpenMode::Read)->getBlockTableRecordId());
}

PvSmartPtr<PvDbLayout> W2dSheetBuilder::openTargetLayout(PvDbOpenMode mode) const
{
    return m_target.layoutId.safeOpenObject<PvDbLayout>(mode);
}

bool W2dSheetBuilder::targetIsModelSpace() const
{
    // The layout's, not the block's: a viewport's block, into which its entities go, lies in the layout too.
    return !m_target.layoutId.isNull() &&
           openTargetLayout(PvDbOpenMode::Read)->getBlockTableRecordId() == m_database.getModelSpaceId();
}

PvDwfSheetReport W2dSheetBuilder::runWhipReadLoop(PvStreamBuf& stream, bool extentsPass, bool headerRequired,
                                                  W2dReadProgress* progress)
{
    m_extentsPass = extentsPass;
    if (!extentsPass)
        m_firstBuild = false;
    // The reader works on the bytes where they lie; a stream that keeps them elsewhere is read into one block.
    PvBinaryData copy;
    std::span<const std::uint8_t> bytes;
    if (const auto contiguous = stream.contiguousBytes()) {
        bytes = contiguous->subspan(std::min<std::uint64_t>(stream.tell(), contiguous->size()));
    } else {
        copy = stream.readBytes(stream.remaining());
        bytes = copy;
    }
    std::optional<SettledProgress> settledProgress;
    if (progress)
        settledProgress.emplace(*progress, [this](std::function<void()> tell) {
            // The pass reads on while the appender catches up, and holds back what it hands over meanwhile.
            if (m_appender)
                m_appender->holdUntilCaughtUp(std::move(tell));
            else
                tell();
        });
    // A stream whose bytes are still arriving is read as they come.
    W2dReader reader(bytes, *this,
                     W2dReader::Options{.headerRequired = headerRequired,
                                        .measuring = extentsPass,
                                        .arriving = dynamic_cast<W2dByteSource*>(&stream),
                                        .progress = settledProgress ? &*settledProgress : nullptr});
    W2dReadResult result;
    if (!extentsPass) {
        m_textStyle = m_database.header().getTEXTSTYLE();
        m_reader = &reader;
        // Where the machine's other work keeps its processors busy, the pass appends each entity itself as it makes
        // it: threads would wait for each other's turns at a processor.
        if (W2dEntityAppender::findsProcessorsNow()) {
            try {
                // The appending thread appends each run of entities to the block at once, then adds each to its group
                // and gives it its hyperlinks.
                m_appender = std::make_unique<W2dEntityAppender>(
                    [](PvDbEntity& entity, const W2dEntityAppender::Entry& entry) {
                        joinGroupAndLinks(entity, entry.group, entry.urls);
                    },
                    [this](std::span<const PvSmartPtr<PvDbEntity>> run) { m_target.block->appendEntities(run); });
            } catch (const std::system_error&) {
                // No thread to be had: the pass appends each entity itself, as it makes it.
            }
        }
    }
    const PvScopeExit withoutAppender([&] {
        m_appender.reset();
        m_reader = nullptr;
    });
    withRendition(reader.rendition(), [&] {
        for (bool done = false; !done;) {
            try {
                result = reader.read();
                done = true;
            } catch (const PvError& error) {
                // What the drawing refuses of one object, such as a name that no record may have, costs that object.
                if (!extentsPass)
                    warn(leftOutMessage(reader.offset(), error.description()));
            }
        }
    });
    endAppending();
    m_state.clipBox = {};
    if (result.complete)
        return {};
    PvDwfSheetReport report{false,
                            pvFormat(u"The W2D stream is damaged at byte %d: %ls.",
                                     static_cast<std::int64_t>(result.offset), PvString::fromUtf8(result.reason))};
    if (!extentsPass)
        warn(report.reason);
    return report;
}

void W2dSheetBuilder::computeSheetTransform()
{
    const PvSmartPtr<PvDbLayout> layout = openTargetLayout(PvDbOpenMode::Read);
    const PvPaperSize size = layout->getPlotPaperSize();
    W2dPaper paper{size.width, size.height};
    const PvPlotRotation rotation = layout->plotRotation();
    if (rotation == PvPlotRotation::Degrees90 || rotation == PvPlotRotation::Degrees270)
        std::swap(paper.width, paper.height);
    constexpr double kMillimetresPerInch = 25.4;
    if (m_database.header().getMEASUREMENT() == 0) {
        paper.width /= kMillimetresPerInch;
        paper.height /= kMillimetresPerInch;
    }
    m_state.fitToPaper(paper, layout->getBlockTableRecordId() == m_database.getModelSpaceId());
}

void W2dSheetBuilder::resetSheetState()
{
    m_firstBuild = true;
    m_extentsPass = true;
    m_state.reset();
    m_fonts.current = -1;
    m_measuring.reset();
    m_target.block.reset();
    m_target.currentGroup.reset();
    m_target.nodeGroups.clear();
    // A stream numbers its layers and dash patterns for itself; the records that they became serve the next sheet by
    // their names.
    m_target.layers.clear();
    m_linetypes.clear();
    m_images.clear();
    m_renditionProperties.reset();
    // A background record is the colour of its own sheet: the next one takes its paper's, unless it has one too.
    m_background.reset();
    m_toldOfTooManyLinks = false;
}

void W2dSheetBuilder::growExtents(const W2dBounds& bounds)
{
    if (!rendition().visible)
        return;
    if (m_state.clipBox.isSet() && !m_state.clipBox.contains(bounds))
        return;
    m_state.extents.grow(bounds);
}

void W2dSheetBuilder::skipped(std::string_view what, std::size_t offset)
{
    if (!m_extentsPass)
        warn(pvFormat(u"A W2D object at byte %d was left out: %ls.", static_cast<std::int64_t>(offset),
                      PvString::fromUtf8(what)));
}

void W2dSheetBuilder::warn(PvStringView message)
{
    settle();
    m_database.warning(message);
}

void W2dSheetBuilder::settle()
{
    if (!m_appender)
        return;
    for (const W2dEntityAppender::Refusal& refusal : m_appender->settle())
        m_database.warning(leftOutMessage(refusal.offset, refusal.reason));
}

void W2dSheetBuilder::endAppending()
{
    if (!m_appender)
        return;
    // What settling throws is the pass's failure; a thread that cannot be joined once everything is appended costs
    // nothing of the drawing.
    settle();
    try {
        m_appender->finish();
    } catch (const std::system_error& error) {
        m_database.warning(
            pvFormat(u"A thread of the W2D build pass cannot be joined: %ls", PvString::fromUtf8(error.what())));
    }
    m_appender.reset();
}

PvString W2dSheetBuilder::uniqueRecordName(const PvDbObjectId tableId, PvStringView prefix, int start)
{
    const auto table = tableId.safeOpenObject<PvDbSymbolTable>();
    const auto nameOf = [&](std::int64_t number) { return pvFormat(u"%ls%d", prefix, number); };
    DwfNumberedNames& series = m_numberedNames[{tableId, std::u16string(prefix)}];
    return nameOf(series.take(start, [&](std::int64_t number) { return table->has(nameOf(number)); }));
}
