#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"

#include "kernel/db/entities/mleaders/PvMLeaderVersions.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

/// The fewest bits of the records that DWG counts, for checking the counts against what is left.
constexpr int kMinRootBits = 2 * PvMinBits::Bool + 2 * PvMinBits::Point3d + 3 * PvMinBits::Int + PvMinBits::Double;
constexpr int kMinLineBits = 3 * PvMinBits::Int;
constexpr int kMinBreakBits = 2 * PvMinBits::Int;
constexpr int kMinBreakPairBits = 2 * PvMinBits::Point3d;

const std::uint32_t kByLayerWord = PvCmColor(PvCmEntityColor::Method::ByLayer).color();

constexpr PvStringView kContextOpen = u"CONTEXT_DATA{";
constexpr PvStringView kRootOpen = u"LEADER{";
constexpr PvStringView kLineOpen = u"LEADER_LINE{";
constexpr PvStringView kClose = u"}";

/// How many groups a well-formed block content holds: six values (14, 15, 16, 46, 93, 341) and a matrix (47).
constexpr int kBlockContentGroupCount = 6 + 16;

/// Groups of the context itself that no text content holds: the text content's groups end before them, even where
/// a file leaves out the block content flag that should end them.
constexpr int kGroupsAfterTextContent[] = {296, 110, 297, 301, 302};

/// Where a root's dogleg is broken: pairs of start and end points. Not kept.
void skipRootBreaks(PvDbDwgFiler& filer)
{
    const std::size_t pairs = filer.readCount(kMinBreakPairBits);
    for (std::size_t i = 0; i < pairs; ++i) {
        filer.readPoint3d();
        filer.readPoint3d();
    }
}

/// Where a line is broken: per break its segment and pairs of points. Not kept.
void skipLineBreaks(PvDbDwgFiler& filer)
{
    const std::size_t breaks = filer.readCount(kMinBreakBits);
    for (std::size_t i = 0; i < breaks; ++i) {
        filer.readInt32();
        skipRootBreaks(filer);
    }
}

} // namespace

PvGePlane PvDbMLeaderAnnotContext::contentPlane() const
{
    const bool spansPlane = !planeXDir.isZeroLength() && !planeYDir.isZeroLength() &&
                            !planeXDir.normal().crossProduct(planeYDir.normal()).isZeroLength();
    if (spansPlane)
        return PvGePlane(planeOrigin, planeXDir, planeYDir);
    return PvGePlane(planeOrigin, content ? content->drawnNormal() : PvGeVector3d::kZAxis);
}

PvDbMLeaderAnnotContext PvDbMLeaderAnnotContext::forNewMLeader()
{
    PvDbMLeaderAnnotContext context;
    context.planeXDir = PvGeVector3d::kXAxis;
    context.planeYDir = PvGeVector3d::kYAxis;
    context.arrowheadSize = 4.0;
    return context;
}

PvDbMLeaderAnnotContext::PvDbMLeaderAnnotContext(const PvDbMLeaderAnnotContext& other)
{
    *this = other;
}

PvDbMLeaderAnnotContext& PvDbMLeaderAnnotContext::operator=(const PvDbMLeaderAnnotContext& other)
{
    if (this == &other)
        return *this;
    leaderRoots = other.leaderRoots;
    overallScale = other.overallScale;
    contentBasePoint = other.contentBasePoint;
    textHeight = other.textHeight;
    arrowheadSize = other.arrowheadSize;
    landingGap = other.landingGap;
    textLeftAttachment = other.textLeftAttachment;
    textRightAttachment = other.textRightAttachment;
    textAlignmentType = other.textAlignmentType;
    blockConnectionType = other.blockConnectionType;
    hasTextContent = other.hasTextContent;
    hasBlockContent = other.hasBlockContent;
    planeOrigin = other.planeOrigin;
    planeXDir = other.planeXDir;
    planeYDir = other.planeYDir;
    normalReversed = other.normalReversed;
    textTopAttachment = other.textTopAttachment;
    textBottomAttachment = other.textBottomAttachment;
    content = other.content ? other.content->clone() : nullptr;
    return *this;
}

