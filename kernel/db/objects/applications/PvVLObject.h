/// Objects that other applications keep in drawings, which load and save without loss: the link-table record, which
/// has no data of its own, and the object of a LISP-based application.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/fields/PvValue.h"

#include <string>
#include <vector>

class CAseDLPNTableRecord : public PvDbObject
{
    PV_DECLARE_CLASS(CAseDLPNTableRecord, PvDbObject);
};

/// A text with a list of numbers and object references. Values of another kind are filed as the number 0.
class PvVLObject : public PvDbObject
{
    PV_DECLARE_CLASS(PvVLObject, PvDbObject);

public:
    const std::string& text() const { return checked(m_text); }
    const std::vector<PvValue>& values() const { return checked(m_values); }
    void setContent(std::string text, std::vector<PvValue> values);

    /// A value of a kind that no file holds ends the read as a proxy of the record.
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    std::string m_text;
    std::vector<PvValue> m_values;
};
