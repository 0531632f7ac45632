// The block of a linear dimension: its extension lines, the dimension line in its pieces, the arrowheads or ticks,
// the text with its landing or leader, and the definition points.
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimrecompute/PvAlignedDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvAlignedRecomputorEngine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kZero = 1e-10;
constexpr PvStringView kLineBreak = u"\\X";

bool isZero(double value)
{
    return std::abs(value) <= kZero;
}

/// The two parts of a text that "\X" splits; the second without its leading blanks.
struct SplitText {
    PvString first;
    PvString second;
};

SplitText splitAtLineBreak(const PvString& contents, int at)
{
    PvString second = contents.mid(at + 2);
    second.trimLeft(u" \t");
    return {contents.left(at), second};
}

} // namespace

void PvAlignedDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    const auto line = [&](const PvGePoint3d& start, const PvGePoint3d& end) {
        entities.push_back(makeDimLine(start, end, style));
    };

    // Set-up
    PvAlignedRecomputorEngine engine;
    engine.dimLinePoint = dimLinePoint;
    engine.dimLineStart = extLine1Point;
    engine.dimLineEnd = extLine2Point;
    engine.transformPoints(PvGeMatrix3d::worldToPlane(normal));
    horizontalDirections(engine.textXAxis, engine.textYAxis);
    const int dimjust = style.dimjust();
    const int dimtad = style.dimtad();
    const int dimtmove = style.dimtmove();
    PvSmartPtr<PvDbMText> text = makeMeasurementText(style);

    // A "\X" puts the rest of the text under the line; a placed or turned text keeps it as a paragraph.
    PvSmartPtr<PvDbMText> secondText;
    bool splitText = false;
    if (text) {
        if (const int at = text->contents().find(kLineBreak); at != PvString::kNotFound) {
            if (userTextPosition || !isZero(textRotation)) {
                PvString contents = text->contents();
                contents.setAt(static_cast<std::size_t>(at + 1), u'P');
                text->setContents(contents);
                if (userTextPosition && dimtmove == 0)
                    engine.fixedTextSize = true;
            } else {
                const SplitText parts = splitAtLineBreak(text->contents(), at);
                text->setContents(parts.first);
                if (!parts.second.isEmpty()) {
                    secondText = initTextEntity(style);
                    secondText->setContents(parts.second);
                    engine.fixedTextSize = true;
                    splitText = true;
                }
            }
        }
    }

    // Text parameters and arrowheads
    const double signedGap = scaled(style, style.dimgap());
    engine.setTextParams(dimjust, dimtad, splitText ? std::abs(signedGap) : signedGap);
    if (isInspection)
        engine.setInspectionParams(inspectionFlags & kShowLabel, inspectionFlags & kShowRate,
                                   inspectionFlags & (kFrameRound | kFrameAngular));
    const double arrowSize = scaled(style, style.dimasz());
    const double tickSize = scaled(style, style.dimtsz());
    const double tickHalfLength = tickSize / std::cos(std::numbers::pi / 4.0);
    const bool ticks = !isZero(tickSize);
    const double size1 = ticks || arrowTakesNoSpace(style.arrowBlockId(0)) ? 0.0 : arrowSize;
    const double size2 = ticks || arrowTakesNoSpace(style.arrowBlockId(1)) ? 0.0 : arrowSize;
    const double fitSize = ticks ? 2.0 * tickSize : arrowSize;
    engine.setArrowParams(size1, size2, fitSize, flipArrow1, flipArrow2);
    bool sd1 = style.dimsd1();
    bool sd2 = style.dimsd2();
    engine.oneHalfSuppressed = sd1 != sd2;

    // Geometry
    const bool isRotated = dimensionType() == DimensionType::Rotated;
    engine.calcDimLineGeometry(oblique, isRotated, isRotated ? lineRotation() : 0.0);
    engine.dimtih = style.dimtih();
    engine.dimtoh = style.dimtoh();
    engine.dimtvp = style.dimtvp();
    PvSmartPtr<PvDbMText> label;
    PvSmartPtr<PvDbMText> rate;
    if (isInspection)
        makeInspectionTexts(label, rate, style);
    const double dimexe = scaled(style, style.dimexe());
    PvGePoint3d measuredAt;
    const auto turnedDirection = [&] {
        return PvGeVector3d(engine.textXAxis).rotateBy(textRotation, PvGeVector3d::kZAxis);
    };

    if (userTextPosition) {
        engine.textPosition = {textPosition.x, textPosition.y, 0.0};
        engine.userPositioned = true;
        engine.hasTextRotation = !isZero(textRotation);
        if (engine.hasTextRotation) {
            engine.textDirection = turnedDirection();
            engine.textAngle = textRotation;
            if (text)
                text->setDirection(engine.textDirection);
        }
        if (text) {
            text->setLocation(engine.textPosition);
            measuredAt = engine.textPosition;
            engine.calcTextExtents(text.get(), false);
            if (isInspection)
                engine.calcInspectionExtents(label.get(), rate.get(), true);
        }
        if (engine.fixedTextSize && engine.textExtents.isValidExtents()) {
            engine.fixedTextHeight = engine.textExtents.maxPoint().y - engine.textExtents.minPoint().y;
            engine.fixedTextWidth = engine.textExtents.maxPoint().x - engine.textExtents.minPoint().x;
        }
        engine.dimatfit = style.dimatfit();
        engine.applyTextMovement(dimtmove, fitSize, dimexe);
        engine.requestedTextPosition.z = textPosition.z;
        if (dimtmove == 0)
            textPosition = engine.requestedTextPosition;
        if (text) {
            if (engine.hasTextRotation)
                engine.textDirection = turnedDirection();
            text->setDirection(engine.textDirection);
            text->setLocation(engine.textPosition);
        }
    } else if (text) {
        engine.textPosition = engine.dimLineMidpoint;
        text->setLocation(engine.dimLineMidpoint);
        measuredAt = engine.dimLineMidpoint;
        engine.textAngle = text->rotation();
        engine.calcTextExtents(text.get(), false);
        if (splitText) {
            secondText->setDirection(PvGeVector3d::kXAxis);
            const PvGeExtents3d second = pvDimTextBoxUnturned(secondText.get(), secondText->location());
            const PvGeExtents3d& first = engine.textExtents;
            if (second.isValidExtents() && first.isValidExtents()) {
                engine.secondLineHeight = second.maxPoint().y - second.minPoint().y;
                engine.fixedTextHeight = first.maxPoint().y - first.minPoint().y;
                engine.fixedTextWidth =
                    std::max(first.maxPoint().x - first.minPoint().x, second.maxPoint().x - second.minPoint().x);
            }
        }
        if (isInspection)
            engine.calcInspectionExtents(label.get(), rate.get(), true);
        if (!isZero(textRotation)) {
            text->setDirection(turnedDirection());
            engine.textAngle = text->rotation();
            engine.hasTextRotation = true;
        }
        engine.fitTextAndArrows(style.dimatfit(), style.dimtix());
        if (splitText && dimtad == 0)
            engine.setTextParams(dimjust, 1, std::abs(signedGap));
        engine.textOnFirstSide = sd2 && dimjust == 0 && !engine.textInside;
        engine.placeText(dimtmove, dimexe);
        if (engine.textOnFirstSide)
            engine.hasLanding = false;
        if (!isZero(textRotation))
            engine.textDirection = turnedDirection();
        text->setDirection(engine.textDirection);
        text->setLocation(engine.textPosition);
        engine.requestedTextPosition.z = textPosition.z;
        textPosition = engine.requestedTextPosition;
    } else {
        engine.checkFit(false, true, false);
        engine.requestedTextPosition.z = textPosition.z;
        engine.textInside = true;
        engine.dimLineInside = engine.arrowsFit;
        engine.clipAtText = false;
    }

    // The dimension line ends on extension line 2.
    dimLinePoint = PvGeMatrix3d::planeToWorld(normal) *
                   PvGePoint3d(engine.arrowTip2.x, engine.arrowTip2.y, engine.requestedTextPosition.z);

    if (engine.hasLeader) {
        line(engine.leaderStart, engine.leaderBend);
        line(engine.leaderBend, engine.leaderEnd);
    }
    if (!style.dimse1()) {
        makeExtensionLine(engine.dimLineStart, engine.splitPoint1, entities, style, 0.0, engine.extLineDir, oblique);
        entities.back()->setLinetype(extLine1LinetypeId);
    }
    if (!style.dimse2()) {
        makeExtensionLine(engine.dimLineEnd, engine.splitPoint2, entities, style, 0.0, engine.extLineDir, oblique);
        entities.back()->setLinetype(extLine2LinetypeId);
    }

    // The gap for the text
    if (text) {
        if (splitText)
            engine.clipAtText = dimtad == 0 && engine.textInside;
        // Measured unturned, the text's box at its new place is the box measured before, moved there: the text need
        // not be laid out again.
        if (engine.textExtents.isValidExtents()) {
            const PvGeVector3d moved = text->location() - measuredAt;
            engine.textExtents = {engine.textExtents.minPoint() + moved, engine.textExtents.maxPoint() + moved};
        } else {
            engine.calcTextExtents(text.get(), true);
        }
        engine.textAngle = text->rotation();
    } else {
        engine.clipAtText = false;
    }
    engine.calcTextGapPoints();

    // Whether the dimension line is drawn
    bool noDimLine = false;
    if (sd1 && sd2 && !engine.textInside && dimjust < 3) {
        noDimLine = true;
        engine.splitCount = 0;
    } else if (!engine.dimLineInside && !(style.dimtofl() && !sd1)) {
        noDimLine = true;
        engine.splitCount = 0;
    }
    if (dimtmove == 1 && (engine.hasLeader || engine.textMovedAway)) {
        noDimLine = false;
        engine.splitCount = 1;
    }
    if (engine.hasLanding && !sd1 && !engine.textOnFirstSide)
        line(engine.landingStart, engine.landingEnd);

    // The pieces
    if (engine.hasLeader && dimtmove == 1)
        noDimLine = false;
    engine.calcArrowDirections();
    engine.calcLinePieces();
    engine.calcDimLineTails(style.dimsoxd(), scaled(style, style.dimdle()));

    if (!noDimLine) {
        std::array<PvGePoint3d, 4> jog;
        const auto jogLines = [&] {
            if (engine.hasJogGapLine)
                line(engine.jogGapEnd, engine.jogGapStart);
            for (std::size_t i = 0; i + 1 < jog.size(); ++i)
                line(jog[i], jog[i + 1]);
        };
        PvGePoint3d jogAt = PvGeMatrix3d::worldToPlane(normal) * jogSymbolPosition;
        jogAt.z = 0.0;
        const auto placeJog = [&](bool side1, bool side2) {
            if (!jogSymbolOn || !engine.calcJogSymbol(jogAt, jogSymbolHeight, jog, secondText.get(), side1, side2))
                return false;
            // The jog is built in the block's plane at height 0; its place is kept at the dimension's elevation.
            jogSymbolPosition = PvGeMatrix3d::planeToWorld(normal) * PvGePoint3d(jogAt.x, jogAt.y, engine.elevation);
            return true;
        };
        if ((sd1 || sd2) && engine.textInside) {
            engine.calcCentredTextGap();
            const bool jogged = placeJog(sd1, sd2);
            if (sd1 && !sd2)
                line(engine.lineEnd, engine.splitCount == 2 ? engine.gapEnd : engine.gapStart);
            else if (sd2 && !sd1)
                line(engine.lineStart, engine.splitCount == 2 ? engine.gapStart : engine.gapEnd);
            if (jogged)
                jogLines();
        } else if (userTextPosition && !engine.textInside && (sd1 || sd2)) {
            const PvGeVector3d reach = engine.dimLineDir * (2.0 * engine.arrowFitSize);
            if (dimtmove == 1) {
                line(engine.arrowTip1, engine.arrowTip2);
            } else if (dimtmove == 2) {
                if (sd1)
                    line(engine.arrowTip2, engine.arrowTip2 - reach);
                else
                    line(engine.arrowTip1, engine.arrowTip1 + reach);
            } else {
                const PvGePoint3d at(textPosition.x, textPosition.y, 0.0);
                const bool nearerFirst = at.distanceTo(engine.arrowTip1) < at.distanceTo(engine.arrowTip2);
                if (nearerFirst && sd2)
                    line(engine.arrowTip1, engine.arrowTip1 + reach);
                else if (!nearerFirst && sd1)
                    line(engine.arrowTip2, engine.arrowTip2 - reach);
                else
                    line(engine.arrowTip1, engine.arrowTip2);
            }
            engine.splitCount = 0;
        } else if (placeJog(true, true)) {
            if (engine.splitCount == 1 || engine.splitCount == 2) {
                line(engine.lineStart, engine.gapStart);
                line(engine.lineEnd, engine.gapEnd);
            }
            jogLines();
        } else if (engine.splitCount == 1) {
            line(engine.lineStart, engine.lineEnd);
        } else if (engine.splitCount == 2) {
            line(engine.lineStart, engine.gapStart);
            line(engine.lineEnd, engine.gapEnd);
        }
    }
    if (engine.hasTail1 && !sd1)
        line(engine.tail1Start, engine.tail1End);
    if (engine.hasTail2 && !sd2)
        line(engine.tail2Start, engine.tail2End);

    // Arrowheads
    if (!engine.dimLineInside && style.dimtofl()) {
        engine.splitCount = 1;
        if (!noDimLine && !engine.textInside)
            sd1 = sd2 = false;
    }
    const bool arrowsSuppressed = !userTextPosition && engine.textInside && !engine.dimLineInside && style.dimsoxd();
    if (!arrowsSuppressed) {
        const auto end = [&](const PvGePoint3d& tip, const PvGeVector3d& direction, bool suppressed, int which) {
            if (ticks) {
                const PvGeVector3d v = PvGeVector3d(direction).rotateBy(std::numbers::pi / 4.0, PvGeVector3d::kZAxis);
                line(tip + v * tickHalfLength, tip - v * tickHalfLength);
            } else if (!suppressed) {
                makeArrowhead(tip, direction, entities, style, style.arrowBlockId(which));
            }
        };
        end(engine.arrowTip1, engine.arrowDir1, sd1, 0);
        end(engine.arrowTip2, engine.arrowDir2, sd2, 1);
    }

    // Text
    if (isInspection) {
        appendInspectionTexts(style, engine, engine.textDirection, text, label, rate, entities);
    } else if (text) {
        entities.push_back(text);
        if (splitText) {
            engine.setTextParams(dimjust, dimtad, signedGap);
            std::vector<PvGePoint3d> frame;
            engine.placeSecondTextLine(*secondText, frame);
            if (style.dimtolj() != 0)
                secondText->setContents(pvFormat(u"\\A%i;", static_cast<int>(style.dimtolj())) +
                                        secondText->contents());
            entities.push_back(secondText);
            if (signedGap < 0.0 && frame.size() == 4) {
                for (std::size_t i = 0; i < frame.size(); ++i)
                    line(frame[i], frame[(i + 1) % frame.size()]);
            }
        } else {
            makeTextBox(style, *text, entities);
        }
    }
    if (text)
        text->setAttachmentKeepingPlace(static_cast<PvDbMText::Attachment>(textAttachment));

    makeDefinitionPoint(engine.dimLineStart, entities);
    makeDefinitionPoint(engine.dimLineEnd, entities);
    makeDefinitionPoint(engine.dimLinePoint, entities);
}
