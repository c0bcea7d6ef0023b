/*
 * Answers what a service slot returns before Initialize, from a table built at compile time and
 * indexed by slot number. The general refusal is filled in first and the exceptions are written
 * over it.
 */
#include "sdk/src/lobby/service_slots.h"

#include <array>

#include "tavo/tavo.h"

namespace {

constexpr std::array<uint32_t, kServiceSlots + 1> BuildTable()
{
    std::array<uint32_t, kServiceSlots + 1> table{};
    // Entries 0 to 2 stay 0 here: no slot has number 0, Initialize is 1, and IsInitialized is set
    // below.
    for (int slot = 3; slot <= kServiceSlots; ++slot) table[slot] = kTavoNotInitialised;
    // These work without Initialize.
    for (ServiceSlot free : {ServiceSlot::AddressToText, ServiceSlot::GetCurrentGame,
                             ServiceSlot::ReportFileChecksum, ServiceSlot::UnregisterSink,
                             ServiceSlot::RegisterSink, ServiceSlot::GetSink})
        table[static_cast<int>(free)] = 0;
    // The rank index answers "no such item" alike for both reasons.
    table[static_cast<int>(ServiceSlot::GetRankIconIndex)] = kTavoNotFound;
    table[static_cast<int>(ServiceSlot::IsInitialized)] = kTavoNotInitialised;
    return table;
}

constexpr std::array<uint32_t, kServiceSlots + 1> kTable = BuildTable();

} // namespace

uint32_t NotInitialisedCode(ServiceSlot slot)
{
    const int n = static_cast<int>(slot);
    return n >= 1 && n <= kServiceSlots ? kTable[n] : 0;
}