MLContent_Text* PvDbMLeaderAnnotContext::textContent() const
{
    return contentKind() == CMLContent::Text ? static_cast<MLContent_Text*>(content.get()) : nullptr;
}

MLContent_Block* PvDbMLeaderAnnotContext::blockContent() const
{
    return contentKind() == CMLContent::Block ? static_cast<MLContent_Block*>(content.get()) : nullptr;
}

CMLContent* PvDbMLeaderAnnotContext::setContentKind(std::int16_t kind)
{
    if (kind == contentKind())
        return content.get();
    hasTextContent = false;
    hasBlockContent = false;
    content.reset();
    if (kind == CMLContent::Block) {
        content = std::make_unique<MLContent_Block>();
        hasBlockContent = true;
    } else if (kind == CMLContent::Text) {
        content = std::make_unique<MLContent_Text>();
        hasTextContent = true;
    }
    return content.get();
}

void PvDbMLeaderAnnotContext::setContentFrom(const CMLContent* source)
{
    hasTextContent = false;
    hasBlockContent = false;
    content = source ? source->clone() : nullptr;
    hasTextContent = contentKind() == CMLContent::Text;
    hasBlockContent = contentKind() == CMLContent::Block;
}

ML_LeaderLine* PvDbMLeaderAnnotContext::leaderLineAt(std::size_t position)
{
    for (ML_LeaderRoot& root : leaderRoots) {
        if (position < root.leaderLines.size())
            return &root.leaderLines[position];
        position -= root.leaderLines.size();
    }
    return nullptr;
}

std::size_t PvDbMLeaderAnnotContext::leaderLineCount() const
{
    std::size_t count = 0;
    for (const ML_LeaderRoot& root : leaderRoots)
        count += root.leaderLines.size();
    return count;
}

// DWG

void PvDbMLeaderAnnotContext::readDwgFields(PvDbDwgFiler& filer)
{
    const bool has2010Fields = pvMLeaderFiles2010Fields(filer.version());
    leaderRoots.clear();
    hasTextContent = false;
    hasBlockContent = false;
    leaderRoots.resize(filer.readCount(kMinRootBits));
    for (ML_LeaderRoot& root : leaderRoots) {
        root.hasConnectionPoint = filer.readBool();
        root.hasDirection = filer.readBool();
        root.connectionPoint = filer.readPoint3d();
        root.direction = filer.readVector3d();
        skipRootBreaks(filer);
        root.leaderIndex = filer.readInt32();
        root.landingDistance = filer.readDouble();
        root.leaderLines.resize(filer.readCount(kMinLineBits));
        for (ML_LeaderLine& line : root.leaderLines) {
            line.points.resize(filer.readCount(PvMinBits::Point3d));
            for (PvGePoint3d& point : line.points)
                point = filer.readPoint3d();
            skipLineBreaks(filer);
            line.lineIndex = filer.readInt32();
            line.rootIndex = root.leaderIndex;
            if (has2010Fields) {
                line.lineType = filer.readInt16();
                line.lineColor.dwgIn(filer);
                line.linetypeId = filer.readHardPointerId();
                line.lineWeight = filer.readInt32();
                line.arrowSize = filer.readDouble();
                line.arrowheadId = filer.readHardPointerId();
                line.lineOverrideFlags = filer.readUInt32();
            }
        }
        if (has2010Fields)
            root.attachmentDirection = filer.readInt16();
    }
    overallScale = filer.readDouble();
    contentBasePoint = filer.readPoint3d();
    textHeight = filer.readDouble();
    arrowheadSize = filer.readDouble();
    landingGap = filer.readDouble();
    textLeftAttachment = filer.readInt16();
    textRightAttachment = filer.readInt16();
    textAlignmentType = filer.readInt16();
    blockConnectionType = filer.readInt16();
    if (filer.readBool()) {
        content = std::make_unique<MLContent_Text>();
        hasTextContent = true;
        readDwgTextContent(filer, *textContent());
    } else if (filer.readBool()) {
        content = std::make_unique<MLContent_Block>();
        hasBlockContent = true;
        readDwgBlockContent(filer, *blockContent());
    } else {
        content.reset();
    }
    planeOrigin = filer.readPoint3d();
    planeXDir = filer.readVector3d();
    planeYDir = filer.readVector3d();
    normalReversed = filer.readBool();
    if (has2010Fields) {
        textTopAttachment = filer.readInt16();
        textBottomAttachment = filer.readInt16();
    }
}

