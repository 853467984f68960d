/*
 * Turns an HRESULT into text for messages, from a small table of names first and from the system's
 * message text otherwise.
 */
#include "HResultText.h"

#include "common/SystemMessage.h"

#include <cstdio>

namespace zup::host {

std::wstring HResultText(HRESULT hr) {
    struct Named {
        HRESULT hr;
        const wchar_t* name;
    };
    static const Named names[] = {
        {S_OK, L"S_OK"},
        {S_FALSE, L"S_FALSE"},
        {E_NOTIMPL, L"E_NOTIMPL"},
        {E_POINTER, L"E_POINTER"},
        {E_INVALIDARG, L"E_INVALIDARG"},
        {E_OUTOFMEMORY, L"E_OUTOFMEMORY"},
        {E_FAIL, L"E_FAIL"},
        {E_NOINTERFACE, L"E_NOINTERFACE"},
        {E_ACCESSDENIED, L"E_ACCESSDENIED"},
    };
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    // The two success codes come back as the bare name, a failure with its hex value behind it.
    for (const Named& n : names)
        if (n.hr == hr) return hr == S_OK || hr == S_FALSE ? std::wstring(n.name) : std::wstring(n.name) + L" (" + code + L")";

    std::wstring out = code;
    const std::wstring message = SystemMessageText(static_cast<DWORD>(hr));
    // A code without system text is given as the bare hex number.
    if (!message.empty()) out += L" (" + message + L")";
    return out;
}

}  // namespace zup::host
