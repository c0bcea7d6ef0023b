#pragma once
// lobbyd's scriptable faults, one a line: [WHO] TRIGGER ACTION [ARGUMENTS]
//   WHO      client:N (the N-th lobby connection) or user:NAME; every client when left out
//   TRIGGER  connect (after the hello) | message:ID[:N] (the N-th message ID, 1st by default)
//            | login:MS (MS after an accepted login)
//   ACTION   close | withhold (no answer) | delay:MS (the answer MS later) | bytewise (1-byte writes)
//            | send ID TOKEN... (a frame in place of the answer; tokens as in scripts)
//            | raw HEX (bytes in place of the answer, as they are)

#include <cstdint>
#include <string>
#include <vector>

struct Fault {
    enum class Trigger { Connect, Message, Login };
    enum class Action { Close, Withhold, Delay, Bytewise, Send, Raw };

    uint32_t client = 0; // 0: any
    std::string user;
    Trigger trigger = Trigger::Connect;
    uint32_t messageId = 0;
    uint32_t nth = 1;
    uint32_t milliseconds = 0;
    Action action = Action::Close;
    uint16_t sendId = 0;
    std::vector<uint8_t> bytes;
    int line = 0;
};

bool ReadFaults(const std::string& path, std::vector<Fault>& out, std::string& error);