void PvDbMLeaderAnnotContext::readDwgTextContent(PvDbDwgFiler& filer, MLContent_Text& text)
{
    text.contents = filer.readString();
    text.normal = filer.readVector3d();
    text.textStyleId = filer.readHardPointerId();
    text.location = filer.readPoint3d();
    text.direction = filer.readVector3d();
    text.rotation = filer.readDouble();
    text.boundaryWidth = filer.readDouble();
    text.boundaryHeight = filer.readDouble();
    text.lineSpacingFactor = filer.readDouble();
    text.lineSpacingStyle = filer.readInt16();
    text.textColor.dwgIn(filer);
    text.alignment = filer.readInt16();
    text.flowDirection = filer.readInt16();
    text.backgroundColor.dwgIn(filer);
    text.backgroundScaleFactor = filer.readDouble();
    text.backgroundTransparency = filer.readInt32();
    text.useBackgroundColor = filer.readBool();
    text.backgroundFill = filer.readBool();
    text.columnType = filer.readInt16();
    text.columnAutoHeight = filer.readBool();
    text.columnWidth = filer.readDouble();
    text.columnGutter = filer.readDouble();
    text.columnFlowReversed = filer.readBool();
    text.columnSizes.resize(filer.readCount(PvMinBits::Double));
    for (double& size : text.columnSizes)
        size = filer.readDouble();
    text.wordBreak = filer.readBool();
    text.textFlag2 = filer.readBool();
}

void PvDbMLeaderAnnotContext::readDwgBlockContent(PvDbDwgFiler& filer, MLContent_Block& block)
{
    block.blockId = filer.readSoftPointerId();
    block.normal = filer.readVector3d();
    block.location = filer.readPoint3d();
    block.scale = filer.readScale3d();
    block.rotation = filer.readDouble();
    block.blockColor.dwgIn(filer);
    for (auto& row : block.transform.entry) {
        for (double& value : row)
            value = filer.readDouble();
    }
}

