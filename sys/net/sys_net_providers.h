#pragma once
// The installed service providers, for the menu's connection choice.

#include "platform/dplay/provider.h"

#include <cstdint>
#include <string>

class SYS_NET_PROVIDERS {
public:
    static constexpr uint8_t kMaxProviders = 5;

    struct Entry {
        std::string name;  // every byte masked to its low 7 bits
        dplay::Guid guid{};
    };

    void Enumerate();
    // Only while fewer than kMaxProviders are listed.
    bool Add(const dplay::Guid& guid, const char* name);
    void Free();
    void Clear();

    uint8_t count() const { return count_; }
    // Null past the end.
    const Entry* At(uint8_t n) const { return n < count_ ? &entries_[n] : nullptr; }

private:
    Entry entries_[kMaxProviders];
    uint8_t count_ = 0;
};
