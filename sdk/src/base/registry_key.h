#pragma once
// The library's view of its settings store: a key object names a root, a
// value object carries typed data.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"

class CRegistryValue {
public:
    uint32_t Type() const { return type_; }
    size_t Length() const { return data_.size(); }
    const std::vector<uint8_t>& Data() const { return data_; }

    // Readers answer false when the stored type does not fit.
    bool AsNumber(uint32_t& out) const;
    bool AsText(std::string& out) const;
    bool AsBytes(void* out, size_t length) const;

    void FromNumber(uint32_t value);
    void FromText(const std::string& text, bool expandable = false);
    void FromBytes(const void* bytes, size_t length);
    void FromTexts(const std::vector<std::string>& texts);

    void Assign(uint32_t type, std::vector<uint8_t> data);

private:
    uint32_t type_ = registry::kNone;
    std::vector<uint8_t> data_;
};

class CRegistryKey {
public:
    explicit CRegistryKey(registry::Root root) : root_(root) {}

    int Read(const std::string& subkey, const std::string& name, CRegistryValue& value) const;
    int Write(const std::string& subkey, const std::string& name, const CRegistryValue& value) const;

private:
    registry::Root root_;
};
