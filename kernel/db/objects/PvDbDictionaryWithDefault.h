/// A dictionary that names one object as its default, as the dictionary of plot style names does.
#pragma once

#include "kernel/db/objects/PvDbDictionary.h"

class PvDbDictionaryWithDefault : public PvDbDictionary
{
    PV_DECLARE_CLASS(PvDbDictionaryWithDefault, PvDbDictionary);

public:
    PvDbDictionaryWithDefault() { setState(State::SavesWithClassVersion); }

    /// It need not be one of the entries.
    PvDbObjectId defaultId() const { return m_defaultId; }
    void setDefaultId(PvDbObjectId id) { m_defaultId = id; }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbObjectId m_defaultId;
};
