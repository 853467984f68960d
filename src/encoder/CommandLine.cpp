/*
 * Turns a program path and a parameter template into one command line by plain string work, with
 * no state kept between calls. BuildCommandLine puts the result of QuotedProgram first, then
 * copies the template with the paths filled in.
 */
#include "encoder/CommandLine.h"

namespace zup {

namespace {

// BuildCommandLine compares the placeholder characters itself, so a change to either constant must
// be made there too.
constexpr wchar_t kDestinationPlaceholder[] = L"%d";
constexpr wchar_t kTempFilePlaceholder[] = L"%s";

bool EndsWithWhiteSpace(const std::wstring& text) noexcept {
    return !text.empty() && (text.back() == L' ' || text.back() == L'\t');
}

}  // namespace

bool UsesTempFile(const std::wstring& param) noexcept { return param.find(kTempFilePlaceholder) != std::wstring::npos; }

bool NamesDestination(const std::wstring& param) noexcept {
    return param.find(kDestinationPlaceholder) != std::wstring::npos;
}

std::wstring TempPathFor(const std::wstring& destination) { return destination + kTempFileSuffix; }

std::wstring QuotedProgram(const std::wstring& program) {
    if (program.empty()) return program;
    if (program[0] != L'"') return L"\"" + program + L"\" ";
    return EndsWithWhiteSpace(program) ? program : program + L" ";
}

std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& param,
                              const std::wstring& destination, const std::wstring& tempPath) {
    std::wstring line = QuotedProgram(program);
    for (std::size_t i = 0; i < param.size(); ++i) {
        // The zero after the last character matches neither letter, so a closing "%" is copied as
        // it stands.
        const wchar_t next = i + 1 < param.size() ? param[i + 1] : L'\0';
        if (param[i] == L'%' && next == L'd') {
            line += destination;
            ++i;
        } else if (param[i] == L'%' && next == L's' && !tempPath.empty()) {
            line += tempPath;
            ++i;
        } else {
            // In "%%d" the first "%" lands here and the destination follows it: doubling is no
            // escape.
            line += param[i];
        }
    }
    return line;
}

}  // namespace zup
