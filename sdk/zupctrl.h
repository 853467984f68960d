// The host's tagging library, zupctrl.dll: file streams and tag writing.
//
// Add-ins do not load or pin this module; they look the two functions up by name in the module that
// the host has already loaded, or in the host's executable, and refuse the work that needs them when
// neither exports them.
#pragma once

#include "zup_tagtype.h"

#include <windows.h>
#include <objidl.h>

// {83E2BBBF-4FEC-4E00-A62C-6261FE2BA2D4}
inline constexpr IID IID_ITimedReadStream = {
    0x83E2BBBF, 0x4FEC, 0x4E00, {0xA6, 0x2C, 0x62, 0x61, 0xFE, 0x2B, 0xA2, 0xD4}};
// {2F0C8A61-94D3-4B7E-8C15-3E6A9B0D4F27}
inline constexpr IID IID_ITagContent = {
    0x2F0C8A61, 0x94D3, 0x4B7E, {0x8C, 0x15, 0x3E, 0x6A, 0x9B, 0x0D, 0x4F, 0x27}};

// A host stream with one extra read that gives up when `abortEvent` is signalled or after
// `timeoutMs`. Callers that do not get it from QueryInterface read through IStream::Read.
struct ITimedReadStream : IStream {
    virtual HRESULT STDMETHODCALLTYPE TimedRead(void* buffer, ULONG bytes, ULONG* read,
                                                HANDLE abortEvent, DWORD timeoutMs) = 0;
};

// Tags of one file. SetField stores one name/value pair; E_NOTIMPL and E_FAIL tell the caller to
// stop handing over pairs, any other failure concerns that pair alone. There is no commit: the tags
// are in the file once the last reference to the content object, and then the stream, are released.
struct ITagContent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) = 0;                        // unused
    virtual HRESULT STDMETHODCALLTYPE GetField(LPCSTR name, LPWSTR* value) = 0;          // unused
    virtual HRESULT STDMETHODCALLTYPE RemoveField(LPCSTR name) = 0;                      // unused
    virtual HRESULT STDMETHODCALLTYPE SetField(LPCSTR name, LPCWSTR value) = 0;
};

// Stream modes (STGM flags) that the add-in uses.
inline constexpr DWORD kStreamCreateReadWrite = 0x1022;  // STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_READWRITE
inline constexpr DWORD kStreamOpenReadWrite = 0x22;      // STGM_SHARE_DENY_WRITE | STGM_READWRITE

// Opens `path` as a seekable IStream at position 0. 0x1022 creates or replaces the file; 0x22 opens
// an existing one. On failure the caller still releases a stream if one was stored.
using CreateStreamOnFileFn = HRESULT(STDAPICALLTYPE*)(LPCWSTR path, DWORD mode, IStream** stream);

// The tag content object of the file behind `stream`, for the tag kinds in `tagType` (the bits of
// tag_type::HostKinds; the add-in never passes tag_type::Native). `reserved` points at 8 zero bytes
// and is not read back.
using CreateStdContentFn = HRESULT(STDAPICALLTYPE*)(IStream* stream, LONG tagType,
                                                    ITagContent** content, void* reserved);

inline constexpr char kZupCtrlModuleName[] = "zupctrl.dll";
inline constexpr char kCreateStreamOnFileName[] = "CreateStreamOnFile";
inline constexpr char kCreateStdContentName[] = "CreateStdContent";
