#include "encoder/CommandLine.h"

bool UsesTempFile(const std::wstring& param) noexcept { return param.find(kTempFilePlaceholder) != std::wstring::npos; }

bool NamesDestination(const std::wstring& param) noexcept {
    return param.find(kDestinationPlaceholder) != std::wstring::npos;
}

std::wstring TempPathFor(const std::wstring& destination) { return destination + kTempFileSuffix; }

void ReplaceAll(std::wstring& text, const std::wstring& placeholder, const std::wstring& value) {
    if (placeholder.empty()) return;
    for (std::size_t at = text.find(placeholder); at != std::wstring::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

std::wstring QuotedProgram(const std::wstring& program) {
    if (program.empty() || program[0] == L'"') return program;
    return L"\"" + program + L"\" ";
}

std::wstring BuildCommandLine(const std::wstring& program, const std::wstring& param,
                              const std::wstring& destination, const std::wstring& tempPath) {
    std::wstring line = param;
    if (!tempPath.empty()) ReplaceAll(line, kTempFilePlaceholder, tempPath);
    ReplaceAll(line, kDestinationPlaceholder, destination);
    return QuotedProgram(program) + line;
}
