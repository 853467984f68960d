#pragma once

#include <windows.h>

#include <string>

namespace zup::host {

// "S_OK", "E_FAIL (0x80004005)" and the like; system text for codes without a name here.
std::wstring HResultText(HRESULT hr);

}  // namespace zup::host
