#include "kernel/db/variables/PvDbVarResBuf.h"

#include "tests/kernel/db/variables/VariablesFixture.h"

namespace {

using PvDbVarResBufTest = VariablesFixture;

TEST_F(PvDbVarResBufTest, WhatIsReadByNameCanBeSetAgain)
{
    for (const PvDbVarInfo& info : pvAllVars()) {
        if (info.isReadOnly)
            continue;
        SCOPED_TRACE(PvString(info.name));
        const PvDbVarValue before = header.get(info.var);
        const PvDbVarValue after = anotherValue(info);
        header.stored().set(info.var, after);
        const PvResBufPtr item = pvDbGetSysVar(*database, info.var);
        header.stored().set(info.var, before);

        pvDbSetSysVar(*database, info.var, *item);
        EXPECT_TRUE(header.get(info.var) == after);
    }
}

TEST_F(PvDbVarResBufTest, EachVariableHasItsRestype)
{
    const std::pair<PvStringView, int> cases[] = {{u"FILLMODE", 5003}, {u"LWDISPLAY", 290}, {u"DIMALT", 290},
                                                  {u"DIMZIN", 280},    {u"ANGBASE", 5008},  {u"3DDWFPREC", 5001},
                                                  {u"TDINDWG", 5001},  {u"CLAYER", 330},    {u"CELWEIGHT", 5003},
                                                  {u"CECOLOR", 5011},  {u"HPORIGIN", 5002}, {u"REQUIREDVERSIONS", 160}};
    for (const auto& [name, restype] : cases)
        EXPECT_EQ(pvDbGetSysVar(*database, pvFindVar(name)->var)->restype(), restype) << PvString(name);
}

TEST_F(PvDbVarResBufTest, AngularPlacesCanFollowLinearOnes)
{
    const auto set = [&](int places) { pvDbSetSysVar(*database, PvDbVar::Dimadec, *PvResBuf::create(5003, places)); };
    header.setDimdec(6);
    set(-1);
    EXPECT_THROW(set(-2), PvError);
    EXPECT_EQ(header.getDimadec(), 6);
}

TEST(PvDbTransparencyTextTest, IsAMethodOrAPercentage)
{
    const auto parse = [](PvStringView text) { return pvDbTransparencyFromResBuf(*PvResBuf::create(5005, text)); };
    const std::pair<PvStringView, std::uint32_t> words[] = {
        {u" bylayer ", 0}, {u"BYBLOCK", 0x01000000}, {u"0", 0x020000FF}, {u"50", 0x0200007F}, {u"90", 0x02000019}};
    for (const auto& [text, word] : words) {
        EXPECT_EQ(parse(text).word(), word);
        EXPECT_TRUE(pvDbTransparencyToResBuf(parse(text))->getString().equalsNoCase(PvString(text).trimmed()));
    }
    for (const PvStringView text : {u"91", u"-5", u"5%", u"4294967296"})
        EXPECT_PV_ERROR(parse(text), PvResult::OutOfRange) << PvString(text);
    EXPECT_PV_ERROR(parse(u" "), PvResult::InvalidInput);
    EXPECT_PV_ERROR(pvDbTransparencyFromResBuf(*PvResBuf::create(1000, u"0")), PvResult::InvalidResBuf);
}

} // namespace
