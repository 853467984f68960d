#include "encoder/EncoderInstance.h"

// Starting the encoder, feeding it and ending the run. Not implemented yet: these report
// E_NOTIMPL rather than pretend to encode.

HRESULT STDMETHODCALLTYPE EncoderInstance::Start() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::Write(IAudioBlock*, ULONG) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE EncoderInstance::Finish() { return E_NOTIMPL; }

void EncoderInstance::Cleanup() noexcept {
    pipeWrite_.Close();
    if (thread_) {
        ::WaitForSingleObject(thread_.Get(), 1000);
        thread_.Close();
    }
    process_.Close();
    pipeRead_.Close();
}
