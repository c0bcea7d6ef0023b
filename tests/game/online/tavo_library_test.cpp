// The game's import of the service library: what is missing is named, and
// the five exports are taken only from a library that has them all.

#include <gtest/gtest.h>

#include "game/online/tavo_library.h"

namespace {

TEST(TavoLibrary, NamesWhatIsMissingAndTakesTheFiveExportsOfTheRealLibrary)
{
    online::InstallTavoExports(nullptr);
    std::string missing;
    EXPECT_FALSE(online::LoadTavoLibraryFrom("/no/such/folder/libtavo.so", missing));
    EXPECT_EQ(missing, "libtavo.so");
    EXPECT_FALSE(online::LoadTavoLibraryFrom("libm.so.6", missing));
    EXPECT_EQ(missing, "Tavo_Startup") << "a library without the exports";
    EXPECT_FALSE(online::TavoLibraryLoaded());
    EXPECT_EQ(online::Tavo().startup, nullptr);

    ASSERT_TRUE(online::LoadTavoLibraryFrom(std::string(HM_BINARY_DIR) + "/bin/libtavo.so", missing)) << missing;
    EXPECT_TRUE(online::TavoLibraryLoaded());
    EXPECT_NE(online::Tavo().startup, nullptr);
    EXPECT_NE(online::Tavo().cleanup, nullptr);
    EXPECT_EQ(online::Tavo().interfaceVersion(), kTavoLibraryVersion);
    online::InstallTavoExports(nullptr);
}

} // namespace
