#include "common/TextConversion.h"

#include <emmintrin.h>

#include <cstring>
#include <stdexcept>

namespace zup {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// The bytes allowed after a lead byte, by the standard's table: how many continuation bytes follow
// and the range of the first of them (the others are 80..BF). `continuation` 0 for a byte that
// begins no sequence of two or more bytes.
struct LeadRule {
    unsigned continuation;
    unsigned low, high;
};
LeadRule RuleOf(unsigned lead) noexcept {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

struct Decoded {
    std::size_t written;   // units
    std::size_t consumed;  // bytes
    bool wellFormed;       // false: the bytes at `consumed` begin an ill-formed sequence
};

// Decodes until the input or the room ends, or up to the first ill-formed sequence. A sequence cut
// off by the end of the input is left unconsumed, and so is a character without room.
Decoded Decode(const unsigned char* in, std::size_t count, wchar_t* out, std::size_t capacity) noexcept {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count && n < capacity) {
        const unsigned lead = in[i];
        if (lead < 0x80) {
            out[n++] = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // A lead byte of the right form but not of the table (C0, C1, F5..F7) fails only once its
        // sequence is whole: an input that ends inside it ends the call.
        if (lead < 0xC0 || lead > 0xF7) return {n, i, false};
        const std::size_t k = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        if (count - i - 1 < k) break;
        // Overlong forms, surrogates and values above U+10FFFF show in the lead and second byte;
        // whether the others are continuation bytes is asked once the character has room.
        const LeadRule rule = RuleOf(lead);
        const unsigned second = in[i + 1];
        const bool narrowed = rule.low != 0x80 || rule.high != 0xBF;
        if (rule.continuation == 0 || (narrowed && (second < rule.low || second > rule.high))) return {n, i, false};
        const std::size_t units = k == 3 ? 2 : 1;
        if (n + units >= capacity) break;
        unsigned codePoint = lead & (0x3Fu >> k);
        for (std::size_t j = 1; j <= k; ++j) {
            const unsigned next = in[i + j];
            if ((next & 0xC0) != 0x80) return {n, i, false};
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < 0x10000) {
            out[n++] = static_cast<wchar_t>(codePoint);
        } else {
            codePoint -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 | (codePoint >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 | (codePoint & 0x3FF));
        }
        i += k + 1;
    }
    return {n, i, true};
}

// The length of the ill-formed sequence at `in` that one U+FFFD stands for: the longest beginning
// of a well-formed sequence, at least one byte (the standard's "maximal subpart").
std::size_t IllFormedLength(const unsigned char* in, std::size_t count) noexcept {
    const LeadRule rule = RuleOf(in[0]);
    if (rule.continuation == 0 || count < 2 || in[1] < rule.low || in[1] > rule.high) return 1;
    std::size_t length = 2;
    while (length <= rule.continuation && length < count && (in[length] & 0xC0) == 0x80) ++length;
    return length;
}

struct Encoded {
    std::size_t written;   // bytes
    std::size_t consumed;  // units
    bool wellFormed;       // false: the unit at `consumed` is a stray surrogate
};

Encoded Encode(const wchar_t* in, std::size_t count, unsigned char* out, std::size_t capacity) noexcept {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count && n < capacity) {
        const unsigned unit = static_cast<unsigned short>(in[i]);
        if (unit < 0x80) {
            out[n++] = static_cast<unsigned char>(unit);
            ++i;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) return {n, i, false};
        unsigned codePoint = unit;
        std::size_t consumed = 1;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == count) break;  // a high surrogate that ends the input
            const unsigned low = static_cast<unsigned short>(in[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return {n, i, false};
            codePoint = (((unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
            consumed = 2;
        }
        const std::size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        if (n + length > capacity) break;
        static const unsigned char leadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
        out[n] = static_cast<unsigned char>(leadMark[length] | (codePoint >> (6 * (length - 1))));
        for (std::size_t j = 1; j < length; ++j)
            out[n + j] = static_cast<unsigned char>(0x80 | ((codePoint >> (6 * (length - 1 - j))) & 0x3F));
        n += length;
        i += consumed;
    }
    return {n, i, true};
}

// Room for every character, sized once: a byte never gives more than one unit (U+FFFD included, and
// four bytes give two), and a unit never more than three bytes (a pair gives four).
std::wstring Utf8ToWide(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t count = text.size();
    std::wstring out(count + 1, L'\0');
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count) {
        const Decoded d = Decode(in + i, count - i, &out[n], out.size() - n);
        i += d.consumed;
        n += d.written;
        if (i == count) break;
        // Ill-formed, or a sequence cut off by the end: the room never runs out.
        out[n++] = kReplacement;
        i += IllFormedLength(in + i, count - i);
    }
    out.resize(n);
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    const std::size_t count = text.size();
    std::string out(3 * count + 1, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(&out[0]);
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count) {
        const Encoded e = Encode(text.data() + i, count - i, bytes + n, out.size() - n);
        i += e.consumed;
        n += e.written;
        if (i == count) break;
        // A stray surrogate, or a high surrogate that ends the text.
        n += static_cast<std::size_t>(EncodeUtf8(&kReplacement, 1, bytes + n, out.size() - n));
        ++i;
    }
    out.resize(n);
    return out;
}

[[noreturn]] void Refused() { throw std::invalid_argument("the system cannot convert text in this code page"); }

}  // namespace

std::wstring Widen(std::string_view text, UINT codePage) {
    if (text.empty()) return {};
    if (codePage == CP_UTF8) return Utf8ToWide(text);
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (n <= 0) Refused();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(codePage, 0, text.data(), size, &out[0], n) != n) Refused();
    return out;
}

std::string Narrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    if (codePage == CP_UTF8) return WideToUtf8(text);
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) Refused();
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(codePage, 0, text.data(), size, &out[0], n, nullptr, nullptr) != n) Refused();
    return out;
}

