// The track's tags as the host set them: names in the ANSI code page, unique under case-insensitive
// comparison; values in UTF-16, never empty. Pairs keep the order in which they were first added.
#pragma once

#include <string>
#include <vector>

namespace zup {

// Whether two ANSI names are equal ignoring letter case. A double-byte character is one unit: its
// trail byte is never folded or matched on its own.
bool TagNamesEqual(const char* a, const char* b) noexcept;

class TagMap {
public:
    // Sets or replaces the value of `name`; a null or empty value removes the pair. Raises
    // HResultError(E_OUTOFMEMORY) and leaves the map unchanged when a copy cannot be made.
    void Set(const char* name, const wchar_t* value);
    std::size_t Count() const noexcept { return names_.size(); }
    const std::string& NameAt(std::size_t i) const { return names_[i]; }
    const std::wstring& ValueAt(std::size_t i) const { return values_[i]; }
    void Clear() noexcept;

private:
    // Index of the last pair whose name equals `name`, or -1.
    int FindLast(const char* name) const;

    std::vector<std::string> names_;
    std::vector<std::wstring> values_;
};

}  // namespace zup
