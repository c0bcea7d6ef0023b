#pragma once
// Reflected CRC-32 (polynomial 0xEDB88320) that continues from a caller's seed,
// so game sessions can key their file checksums with the session id.

#include <cstddef>
#include <cstdint>
#include <string>

class CCrc32 {
public:
    void SetSeed(uint32_t value) { register_ = value; }
    void Update(const void* bytes, size_t count);
    uint32_t Value() const { return register_; }

private:
    uint32_t register_ = 0;
};

// Checksum of the whole file, 0 when it cannot be opened.
uint32_t FileChecksum(const std::string& path, uint32_t seed);

// 1 when the file's checksum equals the expected value and is not 0.
int FileChecksumMatches(uint32_t expected, const std::string& path, uint32_t seed);
