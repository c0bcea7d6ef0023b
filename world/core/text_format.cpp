/*
 * Builds the text in one pass over the pattern, so a "%s" inside an argument stays literal.
 */
#include "world/core/text_format.h"

std::string FormatText(const char* pattern, std::initializer_list<const char*> args)
{
    std::string out;
    if (!pattern) return out;
    auto next = args.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next != args.end()) {
                // A null argument adds nothing but uses up its turn.
                if (*next) out += *next;
                ++next;
            }
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
