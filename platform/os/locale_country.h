#pragma once
// The user's country as a short code, from the locale settings.

#include <string>

namespace os {

// The territory of the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty ("en_GB.UTF-8" gives "GB"); empty for "C", "POSIX" or none.
std::string LocaleCountryCode();
// The same rule over a given locale name.
std::string CountryOfLocale(const std::string& locale);

}  // namespace os
