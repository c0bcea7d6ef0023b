// Files moved beside the lobby stream, against lobbyd: announced files
// fetched from the lobby port (once, then from the temporary file), and
// update downloads from port 6115 with lobbyd's update faults. The file
// cache lives as long as the process, so each test fetches names of its own.

#include <gtest/gtest.h>

#include <filesystem>

#include "sdk/src/base/registry_key.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/file_fetch.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/net/game_data_socket.h"
#include "tests/sdk/lobby/event_log_sink.h"
#include "tests/sdk/lobby/lobbyd_process.h"
#include "tests/sdk/loopback.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/wait_until.h"

namespace {

// Four letters with the first in the lowest byte: 'H' is 0x48 and 'W' is 0x57, which gives
// 0x57545248.
constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
const std::string kLobbyData = std::string(HM_TEST_DATA_DIR) + "/lobby";

std::string Pattern(size_t size)
{
    std::string bytes(size, 0);
    // i * 7 alone would repeat after 256 bytes. The i / 251 term shifts the sequence, so byte 256
    // is 1 where byte 0 is 0, and a block written at the wrong offset shows up in a comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Finds the text anywhere in a line, unlike CountEvents, which matches the beginning.
size_t CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

size_t CountEvents(const std::vector<std::string>& events, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
}

// A test starts lobbyd with Serve, then brings up the client with LogIn, or with StartClient alone
// where no login is needed. Serve can be left out when nothing is meant to answer.
class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both registry roots point into the temporary folder, so settings written by a test stay
        // there until TearDown resets the folders.
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        address = TestLoopbackAddress();
        std::filesystem::create_directories(dir.File("files"));
        WriteFileBytes(dir.File("files") + "/banner.bnk", Pattern(5000));
        WriteFileBytes(dir.File("files") + "/notes.txt", "lobby notes\n");
        WriteFileBytes(dir.File("files") + "/update.bin", Pattern(20000));
    }
    void TearDown() override
    {
        if (client) {
            // The sink is taken off and the threads are stopped before the client is destroyed;
            // the server and the registry folders follow once no client uses them.
            client->UnregisterSink(nullptr);
            client->StopThreads();
        }
        client.reset();
        server.Terminate();
        registry::ResetFolders();
    }

    void Serve(const std::string& announces, const std::string& faults = "", const std::string& updateFault = "")
    {
        WriteFileBytes(dir.File("faults"), faults);
        // The announcements are appended to the common configuration, and the fault script is
        // rewritten with each call, so an empty one clears what an earlier call left.
        WriteFileBytes(dir.File("lobby.cfg"), ReadFileBytes(kLobbyData + "/lobby.cfg") + announces);
        std::vector<std::string> args = {"--config", dir.File("lobby.cfg"), "--files", dir.File("files"),
                                         "--hash-iterations", "10", "--faults", dir.File("faults")};
        if (!updateFault.empty()) args.insert(args.end(), {"--update-fault", updateFault});
        ASSERT_TRUE(server.Serve(address, args)) << server.Log();
    }

    void StartClient(uint32_t mask)
    {
        ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
        client = std::make_unique<CLobbyClient>();
        client->SetGameDataSocket(&socket);
        // Registered before Initialize and before any Connect, so early events are noted too.
        client->RegisterSink(&sink);
        client->Initialize(kGameId, 1471, nullptr, mask);
    }

    // Logged in as Alda; the announcements follow the login.
    void LogIn(uint32_t mask, bool keepAlive)
    {
        // The sink keeps its lines over several logins in one test; without the mark, an old
        // "Connected" would end the wait below.
        const size_t mark = sink.Size();
        StartClient(mask);
        ASSERT_EQ(client->Connect(address.c_str()), kTavoOk);
        ASSERT_TRUE(sink.WaitFor("Connected", mark)) << server.Log();
        // Must come before the login, because announcements follow it and files are let through
        // only with keep-alive running.
        if (keepAlive) client->StartKeepAlive();
        // The answer is not awaited or checked; the login result below is what counts, also when
        // the same server sees this account again.
        client->RequestAccount("Alda", "secret1");
        client->Login("Alda", "secret1");
        ASSERT_TRUE(sink.WaitFor("LoginAccepted", mark)) << server.Log();
    }

