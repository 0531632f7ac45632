#include "kernel/db/objects/viewstyles/PvDbDetailViewStyle.h"
#include "kernel/db/objects/viewstyles/PvDbSectionViewStyle.h"
#include "tests/kernel/db/ClassSamples.h"

void addViewStyleSamples(ClassSamples& samples)
{
    samples.add<PvDbDetailViewStyle>([](PvDbDetailViewStyle& style, TestDatabase& drawing) {
        style.setDescription(u"Details");
        PvDetailViewStyleProperties p;
        p.flags = 1;
        p.identifier.textStyleId = drawing.add();
        p.identifier.color = PvCmColor::fromIndex(1);
        p.identifier.height = 2;
        p.symbolBlockId = drawing.add();
        p.symbolColor = PvCmColor::fromIndex(2);
        p.symbolSize = 3;
        p.excludeCharacters = u"I, O";
        p.group1Distance = 4;
        p.group1Mode = 1;
        p.line.linetypeId = drawing.add();
        p.line.lineweight = 50;
        p.line.color = PvCmColor::fromRGB(1, 2, 3);
        p.label.textStyleId = drawing.add();
        p.label.color = PvCmColor::fromIndex(4);
        p.label.height = 5;
        p.label.modeA = 0;
        p.label.distance = 6;
        p.label.modeB = 2;
        p.label.pattern = u"%<\\AcVar ViewDetailId>%";
        p.firstLine.linetypeId = drawing.add();
        p.firstLine.lineweight = 13;
        p.firstLine.color = PvCmColor::fromIndex(5);
        p.secondLine.linetypeId = drawing.add();
        p.secondLine.lineweight = 18;
        p.secondLine.color = PvCmColor::fromIndex(6);
        p.group4Mode = 1;
        style.setProperties(p);
    });
    samples.add<PvDbSectionViewStyle>([](PvDbSectionViewStyle& style, TestDatabase& drawing) {
        style.setDescription(u"Sections");
        PvSectionViewStyleProperties p;
        p.flags = 102;
        p.identifier.textStyleId = drawing.add();
        p.identifier.color = PvCmColor::fromIndex(1);
        p.identifier.height = 2;
        p.firstSymbolBlockId = drawing.add();
        p.secondSymbolBlockId = drawing.add();
        p.symbolColor = PvCmColor::fromIndex(2);
        p.symbolSize = 3;
        p.excludeCharacters = u"I";
        p.group1DistanceA = 4;
        p.group1ModeA = 0;
        p.group1DistanceB = 5;
        p.group1ModeB = 2;
        p.firstLine.linetypeId = drawing.add();
        p.firstLine.lineweight = 13;
        p.firstLine.color = PvCmColor::fromIndex(3);
        p.secondLine.linetypeId = drawing.add();
        p.secondLine.lineweight = 18;
        p.secondLine.color = PvCmColor::fromRGB(9, 8, 7);
        p.group2DistanceA = 6;
        p.group2DistanceB = 7;
        p.group2DistanceC = 8;
        p.label.textStyleId = drawing.add();
        p.label.color = PvCmColor::fromIndex(4);
        p.label.height = 9;
        p.label.modeA = 0;
        p.label.distance = 10;
        p.label.modeB = 2;
        p.label.pattern = u"%<\\AcVar ViewSectionStartId>%";
        p.hatchColor = PvCmColor::fromIndex(5);
        p.hatchBackgroundColor = PvCmColor::fromIndex(6);
        p.hatchPattern = u"ANSI37";
        p.hatchScale = 2;
        p.group4Number = 3;
        p.group4FlagA = true;
        p.group4FlagB = true;
        p.hatchAngles = {0.5, 1.5, 2.5};
        style.setProperties(p);
    });
}
