#pragma once
// One tools/hmpeer process: commands go to its standard input, and what it
// prints is collected in a file the test reads. It is killed when the test
// is done with it.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class PeerProcess {
public:
    PeerProcess(const TempDir& dir, const std::string& name);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // hmpeer with these arguments after the program name.
    bool Start(const std::vector<std::string>& args);
    void Send(const std::string& line);
    std::string Output() const;
    std::vector<std::string> Lines() const;
    // Lines that start with the prefix, in order.
    std::vector<std::string> LinesStarting(const std::string& prefix) const;
    size_t Count(const std::string& prefix) const { return LinesStarting(prefix).size(); }
    bool WaitForLine(const std::string& text, int limitMs = 15000) const;
    bool WaitForCount(const std::string& prefix, size_t count, int limitMs = 15000) const;
    // Sends quit and closes the input; the exit code, or -1 when it did not end in time.
    int Quit(int limitMs = 20000);
    // Ends it at once, as a crash or a pulled cable would.
    void Kill();

private:
    std::string output_;
    int pid_ = -1;
    int input_ = -1;
};

// A loopback address and a free UDP port, as "127.0.0.1:PORT".
std::string LoopbackEndpoint(uint16_t port);
