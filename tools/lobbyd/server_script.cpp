/*
 * Turns a script file into a list of ScriptCommand, one for each line that has a verb. ReadScript
 * strips comments and hands the words to ParseLine, which checks the verb's arguments and builds
 * payload bytes through ParseTokenBytes. The first line that cannot be read stops the whole script
 * with its number in the error. The number and byte parsers are also offered to other callers
 * through the functions at the end.
 */
#include "tools/lobbyd/server_script.h"

#include <fstream>
#include <sstream>

namespace {

// Two digits make a byte, so an odd count is refused: "1fA0" gives 1F A0. Bytes appended before a
// bad digit stay in out.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out)
{
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else return false;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Words are split at white space, so a space inside text has to be written %20. One pass is made,
// so %2520 becomes %20 and not a space; any other % stays as it is.
std::string Unescape(const std::string& word)
{
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word.compare(i, 3, "%20") == 0) {
            out.push_back(' ');
            i += 2;
        } else if (word.compare(i, 3, "%25") == 0) {
            out.push_back('%');
            i += 2;
        } else {
            out.push_back(word[i]);
        }
    }
    return out;
}

// Lowest byte first, with higher bytes dropped: 300 in two bytes is 2C 01, in one byte 2C.
void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A token is a kind, a colon and a value, and its bytes are added to those already in out.
// "u16:300" adds 2C 01, and "text:ab" adds 61 62 00.
bool ParseTokenBytes(const std::string& token, std::vector<uint8_t>& out)
{
    const size_t colon = token.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = token.substr(0, colon);
    const std::string rest = token.substr(colon + 1);
    uint32_t n = 0;
    if (kind == "u8" || kind == "u16" || kind == "u32") {
        if (!ParseNumber(rest, n)) return false;
        PutLittle(out, n, kind == "u8" ? 1 : kind == "u16" ? 2 : 4);
        return true;
    }
    if (kind == "hex") return ParseHex(rest, out);
    if (kind == "zeros") {
        if (!ParseNumber(rest, n) || n > 65535) return false;
        out.insert(out.end(), n, 0);
        return true;
    }
    if (kind == "text") {
        const std::string text = Unescape(rest);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        return true;
    }
    if (kind == "field") {
        // Only this colon separates the size, so the text after it may contain more of them.
        const size_t second = rest.find(':');
        if (second == std::string::npos || !ParseNumber(rest.substr(0, second), n) || n == 0 || n > 65535)
            return false;
        std::string text = Unescape(rest.substr(second + 1));
        // Keeps room for a closing zero: "field:4:abcdef" gives abc and one zero, "field:4:a"
        // gives a and three. A size of 0 was refused above, as n - 1 would wrap.
        if (text.size() >= n) text.resize(n - 1);
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), n - text.size(), 0);
        return true;
    }
    return false;
}

bool ParseLine(std::istringstream& words, ScriptCommand& c)
{
    std::string word;
    // A missing word takes the fallback and succeeds; a word that is there but is no number fails
    // the line.
    auto optionalNumber = [&](uint32_t& into, uint32_t fallback) {
        into = fallback;
        return !(words >> word) || ParseNumber(word, into);
    };
    if (c.verb == "send") {
        if (!(words >> word) || !ParseNumber(word, c.number) || c.number > 0xFFFF) return false;
        while (words >> word)
            if (!ParseTokenBytes(word, c.bytes)) return false;
        // Leaves room for the 4 header bytes, so the largest payload, 65531, gives a frame length
        // of 65535.
        return c.bytes.size() <= 0xFFFF - 4;
    }
    if (c.verb == "raw") {
        while (words >> word)
            if (!ParseHex(word, c.bytes)) return false;
        return true;
    }
    if (c.verb == "flush" || c.verb == "close") return true;
    if (c.verb == "flush-split")
        return (words >> word) && ParseNumber(word, c.number) && optionalNumber(c.second, 100);
    if (c.verb == "sleep") return (words >> word) && ParseNumber(word, c.number);
    if (c.verb == "expect")
        return (words >> word) && ParseNumber(word, c.number) && optionalNumber(c.second, 5000);
    if (c.verb == "wait-close") return optionalNumber(c.number, 5000);
    return false;
}

} // namespace

bool ParseNumber(const std::string& text, uint32_t& value)
{
    if (text.empty()) return false;
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8. stoul stops at the first odd
        // character, so used has to match the full size or "12ab" would pass as 12. value is left
        // alone on failure.
        const unsigned long v = std::stoul(text, &used, 0);
        if (used != text.size() || v > 0xFFFFFFFFul) return false;
        value = static_cast<uint32_t>(v);
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read script " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Cuts at the first # even inside a word, so text cannot hold that character; hex:23 can
        // supply it.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        ScriptCommand c;
        c.line = number;
        // Blank and comment lines add no command but are still counted, so the reported numbers
        // match the file.
        if (!(words >> c.verb)) continue;
        if (!ParseLine(words, c)) {
            error = "script line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        out.push_back(std::move(c));
    }
    return true;
}

bool ParsePayloadToken(const std::string& token, std::vector<uint8_t>& out) { return ParseTokenBytes(token, out); }
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) { return ParseHex(text, out); }
