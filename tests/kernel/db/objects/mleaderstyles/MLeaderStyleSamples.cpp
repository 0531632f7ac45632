#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "tests/kernel/db/ClassSamples.h"

void addMLeaderStyleSamples(ClassSamples& samples)
{
    samples.add<PvDbMLeaderStyle>([](PvDbMLeaderStyle& style, TestDatabase& drawing) {
        style.setDescription(u"Callouts");
        PvMLeaderStyleProperties p;
        p.contentType = 1;
        p.leaderDrawOrder = 0;
        p.leaderLineDrawOrder = 1;
        p.maxLeaderPoints = 4;
        p.firstSegmentAngle = 0.5;
        p.secondSegmentAngle = 0.25;
        p.leaderLineType = 2;
        p.leaderLineColor = PvCmColor::fromIndex(1);
        p.leaderLinetypeId = drawing.add();
        p.leaderLineweight = 35;
        p.landingEnabled = false;
        p.landingGap = 1.5;
        p.doglegEnabled = false;
        p.doglegLength = 6;
        p.arrowSymbolId = drawing.add();
        p.arrowSize = 3;
        p.defaultText = u"Note";
        p.textStyleId = drawing.add();
        p.leftTextAttachment = 3;
        p.rightTextAttachment = 4;
        p.textAngleType = 2;
        p.textAlignmentType = 1;
        p.textColor = PvCmColor::fromRGB(10, 20, 30);
        p.textHeight = 2.5;
        p.frameText = true;
        p.textAlignAlwaysLeft = true;
        p.alignSpace = 5;
        p.blockId = drawing.add();
        p.blockColor = PvCmColor::fromIndex(5);
        p.blockScale = {2, 3, 4};
        p.blockScaleEnabled = false;
        p.blockRotation = 0.75;
        p.blockRotationEnabled = false;
        p.blockConnectionType = 1;
        p.scale = 10;
        p.overwritePropertyValue = true;
        p.annotative = false;
        p.breakGapSize = 0.5;
        p.textAttachmentDirection = 1;
        p.topTextAttachment = 7;
        p.bottomTextAttachment = 8;
        p.flag298 = true;
        style.setProperties(p);
    });
}
