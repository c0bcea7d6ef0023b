/*
 * Tests the settings kept in the registry stores and the typed values beneath them. Store writes
 * raw bytes under a chosen type, so tests can plant values that the setting readers must refuse,
 * and those readers then fall back to a default. The installation GUID and the game data port are
 * kept in the user store, the server list in the machine store. Both stores point to a temporary
 * folder during a test and are reset after it.
 */
#include "sdk/src/base/registry_key.h"
#include "sdk/src/base/tavo_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "tests/support/temp_dir.h"

namespace {

// Each test gets private user and machine stores.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
    }
    void TearDown() override { registry::ResetFolders(); }

    void Store(registry::Root root, const char* name, uint32_t type, const std::string& bytes)
    {
        registry::Value v;
        v.type = type;
        // Type and bytes are stored as given, even when they do not fit each other.
        v.data.assign(bytes.begin(), bytes.end());
        ASSERT_TRUE(registry::Write(root, kTavoSettingsKey, name, v));
    }

    TempDir dir;
};

TEST_F(RegistryTest, GuidIsCreatedOnceAndReadBackOnTheNextStart)
{
    uint8_t first[16];
    uint8_t second[16];
    ReadInstallationGuid(first);
    ReadInstallationGuid(second);
    const uint8_t zero[16] = {};
    EXPECT_NE(std::memcmp(first, zero, 16), 0);
    EXPECT_EQ(std::memcmp(first, second, 16), 0);
    // In the Windows layout the third GUID field is stored with its low byte first, so the version
    // is in the upper half of byte 7: 0x4A >> 4 is 4.
    EXPECT_EQ(first[7] >> 4, 4) << "version 4 GUID";

    struct stat st;
    const std::string file = registry::KeyFile(registry::Root::CurrentUser, kTavoSettingsKey);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, GuidOfWrongTypeOrLengthGivesZerosAndStays)
{
    struct Case { uint32_t type; std::string bytes; };
    // The first case has the right type but is one byte short; the others have the right length
    // under a wrong type.
    const Case cases[] = {
        {registry::kBinary, std::string(15, 'x')},
        {registry::kString, std::string(16, 'x')},
        {registry::kDword, std::string(16, 'x')},
    };
    for (const Case& c : cases) {
        Store(registry::Root::CurrentUser, "GUID", c.type, c.bytes);
        uint8_t guid[16];
        // Filled with another value first, so the zeros checked below must have been written by
        // the call.
        std::memset(guid, 0xEE, sizeof guid);
        ReadInstallationGuid(guid);
        const uint8_t zero[16] = {};
        EXPECT_EQ(std::memcmp(guid, zero, 16), 0) << "type " << c.type;
        registry::Value kept;
        // The unusable value must stay as it was and not be replaced by a new GUID.
        ASSERT_TRUE(registry::Read(registry::Root::CurrentUser, kTavoSettingsKey, "GUID", kept));
        EXPECT_EQ(kept.type, c.type);
        EXPECT_EQ(kept.data.size(), c.bytes.size());
    }
}

TEST_F(RegistryTest, GameDataPortTakesOnlyUsableNumbers)
{
    EXPECT_EQ(ReadGameDataPort(), 6112u) << "absent";
    struct Case { uint32_t type; std::string bytes; uint32_t expected; };
    // Numbers are stored low byte first: 58 1B is 0x1B58, or 7000. 70 11 01 is 70000, too large
    // for a port, so the default 6112 is used, as it is for 0, for a wrong type and for two bytes
    // only. The explicit lengths are needed because a zero byte would end the text early.
    const Case cases[] = {
        {registry::kDword, std::string("\x58\x1b\x00\x00", 4), 7000},
        {registry::kString, "7000", 6112},
        {registry::kString, std::string("\x58\x1b\x00\x00", 4), 6112},
        {registry::kDword, std::string("\x00\x00\x00\x00", 4), 6112},
        {registry::kDword, std::string("\x70\x11\x01\x00", 4), 6112},
        {registry::kDword, std::string("\x58\x1b", 2), 6112},
        // Read as stored, whatever the type's byte order claims.
        {registry::kDwordBigEndian, std::string("\x10\x27\x00\x00", 4), 10000},
    };
    for (const Case& c : cases) {
        Store(registry::Root::CurrentUser, "GameDataPort", c.type, c.bytes);
        EXPECT_EQ(ReadGameDataPort(), c.expected) << "type " << c.type << " length " << c.bytes.size();
    }
}

