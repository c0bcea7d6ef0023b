/*
 * Takes one block of pages from writable through read-only and inaccessible to freed, after which
 * changing its access must fail.
 */
#include "platform/os/vm_protect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(ProtectedPages, BlockIsUnreadableWhileSwitchedOff)
{
    os::ProtectedPages pages;
    ASSERT_TRUE(pages.Allocate(4168));
    auto* bytes = static_cast<volatile uint8_t*>(pages.data());
    EXPECT_EQ(bytes[4167], 0) << "zero-filled";
    bytes[0] = 42;
    ASSERT_TRUE(pages.SetAccess(os::ProtectedPages::Access::ReadOnly));
    EXPECT_EQ(bytes[0], 42);
    ASSERT_TRUE(pages.SetAccess(os::ProtectedPages::Access::None));
    // The death test reads the byte in a child process, so the fault does not end this one.
    EXPECT_DEATH({ [[maybe_unused]] volatile uint8_t b = bytes[0]; }, "");
    pages.Free();
    EXPECT_FALSE(pages.allocated());
    EXPECT_FALSE(pages.SetAccess(os::ProtectedPages::Access::ReadOnly));
}

} // namespace
