/// A database with one object in every container that variables refer to, and a log of what its reactors hear.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <map>

class PvEditorReactor;

class VariablesFixture : public testing::Test, public PvDbDatabaseReactor
{
protected:
    VariablesFixture();
    ~VariablesFixture() override;

    /// A value that the variable accepts and does not hold.
    PvDbVarValue anotherValue(const PvDbVarInfo& info) const;
    PvDbObjectId memberOf(PvDbVarContainer container) const { return m_members.at(container); }

    void beginUndoStep();
    void undo();

    /// The description of the error with which the variable refuses the value, or "accepted".
    std::string trySet(PvDbVar var, const PvDbVarValue& value);

    void onHeaderSysVarWillChange(PvDbDatabase&, PvStringView name) override;
    void onHeaderSysVarChanged(PvDbDatabase&, PvStringView name) override;
    void onWillChange(PvDbDatabase&, PvDbVar var) override;
    void onChanged(PvDbDatabase&, PvDbVar var) override;

    PvDbDatabasePtr database = pvCreate<PvDbDatabase>();
    PvDbHeader& header = database->header();
    std::vector<PvString> heard;
    /// What the variable held at each `onWillChange` and `onChanged`.
    std::vector<PvDbVarValue> seen;

private:
    std::map<PvDbVarContainer, PvDbObjectId> m_members;
    PvSmartPtr<PvEditorReactor> m_editorReactor;
};