bool IsWellFormedUtf8(std::string_view text) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t count = text.size();
    std::size_t i = 0;
    while (i < count) {
        // ASCII, most of any text, sixty-four bytes at a time, then sixteen.
        const auto block = [&](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        };
        while (count - i >= 64 &&
               _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(block(i), block(i + 16)),
                                              _mm_or_si128(block(i + 32), block(i + 48)))) == 0)
            i += 64;
        while (count - i >= 16 && _mm_movemask_epi8(block(i)) == 0) i += 16;
        if (i == count) break;
        if (in[i] < 0x80) {
            ++i;
            continue;
        }
        const LeadRule rule = RuleOf(in[i]);
        if (rule.continuation == 0 || count - i <= rule.continuation || in[i + 1] < rule.low || in[i + 1] > rule.high)
            return false;
        for (unsigned j = 2; j <= rule.continuation; ++j)
            if ((in[i + j] & 0xC0) != 0x80) return false;
        i += rule.continuation + 1;
    }
    return true;
}

bool CodePageSpells(std::wstring_view text, UINT codePage) noexcept {
    if (text.empty()) return true;
    if (codePage == CP_UTF8) {  // every character but a stray surrogate
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned unit = static_cast<unsigned short>(text[i]);
            if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const unsigned next = i + 1 < text.size() ? static_cast<unsigned short>(text[i + 1]) : 0;
                if (next < 0xDC00 || next > 0xDFFF) return false;
                ++i;
            }
        }
        return true;
    }
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, &usedDefault);
    return n > 0 && !usedDefault;
}

bool WidenCharacter(std::string_view character, wchar_t& unit, UINT codePage) noexcept {
    if (character.empty()) return false;
    wchar_t wide[2];
    int n = 0;
    if (codePage == CP_UTF8) {
        // Room for one unit only: a character of four bytes, which needs two, is not taken.
        if (IsWellFormedUtf8(character))
            n = DecodeUtf8(reinterpret_cast<const unsigned char*>(character.data()), character.size(), wide, 2);
    } else {
        n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, character.data(), static_cast<int>(character.size()),
                                  wide, 2);
    }
    if (n != 1) return false;
    unit = wide[0];
    return true;
}

int DecodeUtf8(const unsigned char* bytes, std::size_t count, wchar_t* out, std::size_t capacity) {
    const Decoded d = Decode(bytes, count, out, capacity);
    return d.wellFormed ? static_cast<int>(d.written) : -1;
}

int EncodeUtf8(const wchar_t* units, std::size_t count, unsigned char* out, std::size_t capacity) {
    const Encoded e = Encode(units, count, out, capacity);
    return e.wellFormed ? static_cast<int>(e.written) : -1;
}

}  // namespace zup
