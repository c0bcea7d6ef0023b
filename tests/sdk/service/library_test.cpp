// The library as a program sees it: opened with dlopen, started, queried and
// cleaned up through its exports only.

#include <gtest/gtest.h>

#include <elf.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sdk/src/service/library.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/wait_until.h"

namespace {

// Names the shared object defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into memory; one that cannot be opened gives no bytes and so, by the
    // size check below, an empty set.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // In a symbol table's header sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is reserved and names nothing.
        for (size_t s = 1; s < count; ++s) {
            // Undefined symbols are what the library imports from others, not what it offers.
            if (symbols[s].st_shndx == SHN_UNDEF) continue;
            const int binding = ELF64_ST_BIND(symbols[s].st_info);
            // Local symbols cannot be reached from outside, so they are no exports.
            if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
            // st_name is an offset into the string section, where each name ends with a zero byte.
            names.insert(file.data() + strings.sh_offset + symbols[s].st_name);
        }
    }
    return names;
}

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder comes first, since the port written next goes into the store it selects. Both
        // must be in place before a test starts the library.
        UseSettingsFolder(dir);
        WriteGameDataPort(FreeUdpPort());
        // Counted before the library is loaded, so a thread left by it shows as a difference.
        threadsBefore = ThreadCount();
        ASSERT_TRUE(tavo.Open()) << dlerror();
    }

    bool OnlyTheThreadsOfBefore()
    {
        // A thread that has ended may stay listed for a moment, so the count is polled for up to
        // five seconds.
        return WaitUntil([&] { return ThreadCount() == threadsBefore; }, 5000);
    }

    TempDir dir;
    LoadedTavo tavo;
    int threadsBefore = 0;
};

TEST_F(LibraryTest, ExportsExactlyTheTenNames)
{
    const std::set<std::string> expected = {
        "Tavo_Startup", "Tavo_QueryInterface", "Tavo_QueryInterfaceName", "Tavo_QueryInterfaceVersion",
        "Tavo_Cleanup", "Tavo_IsNetworkActive", "TAVO_InitCriticalSection", "TAVO_EnterCriticalSection",
        "TAVO_LeaveCriticalSection", "TAVO_DeleteCriticalSection"};
    // Comparing whole sets makes an extra export fail the test just as a missing one does.
    EXPECT_EQ(DefinedDynamicSymbols(HM_TAVO_LIBRARY), expected);
    EXPECT_EQ(tavo.version(), 0x10020422u);
    EXPECT_EQ(std::string(tavo.name()).rfind("TAVO KORAL 2.4.22 (Built on Jul 20 2001 18:34:57 Build 189)", 0), 0u);
}

TEST_F(LibraryTest, StartsTwiceCleansUpOnceLeavesNoThreadAndStartsAgain)
{
    // Marker values that are never followed as pointers. They show whether a call wrote null into
    // a place or left it alone.
    ITavoService* service = reinterpret_cast<ITavoService*>(1);
    ITavoGameSession* session = reinterpret_cast<ITavoGameSession*>(2);
    ITavoGameQuery* query = reinterpret_cast<ITavoGameQuery*>(3);
    // Before start-up: null in the main place, the optional places untouched.
    EXPECT_EQ(tavo.queryInterface(&service, &session, &query), 0x80000000u);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(session, reinterpret_cast<ITavoGameSession*>(2));
    EXPECT_EQ(query, reinterpret_cast<ITavoGameQuery*>(3));

    // Several rounds show that clean-up leaves a state from which the library can start again.
    for (int round = 0; round < 3; ++round) {
        tavo.startup();
        ITavoService* first = tavo.Service();
        ASSERT_NE(first, nullptr) << "round " << round;
        EXPECT_GT(ThreadCount(), threadsBefore);
        tavo.startup();
        EXPECT_EQ(tavo.Service(), first) << "a second start changes nothing";
        EXPECT_EQ(tavo.queryInterface(&service, &session, &query), 0u);
        EXPECT_EQ(service, first);
        EXPECT_NE(session, nullptr);
        EXPECT_NE(query, nullptr);
        // Cast to void* because the two interface types cannot be compared directly; each must be
        // an object address of its own.
        EXPECT_NE(static_cast<void*>(session), static_cast<void*>(query));
        tavo.cleanup();
        service = reinterpret_cast<ITavoService*>(1);
        session = reinterpret_cast<ITavoGameSession*>(2);
        EXPECT_EQ(tavo.queryInterface(&service, &session, nullptr), 0x80000000u);
        EXPECT_EQ(service, nullptr);
        EXPECT_EQ(session, reinterpret_cast<ITavoGameSession*>(2));
        EXPECT_TRUE(OnlyTheThreadsOfBefore()) << ThreadCount() << " threads after clean-up " << round;
        tavo.cleanup(); // a second clean-up does nothing
    }
    EXPECT_EQ(threadsBefore, 1) << "only the main thread";
}

