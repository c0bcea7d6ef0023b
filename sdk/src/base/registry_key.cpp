/*
 * Converts between typed values and the raw bytes the settings store keeps, and moves those bytes
 * in and out of the store. The From methods set type and bytes together; the As methods check the
 * type first and leave the output alone when they answer false. CRegistryKey adds the root to each
 * access and turns success into 1 and failure into 0.
 */
#include "sdk/src/base/registry_key.h"

#include <cstring>

bool CRegistryValue::AsNumber(uint32_t& out) const
{
    if ((type_ != registry::kDword && type_ != registry::kDwordBigEndian) || data_.size() < 4) return false;
    out = static_cast<uint32_t>(data_[0]) | (static_cast<uint32_t>(data_[1]) << 8) |
          (static_cast<uint32_t>(data_[2]) << 16) | (static_cast<uint32_t>(data_[3]) << 24);
    return true;
}

bool CRegistryValue::AsText(std::string& out) const
{
    switch (type_) {
    case registry::kString:
    case registry::kExpandString:
    case registry::kLink:
    case registry::kMultiString:
        break;
    default:
        return false;
    }
    // Up to the first terminator: for a list of texts that is its first one.
    const char* p = reinterpret_cast<const char*>(data_.data());
    // The scan also ends with the data, so a text stored without a terminator is read whole and
    // empty data gives an empty text.
    size_t n = 0;
    while (n < data_.size() && p[n] != '\0') ++n;
    out.assign(p, n);
    return true;
}

bool CRegistryValue::AsBytes(void* out, size_t length) const
{
    switch (type_) {
    case registry::kBinary:
    case registry::kResourceList:
    case registry::kFullResourceDescriptor:
        break;
    default:
        return false;
    }
    // The length must match exactly, neither cut nor padded. The copy is skipped for 0 bytes,
    // where data() may be null.
    if (data_.size() != length) return false;
    if (length) std::memcpy(out, data_.data(), length);
    return true;
}

void CRegistryValue::FromNumber(uint32_t value)
{
    type_ = registry::kDword;
    // The lowest byte goes first, the order AsNumber puts together again: 6112 is stored as E0 17
    // 00 00, and 224 + 23 * 256 gives 6112.
    data_ = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

void CRegistryValue::FromText(const std::string& text, bool expandable)
{
    type_ = expandable ? registry::kExpandString : registry::kString;
    data_.assign(text.begin(), text.end());
    // The terminator is part of the data, so Length() for "abc" is 4.
    data_.push_back(0);
}

void CRegistryValue::FromBytes(const void* bytes, size_t length)
{
    type_ = registry::kBinary;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    data_.assign(p, p + length);
}

void CRegistryValue::FromTexts(const std::vector<std::string>& texts)
{
    type_ = registry::kMultiString;
    data_.clear();
    for (const std::string& t : texts) {
        data_.insert(data_.end(), t.begin(), t.end());
        data_.push_back(0);
    }
    // One more zero ends the list: "a" and "bc" become a 0 b c 0 0, six bytes, and an empty list
    // is a single zero.
    data_.push_back(0);
}

void CRegistryValue::Assign(uint32_t type, std::vector<uint8_t> data)
{
    type_ = type;
    data_ = std::move(data);
}

int CRegistryKey::Read(const std::string& subkey, const std::string& name, CRegistryValue& value) const
{
    registry::Value stored;
    // On a miss the caller's value keeps its earlier type and bytes.
    if (!registry::Read(root_, subkey, name, stored)) return 0;
    value.Assign(stored.type, std::move(stored.data));
    return 1;
}

int CRegistryKey::Write(const std::string& subkey, const std::string& name, const CRegistryValue& value) const
{
    registry::Value stored{value.Type(), value.Data()};
    return registry::Write(root_, subkey, name, stored) ? 1 : 0;
}