TEST_F(RegistryTest, ServerListRoundTripsAndTakesStringTypes)
{
    EXPECT_EQ(ReadServerList(), "localhost");
    ASSERT_EQ(WriteServerList("a.example;b.example"), 1);
    EXPECT_EQ(ReadServerList(), "a.example;b.example");

    // The 15 bytes hold two texts, each with its zero, and a closing zero. Only the first text is
    // taken as the server list.
    Store(registry::Root::LocalMachine, "Server", registry::kMultiString, std::string("one;two\0three\0\0", 15));
    EXPECT_EQ(ReadServerList(), "one;two");
    Store(registry::Root::LocalMachine, "Server", registry::kBinary, "xyz");
    EXPECT_EQ(ReadServerList(), "localhost");
}

TEST_F(RegistryTest, MachineStoreThatCannotBeWrittenIsIgnored)
{
    // A folder below a plain file cannot be made, even by root.
    WriteFileBytes(dir.File("blocker"), "x");
    registry::SetFolder(registry::Root::LocalMachine, dir.File("blocker") + "/machine");
    // The failed write is reported as 0, and the reads that follow give defaults or false instead
    // of failing.
    EXPECT_EQ(WriteServerList("host.example"), 0);
    EXPECT_EQ(ReadServerList(), "localhost");
    std::string update;
    EXPECT_FALSE(ReadUpdateServer(update));
    const KeyGeneratorSettings key = ReadKeyGenerator();
    EXPECT_EQ(key.multiplier, kDefaultKeyMultiplier);
    EXPECT_EQ(key.increment, kDefaultKeyIncrement);
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndOtherValuesSurviveARewrite)
{
    CRegistryKey key(registry::Root::LocalMachine);
    CRegistryValue number;
    number.FromNumber(42);
    ASSERT_EQ(key.Write("Software\\Orvane\\TAVO", "KeyIncrement", number), 1);
    CRegistryValue text;
    text.FromText("upd.example", true);
    // The same key and store in another spelling. This write must keep the KeyIncrement written
    // before it, which is read back below under a third spelling.
    ASSERT_EQ(key.Write("SOFTWARE\\orvane\\tavo", "updateserver", text), 1);

    CRegistryValue back;
    ASSERT_EQ(key.Read("software\\ORVANE\\Tavo", "KEYINCREMENT", back), 1);
    uint32_t n = 0;
    EXPECT_TRUE(back.AsNumber(n));
    EXPECT_EQ(n, 42u);
    std::string host;
    EXPECT_TRUE(ReadUpdateServer(host));
    EXPECT_EQ(host, "upd.example");
    EXPECT_EQ(ReadKeyGenerator().increment, 42u);
    EXPECT_EQ(key.Read(kTavoSettingsKey, "Missing", back), 0);
}

TEST_F(RegistryTest, DamagedFilesAndBadKeysReadAsAbsent)
{
    CRegistryValue v;
    v.FromNumber(9000);
    CRegistryKey user(registry::Root::CurrentUser);
    ASSERT_EQ(user.Write(kTavoSettingsKey, "GameDataPort", v), 1);
    const std::string file = registry::KeyFile(registry::Root::CurrentUser, kTavoSettingsKey);
    const std::string good = ReadFileBytes(file);
    // Makes sure that the cut at 12 really shortens the file and that the index used further down
    // is valid.
    ASSERT_GT(good.size(), 12u);

    // The file ends after three bytes, after twelve, or one byte before its end; each must read as
    // an absent value, never as part of a number.
    for (size_t cut : {size_t{3}, size_t{12}, good.size() - 1}) {
        WriteFileBytes(file, good.substr(0, cut));
        EXPECT_EQ(ReadGameDataPort(), 6112u) << "cut at " << cut;
    }
    std::string huge = good;
    huge[good.size() - 8] = '\xFF'; // data length far past the end
    WriteFileBytes(file, huge);
    EXPECT_EQ(ReadGameDataPort(), 6112u);

    // Keys are turned into file names, so a parent step or a slash could lead out of the store's
    // folder. Reading refuses them just as writing does.
    for (const char* bad : {"..\\x", "a\\\\b", "", "a/b"}) {
        EXPECT_EQ(user.Write(bad, "x", v), 0) << bad;
        EXPECT_EQ(user.Read(bad, "x", v), 0) << bad;
    }
}

TEST(RegistryValue, ReadersCheckTheStoredType)
{
    CRegistryValue v;
    v.FromTexts({"first", "second"});
    std::string text;
    EXPECT_TRUE(v.AsText(text));
    // Read as a single text, a list gives its first entry.
    EXPECT_EQ(text, "first");
    uint32_t n;
    EXPECT_FALSE(v.AsNumber(n));

    uint8_t bytes[4] = {1, 2, 3, 4};
    v.FromBytes(bytes, 4);
    uint8_t out[4] = {};
    EXPECT_TRUE(v.AsBytes(out, 4));
    EXPECT_EQ(out[3], 4);
    // The length must fit exactly: four stored bytes are not cut to three.
    EXPECT_FALSE(v.AsBytes(out, 3));
    EXPECT_FALSE(v.AsText(text));
}

} // namespace
