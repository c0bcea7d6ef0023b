/*
 * Computes a table-driven CRC-32 that can be continued across calls, and applies it to whole files
 * in blocks. The register is kept in its finished, inverted form between updates, so the value can
 * be read at any point and also serves as the next seed.
 */
#include "sdk/src/base/crc32.h"

#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

inline uint32_t Step(uint32_t reg, uint8_t byte)
{
    return kTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

constexpr size_t kFileBlock = 8192;
constexpr size_t kStreamBuffer = 32768;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

void CCrc32::Update(const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Undoes the final inversion of the previous call; seed 0 thus starts from 0xFFFFFFFF.
    uint32_t reg = ~register_;
    while (count >= 8) {
        for (int i = 0; i < 8; ++i) reg = Step(reg, p[i]);
        p += 8;
        count -= 8;
    }
    while (count-- > 0) reg = Step(reg, *p++);
    register_ = ~reg;
}

uint32_t FileChecksum(const std::string& path, uint32_t seed)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return 0;
    // Must come before the first read on the stream.
    std::setvbuf(file.get(), nullptr, _IOFBF, kStreamBuffer);
    CCrc32 crc;
    crc.SetSeed(seed);
    uint8_t block[kFileBlock];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) crc.Update(block, got);
    return crc.Value();
}

int FileChecksumMatches(uint32_t expected, const std::string& path, uint32_t seed)
{
    uint32_t actual = FileChecksum(path, seed);
    // Zero also means an unopened file, so it never matches, even for an empty file with seed 0.
    return actual != 0 && actual == expected ? 1 : 0;
}
