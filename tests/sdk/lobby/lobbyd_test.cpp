// The test lobby server on its own: what it makes of the first byte.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "tests/sdk/loopback.h"
#include "tests/sdk/lobby/lobbyd_process.h"
#include "platform/net/socket_api.h"
#include "tests/sdk/wait_until.h"

namespace {

// A blocking connect to the server's port on `address`.
int Dial(const std::string& address)
{
    int error = 0;
    const int fd = net::OpenSocket(SOCK_STREAM, error);
    uint32_t a = 0;
    net::ParseDottedAddress(address, a);
    // A caller gets -1 both when no socket could be opened and when the connect failed.
    if (fd < 0 || !net::StartConnect(fd, a, 6112, error)) return -1;
    return fd;
}

std::string ReadAll(int fd)
{
    std::string out;
    char buffer[4096];
    for (;;) {
        // Zero means the server closed its side and a negative value an error; both end the loop
        // with what arrived so far. The call blocks, so a test returns from here only once the
        // server hangs up.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

std::string FetchRequest(const std::string& name)
{
    std::string block(32, '\0');
    // The length covers the header, the name and its closing zero, but not the 0x02 byte sent in
    // front. It is stored low byte first: for "banner.bnk" it is 32 + 10 + 1 = 43, so the bytes
    // are 43 and 0.
    const size_t total = 32 + name.size() + 1;
    block[0] = static_cast<char>(total & 255);
    block[1] = static_cast<char>(total >> 8);
    block.replace(12, 4, "ZEPH");
    // The closing zero is built with a count because "\0" as a plain literal would append nothing.
    return std::string(1, '\x02') + block + name + std::string(1, '\0');
}

TEST(Lobbyd, TellsProbeFetchAndUnknownStreamsApartByTheFirstByte)
{
    TempDir dir;
    WriteFileBytes(dir.File("files/banner.bnk"), "BANNER-BYTES");
    const std::string address = TestLoopbackAddress();
    LobbydProcess server(dir);
    // The 4 matches the four dials below; the Wait near the end relies on the server ending by
    // itself after them.
    ASSERT_TRUE(server.Start(address, "", 4, {"--files", dir.File("files")})) << server.Log();

    int fd = Dial(address);
    ASSERT_GE(fd, 0);
    net::CloseSocket(fd);
    // Waiting for the log line here finishes the silent connection before the next one is made.
    ASSERT_TRUE(server.WaitForLine("probe")) << server.Log();

    fd = Dial(address);
    const std::string request = FetchRequest("banner.bnk");
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    EXPECT_EQ(ReadAll(fd), "BANNER-BYTES");
    net::CloseSocket(fd);

    // A name that could leave the files folder is refused.
    fd = Dial(address);
    const std::string escape = FetchRequest("../files/banner.bnk");
    send(fd, escape.data(), escape.size(), MSG_NOSIGNAL);
    // A refused name and an unknown first byte both give an empty answer, so the log lines checked
    // at the end are what tells them apart.
    EXPECT_EQ(ReadAll(fd), "");
    net::CloseSocket(fd);

    fd = Dial(address);
    send(fd, "\x07", 1, MSG_NOSIGNAL);
    EXPECT_EQ(ReadAll(fd), "");
    net::CloseSocket(fd);

    EXPECT_EQ(server.Wait(), 0) << server.Log();
    const std::string log = server.Log();
    EXPECT_NE(log.find("fetch banner.bnk"), std::string::npos) << log;
    EXPECT_NE(log.find("fetch (refused name)"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown first byte 07"), std::string::npos) << log;
}

TEST(Lobbyd, RefusesAddressesOffLoopbackAndBadScripts)
{
    TempDir dir;
    LobbydProcess offLoopback(dir);
    EXPECT_FALSE(offLoopback.Start("10.1.2.3", "", 1));
    // Start returned false because the process ended without listening; the log holds its reason
    // and the exit code is 1.
    EXPECT_NE(offLoopback.Log().find("not a loopback address"), std::string::npos);
    EXPECT_EQ(offLoopback.Wait(), 1);

    LobbydProcess badScript(dir);
    EXPECT_FALSE(badScript.Start(TestLoopbackAddress(), "send 1 u32:notanumber\n", 1));
    EXPECT_NE(badScript.Log().find("script line 1"), std::string::npos) << badScript.Log();
    EXPECT_EQ(badScript.Wait(), 1);
}

} // namespace
