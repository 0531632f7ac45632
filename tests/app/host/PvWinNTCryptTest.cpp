#include "app/host/PvWinNTCrypt.h"

#include "kernel/db/io/dwg/containers/PvDwgSectionWriter.h"
#include "kernel/db/io/dwg/containers/security/PvPwdCache.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"
#include "tests/support/RealDrawings.h"

#include <chrono>

namespace {

constexpr PvStringView kPassword = u"SÉSAME";
constexpr PvStringView kProvider = u"Microsoft Enhanced Cryptographic Provider v1.0";

/// The format's check value under keys of 40 and 128 bits, from an independent implementation of MD5 and RC4.
const std::map<std::uint32_t, PvBinaryData> kCheckBlocks{
    {40, {0xE6, 0xE4, 0x5D, 0x32, 0xCD, 0x1B, 0xDF, 0x04, 0x03, 0xD1, 0xAB, 0x83, 0x78, 0xB8, 0xCE, 0xA2}},
    {128, {0x00, 0x90, 0xBC, 0xD2, 0x8D, 0x2A, 0xF2, 0x9D, 0xB9, 0xF8, 0x94, 0xEF, 0x4D, 0xD9, 0x70, 0x23}},
};

void unlock(PvDwgFileSecurity& security, const PvDwgPasswordSource& passwords, std::uint32_t keyBits = 40,
            PvStringView provider = kProvider)
{
    // A name is stored with its terminating zero, and an empty one as no bytes at all.
    const PvString storedName = provider.empty() ? PvString() : PvString(provider) + u'\0';
    PvMemoryStream section;
    for (const std::size_t word : {12ul, 0ul, 0ul, 1ul, 2 * storedName.view().size()})
        section.write<std::uint32_t>(word);
    for (const PvChar unit : storedName.view())
        section.write(unit);
    for (const std::uint32_t word : {DwgSecurityParameters::kRc4, keyBits, 16u})
        section.write(word);
    section.putBytes(kCheckBlocks.at(keyBits));
    security.readSecuritySection(section, 1, passwords);
}

class ProtectedDrawing : public testing::Test
{
protected:
    ProtectedDrawing() { registerCryptService(); }
    ~ProtectedDrawing() override { unregisterCryptService(); }

    PvDwgFileSecurity m_security;
};

} // namespace

TEST_F(ProtectedDrawing, AsksUntilThePasswordIsRightAndThenRemembersIt)
{
    PvPwdCache cache;
    cache.add(u"OTHER");
    int prompts = 0;
    const PvDwgPasswordSource passwords{.cache = &cache,
                                        .prompt = [&] { return PvString(++prompts < 3 ? u"" : kPassword); }};
    for (const std::uint32_t keyBits : {40, 128}) {
        unlock(m_security, passwords, keyBits);
        EXPECT_EQ(prompts, 3);
        EXPECT_EQ(cache.passwords().size(), 2u);
        EXPECT_EQ(m_security.parameters().password, kPassword);
    }
}

/// An empty provider name takes the first provider of its type, and the fields after it stay where they are.
TEST_F(ProtectedDrawing, ReadsAnEmptyProviderName)
{
    for (const std::uint32_t keyBits : {40, 128}) {
        unlock(m_security, {kPassword}, keyBits, u"");
        EXPECT_EQ(m_security.parameters().providerName, u"");
        EXPECT_EQ(m_security.parameters().algorithmId, DwgSecurityParameters::kRc4);
        EXPECT_EQ(m_security.parameters().keyLength, keyBits);
    }
}

TEST_F(ProtectedDrawing, TellsWhyItCannotBeOpened)
{
    PvPwdCache cache;
    cache.add(kPassword);
    // A wrong password from the caller is the end of it, after a pause that slows down guessing.
    int prompts = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] {
                  unlock(m_security, {.given = u"WRONG", .cache = &cache, .prompt = [&] {
                                          ++prompts;
                                          return PvString(kPassword);
                                      }});
              }),
              PvResult::PasswordIsIncorrect);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(failureOf([&] { unlock(m_security, {.prompt = [] { return std::nullopt; }}); }),
              PvResult::DwgFileIsEncrypted);
    EXPECT_THROW(unlock(m_security, {kPassword}, 40, u"Smart Card Provider"), CryptError);

    unregisterCryptService();
    EXPECT_EQ(failureOf([&] { unlock(m_security, {kPassword}); }), PvResult::HostAppCannotDecryptData);
    registerCryptService();
}

TEST_F(ProtectedDrawing, EncryptedPagesNeedTheKey)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"dwg/circle-AC1027.dwg", "dwg/point-AC1021.dwg"}) {
        const auto container = PagedDrawing(name).open();
        unlock(container->security(), {kPassword});
        const PvBinaryData bytes = container->section(PvDwgSectionName::kClasses).bytes();
        PvDwgSectionWriter writer(*container,
                                  {.name = u"Secret", .pageSize = 500, .isCompressed = true, .isEncrypted = true});
        writer.putBytes(bytes);
        writer.finish();
        EXPECT_TRUE(container->section(u"Secret").bytes() == bytes) << name;

        container->security() = {};
        EXPECT_THROW(container->section(u"Secret").bytes(), PvError) << name;
    }
}