    // Waits for a sentinel answer, then until no transfer runs any more: every
    // announcement sent before the answer has started its fetch by then.
    void Settle()
    {
        // Keeps the sentinel answer of an earlier Settle from ending this one.
        const size_t mark = sink.Size();
        client->RequestCompressedData("sentinel");
        EXPECT_TRUE(sink.WaitFor("CompressedData \"sentinel\"", mark, 15000)) << server.Log();
        EXPECT_TRUE(WaitUntil([&] { return client->TransferCount() == 0; }));
    }

    TempDir dir;
    std::string address;
    // Built from dir, so dir has to be declared first. The socket and the sink stand before the
    // client, which holds pointers to both, and so outlive it.
    LobbydProcess server{dir};
    CGameDataSocket socket;
    EventLogSink sink;
    std::unique_ptr<CLobbyClient> client;
};

TEST(FileFetchKind, TheNameGivesTheKind)
{
    const struct {
        const char* name;
        uint32_t kind;
    } cases[] = {
        {"hearthmoor.bnk", 4}, {"ab", CFileFetch::kNoKind}, {"x", CFileFetch::kNoKind}, {"bxx", 4},
        {"patch.x", 1},        {"setup.f", 8},          {"notes.dat", CFileFetch::kNoKind},
        {"B.BNK", CFileFetch::kNoKind}, {"", CFileFetch::kNoKind},
    };
    // Case matters: "hearthmoor.bnk" is kind 4 but "B.BNK" has none. A dot is not required, as
    // "bxx" shows, and the names of one or two characters have no kind.
    for (const auto& c : cases) EXPECT_EQ(CFileFetch::KindOf(c.name), c.kind) << c.name;
}

TEST(FileFetchKind, TheRequestBlockCarriesTheNameBehindTheMagic)
{
    const std::vector<uint8_t> block = CFileFetch::RequestBlock("a.bnk");
    // 32 bytes up to the name, 5 for "a.bnk" and 1 for the closing zero make 38, which the block
    // also carries in its first two bytes, low byte first.
    ASSERT_EQ(block.size(), 38u);
    EXPECT_EQ(block[0] | (block[1] << 8), 38);
    EXPECT_EQ(std::string(block.begin() + 12, block.begin() + 16), "ZEPH");
    EXPECT_EQ(std::string(block.begin() + 32, block.end() - 1), "a.bnk");
    EXPECT_EQ(block.back(), 0);
    // An empty file is refused as well as one above the limit; exactly kMaxBytes is still
    // accepted.
    EXPECT_TRUE(CFileFetch::Refused(0));
    EXPECT_TRUE(CFileFetch::Refused(CFileFetch::kMaxBytes + 1));
    EXPECT_FALSE(CFileFetch::Refused(CFileFetch::kMaxBytes));
}

TEST_F(FileTransferTest, ABannerAnnouncedTwiceIsFetchedOnceAndDeliveredTwice)
{
    Serve("announce\tbanner.bnk\tBanner one\nannounce\tbanner.bnk\tBanner two\n");
    LogIn(4, true);
    ASSERT_TRUE(sink.WaitFor("FileReceived \"Banner two\" 1 4 5000", 0, 15000)) << server.Log();
    // The second banner has arrived by now; settling lets a surplus delivery or fetch show up
    // before the counts are taken.
    Settle();
    const std::vector<std::string> events = sink.Events();
    EXPECT_EQ(CountEvents(events, "FileReceived \"Banner one\" 1 4 5000"), 1u);
    EXPECT_EQ(CountEvents(events, "FileReceived"), 2u) << "the notes are outside the mask";
    // Two deliveries but one request at the server: the second announcement was served from the
    // temporary file.
    EXPECT_EQ(CountLines(server.LogLines(), "fetch banner.bnk"), 1u) << server.Log();
}

