// The contract between the player (host) and a sound add-in.
//
// Every interface is a table of __stdcall operations in the slot order given here. Objects start
// with a reference count of 1; a creating operation queries the new object for the interface it
// hands out and drops its own reference, so the caller owns exactly one. Strings handed to the host
// are zero-terminated UTF-16 buffers from CoTaskMemAlloc, which the host frees with CoTaskMemFree.
// Failures are HRESULTs; nothing is thrown across these tables.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <mmreg.h>

// {EEC6C534-FEBA-421E-AA5D-10AC66F98784}
inline constexpr IID IID_ISoundAddIn = {
    0xEEC6C534, 0xFEBA, 0x421E, {0xAA, 0x5D, 0x10, 0xAC, 0x66, 0xF9, 0x87, 0x84}};
// {5954A909-9E02-4650-995E-F7535EE2BD8B}
inline constexpr IID IID_IEncoderClass = {
    0x5954A909, 0x9E02, 0x4650, {0x99, 0x5E, 0xF7, 0x53, 0x5E, 0xE2, 0xBD, 0x8B}};
// {04B9A359-7FF7-4EE9-9CFB-AEBB3A331DC7}
inline constexpr IID IID_IEncoder = {
    0x04B9A359, 0x7FF7, 0x4EE9, {0x9C, 0xFB, 0xAE, 0xBB, 0x3A, 0x33, 0x1D, 0xC7}};
// {7AD84E00-5FEF-4481-B532-FBBD677E67C2}
inline constexpr IID IID_ITagProperties = {
    0x7AD84E00, 0x5FEF, 0x4481, {0xB5, 0x32, 0xFB, 0xBD, 0x67, 0x7E, 0x67, 0xC2}};
// The host's sample block. The add-in never asks for it by IID; the value lets stand-ins answer
// QueryInterface consistently.
// {6C1D7F0E-3B2A-4C59-9E41-52A7D0C3B8E1}
inline constexpr IID IID_IAudioBlock = {
    0x6C1D7F0E, 0x3B2A, 0x4C59, {0x9E, 0x41, 0x52, 0xA7, 0xD0, 0xC3, 0xB8, 0xE1}};

struct IEncoder;
struct IAudioBlock;

// Slot 3 of ISoundAddIn. Index 0 is the only class. Both out pointers are checked (E_POINTER)
// before the index (E_INVALIDARG); on success *iid names the interface to ask *object for.
struct ISoundAddIn : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClass(ULONG index, IID* iid, IUnknown** object) = 0;
};

struct IEncoderClass : IUnknown {
    // A new encoder instance that copies the current preset at this moment.
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IEncoder** encoder) = 0;
    // The class's display name (string 32000 of the add-in), empty when the resource is missing.
    virtual HRESULT STDMETHODCALLTYPE GetName(LPWSTR* name) = 0;
    // Always an empty string.
    virtual HRESULT STDMETHODCALLTYPE GetSecondText(LPWSTR* text) = 0;
    // Always 0.
    virtual LONG STDMETHODCALLTYPE GetFlags() = 0;
    // Runs the settings dialog modally: 0 when it was closed with OK, 1 otherwise (also when the
    // dialog could not be created). Blocks the calling thread until the dialog closes.
    virtual LONG STDMETHODCALLTYPE Configure(HWND owner) = 0;
};

// One encoding run. Expected order: Open, Start, Write per block, Finish, final Release. SetTag
// (ITagProperties, same object) may come at any time before Finish.
struct IEncoder : IUnknown {
    // Negotiates the output format from the host's 64-bit float format: E_POINTER for a null
    // argument, E_NOTIMPL for what cannot be encoded.
    virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR destination, const WAVEFORMATEX* format) = 0;
    // Starts the run: a file already at the destination is kept aside (renamed beside it) until
    // Finish says how the run ended. E_FAIL when nothing could be started; the old file is then back.
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    // Ends the encoder's input and waits for the encoder to end: two minutes after its input ended
    // in pipe mode, two minutes plus twice the track's playing time in file mode; an encoder still
    // running then is ended. S_OK: every byte of the track reached the encoder, it exited with 0,
    // the destination that its command line names is there and not empty, the length its headers
    // state (where the add-in reads that container) is the track's within the format's delay and
    // padding, a FLAC file's MD5 is that of the samples sent, and the tags wanted are in it;
    // S_FALSE: the same, but the tags could not be written. E_FAIL, with no tags written and the
    // old destination back as it was: no encoder ran (none could be started, Start failed, or in
    // file mode a Write failed), a Write failed or the encoder did not take the whole track, it
    // exited with another code, it left the destination missing or empty, its headers state
    // another length or its samples differ, or it was still running when the wait ran out. A
    // failed run says why in one report through OutputDebugString. An instance released without
    // Finish ends its encoder and puts the old destination back.
    virtual HRESULT STDMETHODCALLTYPE Finish() = 0;
    // The block's buffer is converted in place, so it must be writable for the duration of the
    // call. `reserved` is ignored. The add-in neither adds nor releases references on the block.
    // The samples reach the encoder in large writes, whatever the size of the blocks (the last in
    // Finish): a Write that only gathers them returns at once, and an encoder that has ended fails
    // the Write whose samples make the next write. In pipe mode a write blocks while the encoder's
    // input is full; an encoder that takes none of it for two minutes is ended, and the Write (or
    // Finish) fails.
    virtual HRESULT STDMETHODCALLTYPE Write(IAudioBlock* block, ULONG reserved) = 0;
    // The output extension without the dot, for example "mp3".
    virtual HRESULT STDMETHODCALLTYPE GetExtension(LPWSTR* extension) = 0;
};

// The track's tags, on the same object as IEncoder (one reference count).
struct ITagProperties : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTagAt(ULONG index, ULONG name, ULONG value) = 0;  // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE GetTag(ULONG name, ULONG value) = 0;                 // E_NOTIMPL
    // Sets, replaces (names compare case-insensitively) or, with a null or empty value, removes.
    virtual HRESULT STDMETHODCALLTYPE SetTag(LPCSTR name, LPCWSTR value) = 0;
};

// One block of decoded audio: interleaved little-endian 64-bit IEEE float samples.
struct IAudioBlock : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX** format) = 0;  // not used by add-ins
    virtual HRESULT STDMETHODCALLTYPE GetPosition(ULONGLONG* sample) = 0;    // not used by add-ins
    // The writable data and its size in bytes; both stay valid until the block is released.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(void** data, ULONG* bytes) = 0;
};

// The one export, by name at ordinal 1. `addIn` must be a valid pointer.
using ZupGetSoundAddInFn = HRESULT(STDAPICALLTYPE*)(ISoundAddIn** addIn);
inline constexpr char kZupGetSoundAddInName[] = "zupGetSoundAddIn";
