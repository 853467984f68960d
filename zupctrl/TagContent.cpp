#include "ZupCtrl.h"

HRESULT CreateTagContent(IStream*, LONG, ITagContent**) { return E_NOTIMPL; }