TEST_F(FileTransferTest, OnlyKeepAliveAndAMatchingMaskLetAFileThrough)
{
    const struct {
        uint32_t mask;
        bool keepAlive;
        size_t banners;
        size_t notes;
    } cases[] = {
        {4, false, 0, 0},
        {0, true, 0, 0},
        {0xFFFFFFFFu, true, 1, 1},
    };
    WriteFileBytes(dir.File("files") + "/mask.bnk", Pattern(5000));
    Serve("announce\tmask.bnk\tBanner\n");
    // The first two cases fetch nothing, so the last one does not find the files already fetched.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " keep-alive " << c.keepAlive);
        // The sink is not cleared between cases, so each case counts only the lines from here on.
        const size_t mark = sink.Size();
        LogIn(c.mask, c.keepAlive);
        Settle();
        const std::vector<std::string> all = sink.Events();
        const std::vector<std::string> events(all.begin() + static_cast<long>(mark), all.end());
        EXPECT_EQ(CountEvents(events, "FileReceived \"Banner\" 1 4 5000"), c.banners);
        // The notes have no kind of their own and report 4294967295. They pass under the full
        // mask, while mask 4 in the banner test keeps them out.
        EXPECT_EQ(CountEvents(events, "FileReceived \"Lobby notes\" 1 4294967295 12"), c.notes);
        client->UnregisterSink(nullptr);
        client->StopThreads();
        client.reset();
    }
}

TEST_F(FileTransferTest, AFetchCutShortOrOverrunDeliversNothingAndTheNextAnnouncementFetchesAgain)
{
    WriteFileBytes(dir.File("files") + "/cut.bnk", Pattern(5000));
    WriteFileBytes(dir.File("files") + "/other.bnk", Pattern(3000));
    // Each compressed data request below triggers the next announcement. The first promises 9000
    // bytes of a 5000 byte file, the second gives the true size, and the third promises 100 bytes
    // of a file of 3000.
    Serve("", "message:23:1 send 19 u32:9000 u32:0 text:cut.bnk text:Cut\n"
              "message:23:2 send 19 u32:5000 u32:0 text:cut.bnk text:Whole\n"
              "message:23:3 send 19 u32:100 u32:0 text:other.bnk text:Overrun\n");
    LogIn(4, true);
    client->RequestCompressedData("first");
    // A transfer count of zero means little before the fetch has begun, so the server's log line
    // is awaited first.
    EXPECT_TRUE(server.WaitForLine("fetch cut.bnk"));
    EXPECT_TRUE(WaitUntil([&] { return client->TransferCount() == 0; }));
    client->RequestCompressedData("second");
    ASSERT_TRUE(sink.WaitFor("FileReceived \"Whole\" 1 4 5000", 0, 15000)) << server.Log();
    // The cut fetch left nothing to reuse, so the second announcement had to go to the server
    // again.
    EXPECT_EQ(CountLines(server.LogLines(), "fetch cut.bnk"), 2u) << server.Log();
    client->RequestCompressedData("third");
    EXPECT_TRUE(server.WaitForLine("fetch other.bnk"));
    Settle();
    EXPECT_EQ(CountEvents(sink.Events(), "FileReceived"), 1u) << "neither the cut nor the overrun fetch arrives";
}

class UpdateDownloadTest : public FileTransferTest {
protected:
    void SetUp() override
    {
        // Has to run first: it redirects the registry and sets the address that is written as the
        // update server below.
        FileTransferTest::SetUp();
        CRegistryValue host;
        host.FromText(address, true);
        CRegistryKey(registry::Root::LocalMachine).Write(kTavoSettingsKey, "UpdateServer", host);
        target = dir.File("game.bin");
        WriteFileBytes(target, "the old file");
    }