void PvDbMLeaderAnnotContext::writeDwgFields(PvDbDwgFiler& filer) const
{
    const bool has2010Fields = pvMLeaderFiles2010Fields(filer.version());
    filer.writeCount(leaderRoots.size());
    for (const ML_LeaderRoot& root : leaderRoots) {
        filer.writeBool(root.hasConnectionPoint);
        filer.writeBool(root.hasDirection);
        filer.writePoint3d(root.connectionPoint);
        filer.writeVector3d(root.direction);
        filer.writeInt32(0); // Break pairs are not kept.
        filer.writeInt32(root.leaderIndex);
        filer.writeDouble(root.landingDistance);
        filer.writeCount(root.leaderLines.size());
        for (const ML_LeaderLine& line : root.leaderLines) {
            filer.writeCount(line.points.size());
            for (const PvGePoint3d& point : line.points)
                filer.writePoint3d(point);
            filer.writeInt32(0); // Nor are breaks.
            filer.writeInt32(line.lineIndex);
            if (has2010Fields) {
                filer.writeInt16(line.lineType);
                line.lineColor.dwgOut(filer);
                filer.writeHardPointerId(line.linetypeId);
                filer.writeInt32(line.lineWeight);
                filer.writeDouble(line.arrowSize);
                filer.writeHardPointerId(line.arrowheadId);
                filer.writeInt32(static_cast<std::int32_t>(line.lineOverrideFlags));
            }
        }
        if (has2010Fields)
            filer.writeInt16(root.attachmentDirection);
    }
    filer.writeDouble(overallScale);
    filer.writePoint3d(contentBasePoint);
    filer.writeDouble(textHeight);
    filer.writeDouble(arrowheadSize);
    filer.writeDouble(landingGap);
    filer.writeInt16(textLeftAttachment);
    filer.writeInt16(textRightAttachment);
    filer.writeInt16(textAlignmentType);
    filer.writeInt16(blockConnectionType);
    filer.writeBool(hasTextContent);
    if (hasTextContent) {
        const MLContent_Text* text = textContent();
        if (!text)
            throw PvError(PvResult::IllegalEntityType);
        filer.writeString(text->contents);
        filer.writeVector3d(text->normal);
        filer.writeHardPointerId(text->textStyleId);
        filer.writePoint3d(text->location);
        filer.writeVector3d(text->direction);
        filer.writeDouble(text->rotation);
        filer.writeDouble(text->boundaryWidth);
        filer.writeDouble(text->boundaryHeight);
        filer.writeDouble(text->lineSpacingFactor);
        filer.writeInt16(text->lineSpacingStyle);
        text->textColor.dwgOut(filer);
        filer.writeInt16(text->alignment);
        filer.writeInt16(text->flowDirection);
        text->backgroundColor.dwgOut(filer);
        filer.writeDouble(text->backgroundScaleFactor);
        filer.writeInt32(text->backgroundTransparency);
        filer.writeBool(text->useBackgroundColor);
        filer.writeBool(text->backgroundFill);
        filer.writeInt16(text->columnType);
        filer.writeBool(text->columnAutoHeight);
        filer.writeDouble(text->columnWidth);
        filer.writeDouble(text->columnGutter);
        filer.writeBool(text->columnFlowReversed);
        filer.writeCount(text->columnSizes.size());
        for (const double size : text->columnSizes)
            filer.writeDouble(size);
        filer.writeBool(text->wordBreak);
        filer.writeBool(text->textFlag2);
    } else {
        const MLContent_Block* block = hasBlockContent ? blockContent() : nullptr;
        filer.writeBool(block != nullptr);
        if (block) {
            filer.writeSoftPointerId(block->blockId);
            filer.writeVector3d(block->normal);
            filer.writePoint3d(block->location);
            filer.writeScale3d(block->scale);
            filer.writeDouble(block->rotation);
            block->blockColor.dwgOut(filer);
            for (const auto& row : block->transform.entry) {
                for (const double value : row)
                    filer.writeDouble(value);
            }
        }
    }
    filer.writePoint3d(planeOrigin);
    filer.writeVector3d(planeXDir);
    filer.writeVector3d(planeYDir);
    filer.writeBool(normalReversed);
    if (has2010Fields) {
        filer.writeInt16(textTopAttachment);
        filer.writeInt16(textBottomAttachment);
    }
}

// DXF

