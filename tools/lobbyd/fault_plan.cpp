/*
 * Turns a text file of faults into a list of Fault records, one for each line that is neither
 * empty nor a comment. ReadFaults takes the optional client or user word itself, then hands the
 * next word to ParseTrigger and the one after it to ParseAction, which may read further words from
 * the same stream. The first line that fails ends the reading with an error.
 */
#include "tools/lobbyd/fault_plan.h"

#include <fstream>
#include <sstream>

#include "tools/lobbyd/server_script.h"

namespace {

bool ParseTrigger(const std::string& word, Fault& f)
{
    if (word == "connect") {
        f.trigger = Fault::Trigger::Connect;
        return true;
    }
    if (word.rfind("message:", 0) == 0) {
        f.trigger = Fault::Trigger::Message;
        // For "message:24:2" the rest is "24:2", which gives messageId 24 and nth 2. Without a
        // second colon nth keeps its default of 1.
        const std::string rest = word.substr(8);
        const size_t colon = rest.find(':');
        if (!ParseNumber(rest.substr(0, colon), f.messageId)) return false;
        return colon == std::string::npos || (ParseNumber(rest.substr(colon + 1), f.nth) && f.nth > 0);
    }
    if (word.rfind("login:", 0) == 0) {
        f.trigger = Fault::Trigger::Login;
        return ParseNumber(word.substr(6), f.milliseconds);
    }
    return false;
}

bool ParseAction(std::istringstream& words, const std::string& word, Fault& f)
{
    if (word == "close") f.action = Fault::Action::Close;
    else if (word == "withhold") f.action = Fault::Action::Withhold;
    else if (word == "bytewise") f.action = Fault::Action::Bytewise;
    else if (word.rfind("delay:", 0) == 0) {
        f.action = Fault::Action::Delay;
        return ParseNumber(word.substr(6), f.milliseconds);
    } else if (word == "raw") {
        f.action = Fault::Action::Raw;
        std::string hex;
        return static_cast<bool>(words >> hex) && ParseHexBytes(hex, f.bytes);
    } else if (word == "send") {
        f.action = Fault::Action::Send;
        std::string id;
        uint32_t n = 0;
        // The id has to fit the 16 bits of sendId, so 65536 is refused.
        if (!(words >> id) || !ParseNumber(id, n) || n > 0xFFFF) return false;
        f.sendId = static_cast<uint16_t>(n);
        std::string token;
        while (words >> token)
            if (!ParsePayloadToken(token, f.bytes)) return false;
        // The same payload limit that LobbyService::CompressedFile keeps, 65531 bytes.
        return f.bytes.size() <= 0xFFFB;
    } else return false;
    return true;
}

} // namespace

bool ReadFaults(const std::string& path, std::vector<Fault>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        Fault f;
        f.line = number;
        words >> word;
        if (word.rfind("client:", 0) == 0) {
            // An emptied word matches no trigger, so a bad client number ends in the common error
            // below.
            if (!ParseNumber(word.substr(7), f.client)) word.clear();
            else words >> word;
        } else if (word.rfind("user:", 0) == 0) {
            f.user = word.substr(5);
            words >> word;
        }
        std::string action;
        if (!ParseTrigger(word, f) || !(words >> action) || !ParseAction(words, action, f)) {
            error = path + " line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        out.push_back(f);
    }
    return true;
}
