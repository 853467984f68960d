#include "ZupCtrl.h"

HRESULT OpenFileStream(LPCWSTR, DWORD, IStream**) { return E_NOTIMPL; }