TEST_F(LibraryTest, PortHeldByAnotherSocketLeavesTheLibraryStoppedAndReleased)
{
    const uint16_t port = FreeUdpPort();
    WriteGameDataPort(port);
    int error = 0;
    const int holder = net::OpenSocket(SOCK_DGRAM, error);
    // Address 0 holds the port on every local address, so the library cannot bind it on any of
    // them.
    ASSERT_TRUE(net::Bind(holder, 0, port, error));
    tavo.startup();
    ITavoService* service = reinterpret_cast<ITavoService*>(1);
    ITavoGameQuery* query = reinterpret_cast<ITavoGameQuery*>(3);
    // A failed start looks to the caller like no start at all: main place null, optional place
    // untouched.
    EXPECT_EQ(tavo.queryInterface(&service, nullptr, &query), 0x80000000u);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(query, reinterpret_cast<ITavoGameQuery*>(3));
    EXPECT_TRUE(OnlyTheThreadsOfBefore()) << ThreadCount();
    tavo.cleanup();
    net::CloseSocket(holder);
    // With the port free again the library starts.
    tavo.startup();
    EXPECT_NE(tavo.Service(), nullptr);
    tavo.cleanup();
    EXPECT_TRUE(OnlyTheThreadsOfBefore());
}

TEST_F(LibraryTest, AProgramThatEndsWithoutCleanUpEndsCleanly)
{
    // The start is made in a child process, because ending the program is what is being tested.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tavo.startup();
        // Leaving without Tavo_Cleanup: the library cleans up as it goes.
        std::exit(tavo.Service() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, for example a crash during its exit.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LibraryTest, LockExportsIgnoreNullAndLetOneThreadEnterSeveralTimes)
{
    // A null place and a place holding a null handle must both pass without a crash.
    tavo.enterLock(nullptr, "nothing");
    void* none = nullptr;
    tavo.enterLock(&none, "null handle");
    tavo.leaveLock(&none, "null handle");
    tavo.deleteLock(&none);

    void* handle = nullptr;
    // The call gives the new handle twice, as its result and through the pointer.
    ASSERT_EQ(tavo.initLock(&handle), handle);
    ASSERT_NE(handle, nullptr);
    tavo.enterLock(&handle, "outer");
    tavo.enterLock(&handle, "inner");
    std::atomic<bool> entered{false};
    std::thread other([&] {
        tavo.enterLock(&handle, "other");
        entered = true;
        tavo.leaveLock(&handle, "other");
    });
    // Undoes one of the two enters, so this thread still owns the lock.
    tavo.leaveLock(&handle, "inner");
    // Gives the other thread time to get in if the inner leave had wrongly released the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << "still held once";
    tavo.leaveLock(&handle, "outer");
    // Returns only once the other thread has got the lock, which needs the outer leave.
    other.join();
    EXPECT_TRUE(entered);
    tavo.deleteLock(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST(NetworkActiveRule, CountsOnlyAddressesOtherThanAnyAndLoopback)
{
    struct Case {
        std::vector<std::string> addresses;
        uint32_t expected;
    } cases[] = {
        {{}, 0x80000000u},
        {{"127.0.0.1"}, 0x80000000u},
        {{"0.0.0.0", "127.0.0.1"}, 0x80000000u},
        {{"127.0.0.1", "192.168.1.7"}, 0u},
        {{"10.0.0.1"}, 0u},
        {{"127.0.0.2"}, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkActiveResult(c.addresses), c.expected) << c.addresses.size();
}

} // namespace
