#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/fields/PvDbFieldList.h"
#include "tests/kernel/db/ClassSamples.h"

void addFieldSamples(ClassSamples& samples)
{
    samples.add<PvDbField>([](PvDbField& field, TestDatabase&) {
        // Longer than one DXF group holds.
        field.setFieldCode(u"\\AcVar Filename \\f \"%fn2\" " + PvString(300, u'w'));
        field.setEvaluationOption(5);
        PvFieldValue size(2.5);
        size.setFormat(u"%lu2%pr3");
        field.setData(u"ObjectPropertyId", size);
        field.setData(u"Label", PvFieldValue(PvStringView(u"text")));
    });
    samples.add<PvDbFieldList>([](PvDbFieldList& list, TestDatabase& drawing) {
        list.appendField(drawing.add<PvDbField>());
        list.appendField(drawing.add<PvDbField>());
    });
}