    std::vector<uint32_t> Percents()
    {
        std::vector<uint32_t> out;
        for (const std::string& e : sink.Events())
            if (e.rfind("UpdateProgress ", 0) == 0) out.push_back(static_cast<uint32_t>(std::stoul(e.substr(15))));
        return out;
    }

    std::string target;
};

TEST_F(UpdateDownloadTest, AWholeUpdateRisesToAHundredAndReplacesTheFile)
{
    Serve("");
    StartClient(4);
    // No download has been started yet, so there is nothing to cancel.
    EXPECT_EQ(client->CancelUpdateDownload(), kTavoNotFound);
    ASSERT_EQ(client->StartUpdateDownload(target.c_str(), "update.bin"), kTavoOk);
    ASSERT_TRUE(sink.WaitFor("UpdateDone", 0, 15000)) << server.Log();
    EXPECT_EQ(sink.Events().back(), "UpdateDone 1");
    const std::vector<uint32_t> percents = Percents();
    ASSERT_FALSE(percents.empty());
    // Percentages may repeat but must not fall back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100u);
    EXPECT_EQ(ReadFileBytes(target), Pattern(20000));
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    // The done report comes just before the download ends itself.
    EXPECT_TRUE(WaitUntil([&] { return client->TransferCount() == 0; }));
    EXPECT_EQ(client->CancelUpdateDownload(), kTavoNotFound) << "the ended download is no longer referenced";
}

TEST_F(UpdateDownloadTest, AFailedUpdateSaysDoneZeroAndLeavesTheOldFileWhole)
{
    const struct {
        const char* fault;
        const char* remote;
        bool cancel;
        bool progress;
    } cases[] = {
        {"zero", "update.bin", false, false},
        {"short", "update.bin", false, true},
        {"slow", "update.bin", true, true},
        {"", "missing.bin", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.remote);
        // The update fault is a command line option, so each case needs a server of its own.
        Serve("", "", c.fault);
        StartClient(4);
        ASSERT_EQ(client->StartUpdateDownload(target.c_str(), c.remote), kTavoOk);
        if (c.cancel) {
            // Success here means the request was taken; the end of the download still arrives as
            // an UpdateDone event.
            EXPECT_EQ(client->CancelUpdateDownload(), kTavoOk);
        }
        ASSERT_TRUE(sink.WaitFor("UpdateDone", 0, 15000)) << server.Log();
        EXPECT_EQ(sink.Events().back(), "UpdateDone 0");
        // A cancel waits for the first progress report, and there it stops.
        if (c.cancel) {
            EXPECT_EQ(Percents().size(), 1u);
        } else {
            // "short" breaks off after some data and must have reported progress; "zero" and the
            // missing file must end without a single report.
            EXPECT_EQ(!Percents().empty(), c.progress);
        }
        EXPECT_EQ(ReadFileBytes(target), "the old file");
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
        client->UnregisterSink(nullptr);
        client->StopThreads();
        client.reset();
        server.Terminate();
        // Cleared after the client's threads have stopped, so no late line slips into the next
        // case, whose wait and percentages start from index 0.
        sink.Clear();
    }
}

TEST_F(UpdateDownloadTest, AnUpdateServerThatDoesNotAnswerSaysDoneZero)
{
    // No Serve call comes before this, so the download finds no update server of this test
    // listening.
    StartClient(4);
    ASSERT_EQ(client->StartUpdateDownload(target.c_str(), "update.bin"), kTavoOk);
    ASSERT_TRUE(sink.WaitFor("UpdateDone", 0, 15000));
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"UpdateDone 0"});
    EXPECT_EQ(ReadFileBytes(target), "the old file");
    const std::string unwritable = dir.File("no-folder") + "/game.bin";
    // Start returns kTavoOk even here; the failure is reported through the event, without a wait
    // in between.
    ASSERT_EQ(client->StartUpdateDownload(unwritable.c_str(), "update.bin"), kTavoOk);
    EXPECT_EQ(sink.Events().back(), "UpdateDone 0") << "a local file that cannot be made ends it at once";
}

} // namespace