namespace {

/// Where the reader of the nested blocks stands.
enum class DxfState { Context, Root, Line, AfterLine, AfterRoots };

bool isOneOf(int code, std::span<const int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

void PvDbMLeaderAnnotContext::readDxfFields(PvDbDxfFiler& filer, bool noBraces)
{
    hasTextContent = false;
    hasBlockContent = false;
    leaderRoots.clear();
    if (!noBraces) {
        if (filer.atEndOfSubclass())
            return;
        const int first = filer.nextItem();
        if (first == 40)
            filer.pushBackItem();
        else if (first != 300)
            throw PvError(PvResult::InvalidInput);
    }
    DxfState state = DxfState::Context;
    ML_LeaderRoot* root = nullptr;
    ML_LeaderLine* line = nullptr;
    while (!filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        if (code >= 301 && code <= 305) {
            const PvString text = filer.readString();
            if (code == 302 && text == kRootOpen) {
                state = DxfState::Root;
                root = &leaderRoots.emplace_back();
                line = nullptr;
            } else if (code == 301 && text == kClose && (state == DxfState::Context || state == DxfState::AfterRoots)) {
                return;
            } else if (code == 304 && text == kLineOpen && state != DxfState::Context && root) {
                state = DxfState::Line;
                line = &root->leaderLines.emplace_back();
                line->rootIndex = root->leaderIndex;
            } else if (code == 305 && text == kClose && state == DxfState::Line) {
                state = DxfState::AfterLine;
            } else if (code == 303 && text == kClose && (state == DxfState::AfterLine || state == DxfState::Root)) {
                // A root without lines closes too, so that what follows it is not taken for its values.
                state = DxfState::AfterRoots;
            }
            continue;
        }
        switch (state) {
        case DxfState::Context:
            switch (code) {
            case 40: overallScale = filer.readDouble(); break;
            case 10: contentBasePoint = filer.readPoint3d(); break;
            case 41: textHeight = filer.readDouble(); break;
            case 140: arrowheadSize = filer.readDouble(); break;
            case 145: landingGap = filer.readDouble(); break;
            case 174: textLeftAttachment = filer.readInt16(); break;
            case 175: textRightAttachment = filer.readInt16(); break;
            case 176: textAlignmentType = filer.readInt16(); break;
            case 177: blockConnectionType = filer.readInt16(); break;
            case 110: planeOrigin = filer.readPoint3d(); break;
            case 111: planeXDir = filer.readVector3d(); break;
            case 112: planeYDir = filer.readVector3d(); break;
            case 297: normalReversed = filer.readBool(); break;
            case 272: textBottomAttachment = filer.readInt16(); break;
            case 273: textTopAttachment = filer.readInt16(); break;
            case 290:
                hasTextContent = filer.readBool();
                if (hasTextContent) {
                    setContentKind(CMLContent::Text);
                    hasTextContent = true;
                    readDxfTextContent(filer, *textContent());
                }
                break;
            case 296:
                hasBlockContent = filer.readBool();
                if (hasBlockContent) {
                    setContentKind(CMLContent::Block);
                    hasBlockContent = true;
                    readDxfBlockContent(filer, *blockContent());
                }
                break;
            default: break;
            }
            break;
        case DxfState::Root:
            switch (code) {
            case 10: root->connectionPoint = filer.readPoint3d(); break;
            case 11: root->direction = filer.readVector3d(); break;
            case 12:
            case 13: filer.readPoint3d(); break;
            case 40: root->landingDistance = filer.readDouble(); break;
            case 90: root->leaderIndex = filer.readInt32(); break;
            case 290: root->hasConnectionPoint = filer.readBool(); break;
            case 291: root->hasDirection = filer.readBool(); break;
            default: break;
            }
            break;
        case DxfState::Line:
            switch (code) {
            case 10: line->points.push_back(filer.readPoint3d()); break;
            case 11:
            case 12: filer.readPoint3d(); break;
            case 40: line->arrowSize = filer.readDouble(); break;
            case 91: line->lineIndex = filer.readInt32(); break;
            case 92: line->lineColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
            case 93: line->lineOverrideFlags = filer.readUInt32(); break;
            case 170: line->lineType = filer.readInt16(); break;
            case 171: line->lineWeight = filer.readInt16(); break;
            case 340: line->linetypeId = filer.readObjectId(); break;
            case 341: line->arrowheadId = filer.readObjectId(); break;
            default: break;
            }
            break;
        case DxfState::AfterLine:
            if (code == 271)
                root->attachmentDirection = filer.readInt16();
            break;
        case DxfState::AfterRoots:
            if (code == 272)
                textBottomAttachment = filer.readInt16();
            else if (code == 273)
                textTopAttachment = filer.readInt16();
            break;
        }
    }
}

void PvDbMLeaderAnnotContext::readDxfTextContent(PvDbDxfFiler& filer, MLContent_Text& text)
{
    text.columnSizes.clear();
    while (!filer.atEndOfSubclass()) {
        const int code = filer.nextItem();
        if (isOneOf(code, kGroupsAfterTextContent)) {
            filer.pushBackItem();
            return;
        }
        switch (code) {
        case 304: text.contents = filer.readString(); break;
        case 11: text.normal = filer.readVector3d(); break;
        case 340: text.textStyleId = filer.readObjectId(); break;
        case 12: text.location = filer.readPoint3d(); break;
        case 13: text.direction = filer.readVector3d(); break;
        case 42: text.rotation = filer.readDouble(); break;
        case 43: text.boundaryWidth = filer.readDouble(); break;
        case 44: text.boundaryHeight = filer.readDouble(); break;
        case 45: text.lineSpacingFactor = filer.readDouble(); break;
        case 170: text.lineSpacingStyle = filer.readInt16(); break;
        case 90: text.textColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
        case 171: text.alignment = filer.readInt16(); break;
        case 172: text.flowDirection = filer.readInt16(); break;
        case 91: text.backgroundColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
        case 141: text.backgroundScaleFactor = filer.readDouble(); break;
        case 92: text.backgroundTransparency = filer.readInt32(); break;
        case 291: text.useBackgroundColor = filer.readBool(); break;
        case 292: text.backgroundFill = filer.readBool(); break;
        case 173: text.columnType = filer.readInt16(); break;
        case 293: text.columnAutoHeight = filer.readBool(); break;
        case 142: text.columnWidth = filer.readDouble(); break;
        case 143: text.columnGutter = filer.readDouble(); break;
        case 294: text.columnFlowReversed = filer.readBool(); break;
        case 144: text.columnSizes.push_back(filer.readDouble()); break;
        case 295: text.wordBreak = filer.readBool(); break;
        default: break;
        }
    }
}

/// Ends at the first group that is none of the block content's, so that a file that leaves one out loses nothing
/// of the context after it.
void PvDbMLeaderAnnotContext::readDxfBlockContent(PvDbDxfFiler& filer, MLContent_Block& block)
{
    int matrixEntry = 0;
    for (int read = 0; read < kBlockContentGroupCount && !filer.atEndOfSubclass(); ++read) {
        const int code = filer.nextItem();
        switch (code) {
        case 341: block.blockId = filer.readObjectId(); break;
        case 14: block.normal = filer.readVector3d(); break;
        case 15: block.location = filer.readPoint3d(); break;
        case 16: block.scale = filer.readScale3d(); break;
        case 46: block.rotation = filer.readDouble(); break;
        case 93: block.blockColor = PvCmEntityColor::fromRawWord(filer.readUInt32()); break;
        case 47:
            if (matrixEntry < 16) {
                block.transform.entry[matrixEntry / 4][matrixEntry % 4] = filer.readDouble();
                ++matrixEntry;
            }
            break;
        default: filer.pushBackItem(); return;
        }
    }
}

void PvDbMLeaderAnnotContext::writeDxfFields(PvDbDxfFiler& filer, bool noBraces) const
{
    const bool has2010Fields = pvMLeaderFiles2010Fields(filer.version());
    if (!noBraces)
        filer.writeString(300, kContextOpen);
    filer.writeDouble(40, overallScale);
    filer.writePoint3d(10, contentBasePoint);
    filer.writeDouble(41, textHeight);
    filer.writeDouble(140, arrowheadSize);
    filer.writeDouble(145, landingGap);
    filer.writeInt16(174, textLeftAttachment);
    filer.writeInt16(175, textRightAttachment);
    filer.writeInt16(176, textAlignmentType);
    filer.writeInt16(177, blockConnectionType);
    filer.writeBool(290, hasTextContent);
    if (const MLContent_Text* text = textContent(); hasTextContent && text)
        writeDxfTextContent(filer, *text);
    filer.writeBool(296, hasBlockContent);
    if (const MLContent_Block* block = blockContent(); hasBlockContent && block)
        writeDxfBlockContent(filer, *block);
    filer.writePoint3d(110, planeOrigin);
    filer.writeVector3d(111, planeXDir);
    filer.writeVector3d(112, planeYDir);
    filer.writeBool(297, normalReversed);
    for (const ML_LeaderRoot& root : leaderRoots) {
        filer.writeString(302, kRootOpen);
        filer.writeBool(290, root.hasConnectionPoint);
        filer.writeBool(291, root.hasDirection);
        filer.writePoint3d(10, root.connectionPoint);
        filer.writeVector3d(11, root.direction);
        filer.writeInt32(90, root.leaderIndex);
        filer.writeDouble(40, root.landingDistance);
        for (const ML_LeaderLine& line : root.leaderLines) {
            filer.writeString(304, kLineOpen);
            for (const PvGePoint3d& point : line.points)
                filer.writePoint3d(10, point);
            filer.writeInt32(91, line.lineIndex);
            if (has2010Fields) {
                filer.writeInt16Opt(170, line.lineType, 1);
                filer.writeUInt32Opt(92, line.lineColor.color(), kByLayerWord);
                filer.writeObjectIdOpt(340, line.linetypeId);
                filer.writeInt16Opt(171, static_cast<std::int16_t>(line.lineWeight), -2);
                filer.writeDoubleOpt(40, line.arrowSize);
                filer.writeObjectIdOpt(341, line.arrowheadId);
                filer.writeUInt32Opt(93, line.lineOverrideFlags);
            }
            filer.writeString(305, kClose);
        }
        if (has2010Fields)
            filer.writeInt16(271, root.attachmentDirection);
        filer.writeString(303, kClose);
    }
    if (has2010Fields) {
        filer.writeInt16(272, textBottomAttachment);
        filer.writeInt16(273, textTopAttachment);
    }
    if (!noBraces)
        filer.writeString(301, kClose);
}

void PvDbMLeaderAnnotContext::writeDxfTextContent(PvDbDxfFiler& filer, const MLContent_Text& text) const
{
    filer.writeString(304, text.contents);
    filer.writeVector3d(11, text.normal);
    filer.writeObjectId(340, text.textStyleId);
    filer.writePoint3d(12, text.location);
    filer.writeVector3d(13, text.direction);
    filer.writeDouble(42, text.rotation);
    filer.writeDouble(43, text.boundaryWidth);
    filer.writeDouble(44, text.boundaryHeight);
    filer.writeDouble(45, text.lineSpacingFactor);
    filer.writeInt16(170, text.lineSpacingStyle);
    filer.writeUInt32(90, text.textColor.color());
    filer.writeInt16(171, text.alignment);
    filer.writeInt16(172, text.flowDirection);
    filer.writeUInt32(91, text.backgroundColor.color());
    filer.writeDouble(141, text.backgroundScaleFactor);
    filer.writeInt32(92, text.backgroundTransparency);
    filer.writeBool(291, text.useBackgroundColor);
    filer.writeBool(292, text.backgroundFill);
    filer.writeInt16(173, text.columnType);
    filer.writeBool(293, text.columnAutoHeight);
    filer.writeDouble(142, text.columnWidth);
    filer.writeDouble(143, text.columnGutter);
    filer.writeBool(294, text.columnFlowReversed);
    for (const double size : text.columnSizes)
        filer.writeDouble(144, size);
    filer.writeBool(295, text.wordBreak);
}

void PvDbMLeaderAnnotContext::writeDxfBlockContent(PvDbDxfFiler& filer, const MLContent_Block& block) const
{
    filer.writeObjectId(341, block.blockId);
    filer.writeVector3d(14, block.normal);
    filer.writePoint3d(15, block.location);
    filer.writeScale3d(16, block.scale);
    filer.writeDouble(46, block.rotation);
    filer.writeUInt32(93, block.blockColor.color());
    for (const auto& row : block.transform.entry) {
        for (const double value : row)
            filer.writeDouble(47, value);
    }
}
