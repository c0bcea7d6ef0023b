#pragma once
// The icon table of message 34: 48-byte records of mask, name and value.
// A lookup walks every record; the last value taken wins.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CIconTable {
public:
    static constexpr size_t kRecordBytes = 48;
    static constexpr uint32_t kNoIcon = 8;

    struct Record {
        uint32_t mask = 0;
        char name[40] = {};
        uint32_t value = 0;
    };

    // At most payload / 48 records are taken, and never more than the count claims.
    void Replace(uint32_t count, const uint8_t* records, size_t length);
    bool Present() const { return present_; }
    size_t Size() const { return records_.size(); }
    void Clear();

    uint32_t Lookup(const char* name, uint32_t flags) const;
    // The value of the record named "OVX1", else 8.
    uint32_t RankBase() const;
    // RankBase plus min(score / 50, 11).
    uint32_t RankIndex(uint32_t score) const;

private:
    std::vector<Record> records_;
    bool present_ = false;
};
