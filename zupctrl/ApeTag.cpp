// APEv2 at the end of the file, before an ID3v1 tag: a 32-byte header, the items, a 32-byte footer.
// Header and footer: "APETAGEX", version 2000, the tag size (items and footer), the item count, the
// flags, 8 zero bytes, all numbers 32-bit little-endian. An item: value size, item flags (0: UTF-8
// text), the key (ASCII 0x20 to 0x7E, 2 to 255 characters) with a zero byte, the value.
#include "TagFormats.h"


namespace {

constexpr unsigned long kVersion = 2000;
constexpr unsigned long kHasHeader = 0x80000000u;
constexpr unsigned long kIsHeader = 0x20000000u;

// Keys are ASCII, compared without case.
bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

void AppendLe32(std::string& out, unsigned long v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The item key of a field: the usual names get the keys readers look for, other names are kept as
// they are when they are valid keys. Empty when the name cannot be a key.
std::string ItemKey(const std::wstring& name) {
    switch (ClassifyFieldName(name)) {
    case KnownField::Title: return "Title";
    case KnownField::Artist: return "Artist";
    case KnownField::Album: return "Album";
    case KnownField::Year: return "Year";
    case KnownField::Track: return "Track";
    case KnownField::Genre: return "Genre";
    case KnownField::Comment: return "Comment";
    case KnownField::None: break;
    }
    if (name.size() < 2 || name.size() > 255) return {};
    std::string key;
    for (wchar_t c : name) {
        if (c < 0x20 || c > 0x7E) return {};
        key += static_cast<char>(c);
    }
    for (const char* reserved : {"ID3", "TAG", "OggS", "MP+"})
        if (SameKey(key, reserved)) return {};
    return key;
}

std::string HeaderOrFooter(unsigned long tagSize, unsigned long items, unsigned long flags) {
    std::string block("APETAGEX", 8);
    AppendLe32(block, kVersion);
    AppendLe32(block, tagSize);
    AppendLe32(block, items);
    AppendLe32(block, flags);
    block.append(8, '\0');
    return block;
}

}  // namespace

std::string BuildApeTag(const TagFields& fields) {
    // Keys are unique regardless of case; a later field with the same key replaces the earlier one.
    std::vector<std::pair<std::string, std::string>> items;
    for (const TagField& f : fields) {
        const std::string key = ItemKey(f.name);
        if (key.empty()) continue;
        std::string value = ToUtf8(f.value);
        bool replaced = false;
        for (auto& item : items) {
            if (SameKey(item.first, key)) {
                item.second.swap(value);
                replaced = true;
                break;
            }
        }
        if (!replaced) items.emplace_back(key, std::move(value));
    }
    if (items.empty()) return {};

    std::string body;
    for (const auto& [key, value] : items) {
        AppendLe32(body, static_cast<unsigned long>(value.size()));
        AppendLe32(body, 0);
        body += key;
        body += '\0';
        body += value;
    }
    const unsigned long size = static_cast<unsigned long>(body.size() + 32);
    const unsigned long count = static_cast<unsigned long>(items.size());
    return HeaderOrFooter(size, count, kHasHeader | kIsHeader) + body + HeaderOrFooter(size, count, kHasHeader);
}
