#include "audio/WaveStreamWriter.h"

StreamHolder::StreamHolder() : abortEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
void StreamHolder::Attach(IStream*) {}
long StreamHolder::Read(void*, ULONG) { return -1; }
LONGLONG StreamHolder::Position() { return -1; }
ULONGLONG StreamHolder::Size() { return 0; }

WaveStreamWriter::~WaveStreamWriter() { Close(); }
HRESULT WaveStreamWriter::Open(IStream*, const WAVEFORMATEX*) { return E_NOTIMPL; }
HRESULT WaveStreamWriter::WriteData(const void*, ULONG) { return E_NOTIMPL; }
void WaveStreamWriter::Close() {}
HRESULT WaveStreamWriter::WriteHeader() { return E_NOTIMPL; }
HRESULT WaveStreamWriter::ReadHeader() { return E_NOTIMPL; }
std::uint32_t WaveStreamWriter::FmtChunkSize() const noexcept { return 16; }
