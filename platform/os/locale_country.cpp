/*
 * Derives an upper-case country code from a locale name or the locale environment variables.
 */
#include "platform/os/locale_country.h"

#include <cctype>
#include <cstdlib>

namespace os {

std::string CountryOfLocale(const std::string& locale)
{
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return {};
    std::string code;
    for (size_t i = underscore + 1; i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])); ++i)
        code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i]))));
    // More than three letters is no country code, so "xx_ABCD" gives an empty string.
    return code.size() <= 3 ? code : std::string();
}

std::string LocaleCountryCode()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable with a value decides alone: with LC_ALL set to "C", a LANG of "en_GB"
        // is not consulted.
        if (value && value[0]) return CountryOfLocale(value);
    }
    return {};
}

}  // namespace os
