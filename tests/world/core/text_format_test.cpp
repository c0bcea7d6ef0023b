#include "world/core/text_format.h"

#include <gtest/gtest.h>

TEST(FormatText, SubstitutesOnlyTheGivenArgumentsAndNeverFormats)
{
    struct Case {
        const char* pattern;
        std::initializer_list<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%s: %s", {"Ann", "hello"}, "Ann: hello"},
        {"%s left the game", {"Bo"}, "Bo left the game"},
        {"%s %s %s", {"one"}, "one  "},          // missing arguments stay empty
        {"100% sure %d %n %x", {"x"}, "100% sure %d %n %x"},  // no other directive acts
        {"%s", {nullptr}, ""},
        {"name: %s", {"%s%n"}, "name: %s%n"},    // an argument is never read as a pattern
        {"ends with %", {}, "ends with %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.pattern, c.args), c.expected) << c.pattern;
    EXPECT_EQ(FormatText(nullptr, {"a"}), "");
}
