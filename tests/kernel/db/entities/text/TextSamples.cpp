#include "kernel/db/entities/text/PvDbArcAlignedText.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbRText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/TestEntities.h"

namespace {

const PvGeVector3d kTilted = PvGeVector3d(0, 1, 1).normal();

} // namespace

void addTextSamples(ClassSamples& samples)
{
    samples.add<PvDbArcAlignedText>([](PvDbArcAlignedText& text, TestDatabase& drawing) {
        fillEntity(text, drawing);
        text.setTextString(u"Along the arc");
        text.setArc({1, 2, 3}, 12.5, 0.25, 2.5, kTilted);
        text.setTextSize(1.25);
        text.setAlignment(PvDbArcAlignedText::Alignment::kCenter);
        text.setDirection(PvDbArcAlignedText::Direction::kInward);
        text.setSide(2);
        text.setReversed(true);
        text.setCharacterSpacing(0.5);
        text.setOffsets(0.25, 1.5, 0.75);
    });
    samples.add<PvDbRText>([](PvDbRText& text, TestDatabase& drawing) {
        fillEntity(text, drawing);
        text.setPosition({1, 2, 3});
        text.setNormal(kTilted);
        text.setRotation(0.75);
        text.setHeight(2.5);
        text.setFlags(PvDbRText::kInterpretsFormatCodes);
        text.setContents(PvString(std::u16string(300, u'x')));
    });
    samples.add<PvDbText>([](PvDbText& text, TestDatabase& drawing) {
        fillEntity(text, drawing);
        text.setNormal(kTilted);
        text.setPosition(PvGeMatrix3d::planeToWorld(kTilted) * PvGePoint3d(1, 2, 3));
        text.setAlignmentPoint(PvGeMatrix3d::planeToWorld(kTilted) * PvGePoint3d(4, 5, 3));
        text.setHeight(2.5);
        text.setRotation(0.5);
        text.setWidthFactor(0.75);
        text.setOblique(0.25);
        text.setThickness(3);
        text.setHorizontalMode(PvDbText::HorizontalMode::Right);
        text.setVerticalMode(PvDbText::VerticalMode::Top);
        text.setMirroredInX(true);
        text.setTextString(u"%%uR\u00E9sum\u00E9 %%c 12");
    });
    samples.add<PvDbMText>([](PvDbMText& text, TestDatabase& drawing) {
        fillEntity(text, drawing);
        text.setLocation({1, 2, 3});
        text.setNormal(kTilted);
        text.setDirection(PvGeVector3d(1, 0, 0));
        text.setTextHeight(2.5);
        text.setWidth(40);
        text.setAttachment(PvDbMText::Attachment::BottomRight);
        text.setLineSpacingFactor(1.5);
        text.setLineSpacingStyle(PvDbMText::LineSpacingStyle::Exactly);
        text.setBackground(PvDbMText::kBackgroundFill, PvCmColor(PvCmEntityColor::fromIndex(3)), 1.25);
        text.setBackgroundTransparency(40);
        // Longer than one DXF group holds.
        PvString contents(u"{\\H2x;Big} \\S1/2; %%c12\\P");
        contents += PvString(300, u'w');
        text.setContents(std::move(contents));
    });
    const auto fillAttribute = [](PvDbAttribute& attribute, TestDatabase& drawing) {
        fillEntity(attribute, drawing);
        attribute.setPosition({1, 2, 0});
        attribute.setAlignmentPoint({5, 2, 0});
        attribute.setHorizontalMode(PvDbText::HorizontalMode::Center);
        attribute.setVerticalMode(PvDbText::VerticalMode::Middle);
        attribute.setTextString(u"value");
        attribute.setTag(u"TAG");
        attribute.setFieldLength(12);
        attribute.setFlag(PvDbAttribute::Flag::Verifiable, true);
        attribute.setFlag(PvDbAttribute::Flag::LockedInBlock, true);
    };
    // DXF files keep no field length.
    samples.add<PvDbAttribute>(fillAttribute).dxfKeepsEverything = false;
    samples
        .add<PvDbAttributeDefinition>([fillAttribute](PvDbAttributeDefinition& definition, TestDatabase& drawing) {
            fillAttribute(definition, drawing);
            definition.setPrompt(u"Which?");
        })
        .dxfKeepsEverything = false;
}
