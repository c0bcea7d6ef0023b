/*
 * Formats printf-style text straight into the caller's buffer, using only the stack. SafeFormat
 * wraps its arguments for SafeFormatV, which parses the format, takes each argument in the size
 * its letters name and sends every character through one Output. Output drops what does not fit
 * but goes on counting, so Finish can place the terminator. SafeCopy stands apart and applies the
 * same limit to plain text.
 */
#include "platform/crash/safe_format.h"

#include <cstdint>

namespace crash {

namespace {

class Output {
public:
    Output(char* out, size_t size) : out_(out), size_(size) {}
    void Put(char c)
    {
        // Keeps the last byte free for the terminator: a size of 4 stores three characters.
        if (size_ > 0 && length_ + 1 < size_) out_[length_] = c;
        ++length_;
    }
    void Pad(size_t have, size_t width, char fill)
    {
        for (; have < width; ++have) Put(fill);
    }
    size_t Finish()
    {
        if (size_ == 0) return 0;
        // length_ may have run past the buffer, so the end is cut back to the last byte.
        const size_t end = length_ < size_ ? length_ : size_ - 1;
        out_[end] = '\0';
        return end;
    }

private:
    char* out_;
    size_t size_;
    size_t length_ = 0;
};

void PutNumber(Output& out, uint64_t value, bool negative, unsigned base, bool upper, size_t width, bool zero)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits are collected lowest first and put out backwards; a 64-bit value needs at most 20 in
    // decimal. The do loop gives zero its one digit.
    char text[24];
    size_t n = 0;
    do {
        text[n++] = digits[value % base];
        value /= base;
    } while (value && n < sizeof text);
    const size_t length = n + (negative ? 1 : 0);
    // The sign goes before zeros but after spaces: -5 in width 4 is "-005" or "  -5".
    if (zero) {
        if (negative) out.Put('-');
        out.Pad(length, width, '0');
    } else {
        out.Pad(length, width, ' ');
        if (negative) out.Put('-');
    }
    while (n) out.Put(text[--n]);
}

enum class Size { Int, Short, Long, LongLong, SizeT };

uint64_t TakeUnsigned(va_list& args, Size size)
{
    switch (size) {
    case Size::Long: return va_arg(args, unsigned long);
    case Size::LongLong: return va_arg(args, unsigned long long);
    case Size::SizeT: return va_arg(args, size_t);
    // Variadic calls promote a short to int, so it is taken as an int and narrowed afterwards.
    case Size::Short: return static_cast<unsigned short>(va_arg(args, unsigned));
    default: return va_arg(args, unsigned);
    }
}

int64_t TakeSigned(va_list& args, Size size)
{
    switch (size) {
    case Size::Long: return va_arg(args, long);
    case Size::LongLong: return va_arg(args, long long);
    case Size::SizeT: return static_cast<int64_t>(va_arg(args, size_t));
    case Size::Short: return static_cast<short>(va_arg(args, int));
    default: return va_arg(args, int);
    }
}

}  // namespace

size_t SafeFormatV(char* out_text, size_t size, const char* format, va_list args)
{
    Output out(out_text, size);
    // The helpers take va_list by reference. Where va_list is an array type, the parameter has
    // decayed to a pointer and could not be passed on; the local copy can, and it leaves the
    // caller's list unread.
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        const char* start = p++;
        const bool zero = *p == '0';
        if (zero) ++p;
        size_t width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
        Size length = Size::Int;
        if (*p == 'h') {
            length = Size::Short;
            ++p;
            if (*p == 'h') ++p;
        } else if (*p == 'l') {
            length = Size::Long;
            if (*++p == 'l') {
                length = Size::LongLong;
                ++p;
            }
        } else if (*p == 'z') {
            length = Size::SizeT;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            const int64_t v = TakeSigned(ap, length);
            // Negated as unsigned, because the lowest int64_t has no positive counterpart and
            // negating it signed would overflow.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            PutNumber(out, magnitude, v < 0, 10, false, width, zero);
            break;
        }
        case 'u': PutNumber(out, TakeUnsigned(ap, length), false, 10, false, width, zero); break;
        case 'x': PutNumber(out, TakeUnsigned(ap, length), false, 16, false, width, zero); break;
        case 'X': PutNumber(out, TakeUnsigned(ap, length), false, 16, true, width, zero); break;
        case 'p':
            out.Put('0');
            out.Put('x');
            // The width counts only the digits: %08p of 0x1234 gives 0x00001234.
            PutNumber(out, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, false, width, zero);
            break;
        case 'c': out.Put(static_cast<char>(va_arg(ap, int))); break;
        case 's': {
            const char* text = va_arg(ap, const char*);
            if (!text) text = "(null)";
            size_t n = 0;
            while (text[n]) ++n;
            // Strings are aligned right, and the width never shortens them.
            out.Pad(n, width, ' ');
            for (size_t i = 0; i < n; ++i) out.Put(text[i]);
            break;
        }
        case '%': out.Put('%'); break;
        default:
            // An unknown conversion is copied from its percent sign on, and no argument is taken
            // for it.
            for (const char* q = start; q <= p && *q; ++q) out.Put(*q);
            // When the format ends inside a conversion, p stands on the terminator; stepping back
            // lets the loop's ++p land on it again instead of running past the end.
            if (!*p) --p;
            break;
        }
    }
    va_end(ap);
    return out.Finish();
}

size_t SafeFormat(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const size_t n = SafeFormatV(out, size, format, args);
    va_end(args);
    return n;
}

size_t SafeCopy(char* out, size_t size, const char* text)
{
    if (size == 0) return 0;
    size_t n = 0;
    // A null text copies as an empty string.
    for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
    out[n] = '\0';
    return n;
}

}  // namespace crash
