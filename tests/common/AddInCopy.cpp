/*
 * Builds a private copy of the encoder add-in for a test and drives it through COM interfaces. The
 * constructor writes the preset file, copies and loads the DLL, and keeps class 0; any failed step
 * returns early and leaves cls_ empty, which Loaded() reports. CurrentExtension and Open each
 * create a fresh encoder from that class, and WriteAll feeds such an encoder block by block.
 * RunProgram stands apart and starts a separate process.
 */
#include "AddInCopy.h"

#include "RunTestSupport.h"

#include <vector>

namespace zup_test {

// Works byte by byte, which suits UTF-8 because bytes of multi-byte characters never equal these
// ASCII ones. For example, a"b&c becomes a&quot;b&amp;c.
std::string XmlAttribute(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

AddInCopy::AddInCopy(const std::vector<PresetLine>& presets) : dir_(L"addin") {
    if (!presets.empty()) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                          "<zup_cmdline_encoder version=\"1\" current=\"0\">\r\n";
        for (const PresetLine& p : presets) {
            xml += "\t<preset name=\"" + XmlAttribute(p.name) + "\" encoder=\"" + XmlAttribute(Utf8(p.encoder)) +
                   "\" ext=\"" + XmlAttribute(p.ext) + "\" param=\"" + XmlAttribute(Utf8(p.param)) + "\" bps=\"" +
                   std::to_string(p.bps) + "\" tagtype=\"" + std::to_string(p.tagtype) + "\" />\r\n";
        }
        xml += "</zup_cmdline_encoder>\r\n";
        // Written before the add-in is loaded, so the presets are in place whenever it looks for
        // them.
        WriteFileBytes(dir_ / L"zup_clienc.xml", xml);
    }
    const std::wstring copy = dir_ / L"zup_clienc.dll";
    if (!CopyFileTo(BuiltFile(L"zup_clienc.dll"), copy)) return;
    tagLibrary_ = ::LoadLibraryW(BuiltFile(L"zupctrl.dll").c_str());
    module_ = ::LoadLibraryW(copy.c_str());
    if (!module_) return;
    auto get = reinterpret_cast<ZupGetSoundAddInFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_, kZupGetSoundAddInName)));
    // These two references are local and released on return; only cls_ outlives the constructor.
    ComPtr<ISoundAddIn> addIn;
    if (!get || FAILED(get(addIn.Receive())) || !addIn) return;
    IID iid{};
    ComPtr<IUnknown> object;
    if (FAILED(addIn->GetClass(0, &iid, object.Receive())) || !object) return;
    cls_ = object.As<IEncoderClass>(IID_IEncoderClass);
}

AddInCopy::~AddInCopy() {
    // Releasing the class runs code inside the add-in, so it must come before FreeLibrary.
    // Encoders obtained from Open have the same need: release them before this object is
    // destroyed.
    cls_.Reset();
    if (module_) ::FreeLibrary(module_);
    if (tagLibrary_) ::FreeLibrary(tagLibrary_);
}

std::wstring AddInCopy::CurrentExtension() const {
    ComPtr<IEncoder> e;
    LPWSTR ext = nullptr;
    if (!cls_ || FAILED(cls_->CreateInstance(e.Receive())) || !e || FAILED(e->GetExtension(&ext))) return {};
    // The text is copied before its buffer is freed, and null becomes an empty string because
    // std::wstring cannot be built from a null pointer.
    std::wstring out = ext ? ext : L"";
    ::CoTaskMemFree(ext);
    return out;
}

ComPtr<IEncoder> AddInCopy::Open(const std::wstring& destination, WORD channels, DWORD rate) const {
    ComPtr<IEncoder> e;
    if (!cls_ || FAILED(cls_->CreateInstance(e.Receive())) || !e) return {};
    const WAVEFORMATEX f = HostFormat(channels, rate);
    if (FAILED(e->Open(destination.c_str(), &f))) return {};
    return e;
}

HRESULT WriteAll(IEncoder& encoder, const std::vector<double>& samples, WORD channels, std::size_t blockFrames) {
    // Samples are interleaved, so a step is frames times channels. With 10000 samples, 2 channels
    // and 4096 frames, the blocks hold 8192 and then 1808 samples.
    for (std::size_t at = 0; at < samples.size(); at += blockFrames * channels) {
        const std::size_t end = std::min(samples.size(), at + blockFrames * channels);
        TestBlock block(std::vector<double>(samples.begin() + at, samples.begin() + end));
        const HRESULT hr = encoder.Write(&block, 0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

int RunProgram(const std::wstring& commandLine, const std::wstring& errorFile) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE error = INVALID_HANDLE_VALUE;
    if (!errorFile.empty()) {
        error = ::CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The standard handles count only with STARTF_USESTDHANDLES, so without an error file the
    // invalid handle values below are ignored. With one, standard output goes to that file too.
    startup.dwFlags = STARTF_USESHOWWINDOW | (error != INVALID_HANDLE_VALUE ? STARTF_USESTDHANDLES : 0);
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = error;
    startup.hStdError = error;
    // CreateProcessW may modify the command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &info);
    // The child holds its own inherited handle, so closing this one does not cut off its output.
    if (error != INVALID_HANDLE_VALUE) ::CloseHandle(error);
    if (!started) return -1;
    ::WaitForSingleObject(info.hProcess, 120000);
    DWORD code = static_cast<DWORD>(-1);
    ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

}  // namespace zup_test
