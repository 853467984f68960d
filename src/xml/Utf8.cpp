/*
 * Converts between UTF-8 and UTF-16 with two table-free loops, and builds the code page and XML
 * tree conversions on top of them. Decode and Encode report both the units written and whether the
 * input was well formed. The fixed-buffer functions turn a malformed result into -1, while the
 * string functions keep the converted beginning. Code page text passes through UTF-16 on its way
 * to or from UTF-8, unless it is plain ASCII in the ANSI code page.
 */
#include "xml/Transcoding.h"

#include <cstring>
#include <exception>

namespace xml {

namespace {

struct Converted {
    std::size_t written;
    bool wellFormed;
};

// The decoder proper: also tells how much was written before an ill-formed sequence, which the
// string conversion keeps.
Converted Decode(const unsigned char* in, std::size_t count, wchar_t* out, std::size_t capacity) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count && n < capacity) {
        const unsigned lead = in[i];
        if (lead < 0x80) {
            out[n++] = static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // 0x80 to 0xBF are continuation bytes and cannot start a character; nothing of the
        // character has been written, so n still counts whole ones.
        if (lead < 0xC0 || lead > 0xF7) return {n, false};
        const std::size_t k = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // Must precede the read of the second byte, which could otherwise lie past the input.
        if (count - i - 1 < k) break;  // the input ends inside the sequence: dropped

        // Overlong forms, surrogates and values above U+10FFFF show in the lead and second byte.
        const unsigned second = in[i + 1];
        bool allowed = true;
        switch (lead) {
        case 0xC0: case 0xC1: case 0xF5: case 0xF6: case 0xF7: allowed = false; break;
        case 0xE0: allowed = second >= 0xA0 && second <= 0xBF; break;
        case 0xED: allowed = second >= 0x80 && second <= 0x9F; break;
        case 0xF0: allowed = second >= 0x90 && second <= 0xBF; break;
        case 0xF4: allowed = second >= 0x80 && second <= 0x8F; break;
        default: break;
        }
        if (!allowed) return {n, false};

        const std::size_t units = k == 3 ? 2 : 1;
        // Equality stops too: with capacity 2 and n at 1, a two-byte character is refused although
        // an ASCII one would fit.
        if (n + units >= capacity) break;

        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for k of 1, 2 or 3. E2 82 AC
        // starts with 2, grows to 0x82 and ends as 0x20AC.
        unsigned codePoint = lead & (0x3Fu >> k);
        for (std::size_t j = 1; j <= k; ++j) {
            const unsigned next = in[i + j];
            if ((next & 0xC0) != 0x80) return {n, false};
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < 0x10000) {
            out[n++] = static_cast<wchar_t>(codePoint);
        } else {
            // U+1F600 leaves 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
            codePoint -= 0x10000;
            out[n++] = static_cast<wchar_t>(0xD800 | (codePoint >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 | (codePoint & 0x3FF));
        }
        i += k + 1;
    }
    return {n, true};
}

Converted Encode(const wchar_t* in, std::size_t count, unsigned char* out, std::size_t capacity) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < count && n < capacity) {
        const unsigned unit = static_cast<unsigned short>(in[i]);
        if (unit < 0x80) {
            out[n++] = static_cast<unsigned char>(unit);
            ++i;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) return {n, false};
        unsigned codePoint = unit;
        std::size_t consumed = 1;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == count) break;  // a lone high surrogate at the end: dropped
            const unsigned low = static_cast<unsigned short>(in[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF) return {n, false};
            codePoint = (((unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
            consumed = 2;
        }
        const std::size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        // Checked before the first byte is stored, so the output never ends in a partial
        // character.
        if (n + length > capacity) break;
        static const unsigned char leadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
        // The mark is indexed by sequence length. U+20AC takes three bytes: 0xE0 | 2 gives E2,
        // then the next two groups of six bits give 82 and AC.
        out[n] = static_cast<unsigned char>(leadMark[length] | (codePoint >> (6 * (length - 1))));
        for (std::size_t j = 1; j < length; ++j)
            out[n + j] = static_cast<unsigned char>(0x80 | ((codePoint >> (6 * (length - 1 - j))) & 0x3F));
        n += length;
        i += consumed;
    }
    return {n, true};
}

template <class Char>
std::size_t LengthOf(const Char* text, int length) {
    if (!text) return 0;
    // A given length is trusted as it stands, without looking for a terminator; any negative one
    // means counting.
    if (length >= 0) return static_cast<std::size_t>(length);
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

int DecodeUtf8(const unsigned char* bytes, std::size_t count, wchar_t* out, std::size_t capacity) {
    const Converted c = Decode(bytes, count, out, capacity);
    return c.wellFormed ? static_cast<int>(c.written) : -1;
}

int EncodeUtf8(const wchar_t* units, std::size_t count, unsigned char* out, std::size_t capacity) {
    const Converted c = Encode(units, count, out, capacity);
    return c.wellFormed ? static_cast<int>(c.written) : -1;
}

// Both directions size the result once for the worst case and shrink it afterwards.
std::wstring Utf8ToWide(const char* text, int length) {
    const std::size_t n = LengthOf(text, length);
    if (n == 0) return {};
    std::wstring out;
    try {
        // No byte yields more than one unit, so n units would hold the text; the surplus keeps
        // Decode's spare-unit rule from cutting off the last character.
        out.resize(2 * n + 1);
    } catch (const std::exception&) {
        return {};
    }
    const Converted c = Decode(reinterpret_cast<const unsigned char*>(text), n, out.data(), 2 * n + 1);
    out.resize(c.written);
    out.shrink_to_fit();
    return out;
}

std::string WideToUtf8(const wchar_t* text, int length) {
    const std::size_t n = LengthOf(text, length);
    if (n == 0) return {};
    std::string out;
    try {
        // A single unit needs at most three bytes and a surrogate pair four for its two units, so
        // capacity cannot end the loop early.
        out.resize(3 * n + 1);
    } catch (const std::exception&) {
        return {};
    }
    const Converted c = Encode(text, n, reinterpret_cast<unsigned char*>(out.data()), 3 * n + 1);
    out.resize(c.written);
    out.shrink_to_fit();
    return out;
}

namespace {

// Text of ASCII bytes only reads the same in UTF-8 and in the ANSI code page, whichever it is (every
// one of them extends ASCII), so it needs no conversion: most preset texts are such.
bool IsAnsiAscii(const char* text, UINT codePage) noexcept {
    // Null answers false, which keeps the callers from building a string from it and leaves it to
    // the conversion, where it becomes empty.
    if (codePage != CP_ACP || !text) return false;
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

}  // namespace

std::string Utf8ToCodePage(const char* text, UINT codePage) {
    if (IsAnsiAscii(text, codePage)) return text;
    return WideToCodePage(Utf8ToWide(text, -1), codePage);
}

std::string CodePageToUtf8(const char* text, UINT codePage) {
    if (IsAnsiAscii(text, codePage)) return text;
    const std::wstring wide = CodePageToWide(text, codePage);
    return WideToUtf8(wide.c_str(), static_cast<int>(wide.size()));
}

bool ToTreeText(std::string& target, const char* raw, int encoding) {
    if (encoding == static_cast<int>(CP_UTF8)) {
        // When raw is the target's own buffer the text is already in place, and the assignment is
        // skipped.
        if (raw != target.c_str()) target.assign(raw ? raw : "");
    } else {
        const UINT codePage = encoding == EncodingUnknown ? CP_ACP : static_cast<UINT>(encoding);
        // The result is complete before target is assigned, so raw may point into target here as
        // well.
        target = CodePageToUtf8(raw, codePage);
    }
    return true;
}

}  // namespace xml
