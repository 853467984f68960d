// Inside the tagging library stand-in.
#pragma once

#include "zupctrl.h"

namespace zup::zupctrl {

// A real file stream on `path` honouring the two modes of the contract, at position 0.
HRESULT OpenFileStream(LPCWSTR path, DWORD mode, IStream** stream);

// A content object that collects SetField pairs and writes them into the file behind `stream`, in
// the formats `tagType` names, when its last reference is released. E_INVALIDARG when `tagType`
// names no format of this library; HRESULT_FROM_WIN32(ERROR_HANDLE_EOF) for an empty file.
HRESULT CreateTagContent(IStream* stream, LONG tagType, ITagContent** content);

}  // namespace zup::zupctrl
