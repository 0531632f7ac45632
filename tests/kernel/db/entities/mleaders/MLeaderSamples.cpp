#include "tests/kernel/db/entities/mleaders/MLeaderSamples.h"

#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "tests/kernel/db/ClassSamples.h"

void fillMLeaderContextSample(PvDbMLeaderAnnotContext& context)
{
    ML_LeaderRoot& root = context.leaderRoots.emplace_back();
    root.hasConnectionPoint = true;
    root.connectionPoint = {4, 3, 0};
    root.direction = {-1, 0, 0};
    root.leaderIndex = 1;
    root.landingDistance = 0.5;
    for (const double y : {0.0, 1.0}) {
        ML_LeaderLine& line = root.leaderLines.emplace_back();
        line.points = {{0, y, 0}};
        line.lineIndex = static_cast<std::int32_t>(y);
        line.rootIndex = root.leaderIndex;
        line.arrowSize = 0.2;
    }
    context.contentBasePoint = {4.5, 3, 0};
    context.textHeight = 0.25;
    context.landingGap = 0.1;
    context.textLeftAttachment = 1;
    auto& text = *static_cast<MLContent_Text*>(context.setContentKind(CMLContent::Text));
    text.contents = u"Fire door";
    text.location = {4.6, 3.1, 0};
    text.direction = PvGeVector3d::kXAxis;
    text.boundaryWidth = 2;
}

void addMLeaderSamples(ClassSamples& samples)
{
    samples.add<PvDbMLeader>([](PvDbMLeader& leader, TestDatabase&) {
        fillMLeaderContextSample(leader.annotContextForWrite());
        PvMLeaderProperties& p = leader.propertiesForWrite();
        p.contentType = 2;
        p.overrideFlags = 0x100;
        p.doglegLength = 0.36;
        p.textColor = PvCmColor::fromIndex(2);
        p.scaleFactor = 2;
        leader.setBlockAttributes({{.text = u"12", .index = 1, .width = 0.5}});
    });
}
