#include "encoder/EncoderProcess.h"

#include "common/TextConversion.h"

#include <algorithm>
#include <string>
#include <vector>

bool IsNtPlatform() noexcept {
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the version query takes the 148-byte record");
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return ::GetVersionExA(&info) && (info.dwPlatformId & VER_PLATFORM_WIN32_NT) != 0;
}

namespace {

// The attribute-list calls, looked up at run time so that the module still loads where the system
// does not have them.
struct AttributeListApi {
    decltype(&::InitializeProcThreadAttributeList) initialize = nullptr;
    decltype(&::UpdateProcThreadAttribute) update = nullptr;
    decltype(&::DeleteProcThreadAttributeList) remove = nullptr;

    bool Available() const noexcept { return initialize && update && remove; }
};

template <class Fn>
Fn Lookup(HMODULE module, const char* name) noexcept {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const AttributeListApi& Api() noexcept {
    static const AttributeListApi api = [] {
        AttributeListApi a;
        if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
            a.initialize = Lookup<decltype(a.initialize)>(kernel, "InitializeProcThreadAttributeList");
            a.update = Lookup<decltype(a.update)>(kernel, "UpdateProcThreadAttribute");
            a.remove = Lookup<decltype(a.remove)>(kernel, "DeleteProcThreadAttributeList");
        }
        return a;
    }();
    return api;
}

bool IsInheritable(HANDLE h) noexcept {
    DWORD flags = 0;
    return h && h != INVALID_HANDLE_VALUE && ::GetHandleInformation(h, &flags) && (flags & HANDLE_FLAG_INHERIT);
}

// The handles a child may inherit, as a PROC_THREAD_ATTRIBUTE_HANDLE_LIST. Without it the child
// would also take every other inheritable handle of the host, among them another run's pipe end,
// which would keep that run's encoder from ever seeing the end of its input.
class InheritList {
public:
    explicit InheritList(const HANDLE (&candidates)[3]) noexcept {
        for (HANDLE h : candidates) {
            bool seen = false;
            for (int i = 0; i < count_; ++i) seen = seen || handles_[i] == h;
            if (!seen && IsInheritable(h)) handles_[count_++] = h;
        }
        const AttributeListApi& api = Api();
        if (count_ == 0 || !api.Available()) return;
        SIZE_T size = 0;
        api.initialize(nullptr, 1, 0, &size);
        if (size == 0 || size > sizeof storage_) return;
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_);
        if (!api.initialize(list, 1, 0, &size)) return;
        if (!api.update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, count_ * sizeof(HANDLE), nullptr,
                        nullptr)) {
            api.remove(list);
            return;
        }
        list_ = list;
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (list_) Api().remove(list_);
    }

    // The list to hand to CreateProcess, or null when inheritance cannot be restricted.
    LPPROC_THREAD_ATTRIBUTE_LIST Attributes() const noexcept { return list_; }
    // Whether the child has anything to inherit at all.
    bool Empty() const noexcept { return count_ == 0; }
    // Whether the restriction can be expressed here; when it cannot, the child inherits everything.
    static bool Supported() noexcept { return Api().Available(); }

private:
    HANDLE handles_[3] = {};
    int count_ = 0;
    alignas(8) unsigned char storage_[256] = {};  // an attribute list of one entry is far smaller
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct Wide {
    using Char = wchar_t;
    using StartupInfo = STARTUPINFOW;
    using StartupInfoEx = STARTUPINFOEXW;
    static BOOL Create(Char* line, BOOL inherit, DWORD flags, StartupInfo* startup, PROCESS_INFORMATION* info) {
        return ::CreateProcessW(nullptr, line, nullptr, nullptr, inherit, flags, nullptr, nullptr, startup, info);
    }
};

struct Narrow {
    using Char = char;
    using StartupInfo = STARTUPINFOA;
    using StartupInfoEx = STARTUPINFOEXA;
    static BOOL Create(Char* line, BOOL inherit, DWORD flags, StartupInfo* startup, PROCESS_INFORMATION* info) {
        return ::CreateProcessA(nullptr, line, nullptr, nullptr, inherit, flags, nullptr, nullptr, startup, info);
    }
};

template <class Api>
bool Launch(const std::basic_string<typename Api::Char>& commandLine, typename Api::StartupInfo startup,
            const InheritList& inherit, PROCESS_INFORMATION& info) {
    // CreateProcess may write into the line; it gets a copy with room for 260 more characters.
    std::vector<typename Api::Char> line(commandLine.size() + 1 + MAX_PATH, 0);
    const auto fill = [&] { std::copy(commandLine.begin(), commandLine.end(), line.begin()); };
    fill();
    if (inherit.Attributes()) {
        typename Api::StartupInfoEx extended{};
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = inherit.Attributes();
        if (Api::Create(line.data(), TRUE, EXTENDED_STARTUPINFO_PRESENT, &extended.StartupInfo, &info)) return true;
        // A system that refuses the list (an old console's pseudo handles, for one) gets the
        // unrestricted inheritance instead; any other failure is the program's.
        if (::GetLastError() != ERROR_INVALID_PARAMETER) return false;
        fill();
    }
    // With nothing inheritable to hand on, the child inherits nothing, as the list would have said.
    const BOOL inheritHandles = inherit.Empty() && InheritList::Supported() ? FALSE : TRUE;
    return Api::Create(line.data(), inheritHandles, 0, &startup, &info) != FALSE;
}

STARTUPINFOA NarrowStartup(const STARTUPINFOW& w) {
    STARTUPINFOA a{};
    a.cb = sizeof a;
    a.dwX = w.dwX;
    a.dwY = w.dwY;
    a.dwXSize = w.dwXSize;
    a.dwYSize = w.dwYSize;
    a.dwXCountChars = w.dwXCountChars;
    a.dwYCountChars = w.dwYCountChars;
    a.dwFillAttribute = w.dwFillAttribute;
    a.dwFlags = w.dwFlags;
    a.wShowWindow = w.wShowWindow;
    a.hStdInput = w.hStdInput;
    a.hStdOutput = w.hStdOutput;
    a.hStdError = w.hStdError;
    return a;
}

}  // namespace

bool StartProcess(const std::wstring& commandLine, const STARTUPINFOW& startup, bool wide,
                  PROCESS_INFORMATION& info) noexcept {
    info = PROCESS_INFORMATION{};
    try {
        // Without handles of its own in the startup record, a console child takes over the
        // process's standard handles; those stay inheritable, nothing else does.
        const bool own = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
        const HANDLE candidates[3] = {
            own ? startup.hStdInput : ::GetStdHandle(STD_INPUT_HANDLE),
            own ? startup.hStdOutput : ::GetStdHandle(STD_OUTPUT_HANDLE),
            own ? startup.hStdError : ::GetStdHandle(STD_ERROR_HANDLE),
        };
        const InheritList inherit(candidates);
        if (wide) return Launch<Wide>(commandLine, startup, inherit, info);
        return Launch<struct Narrow>(::Narrow(commandLine), NarrowStartup(startup), inherit, info);
    } catch (...) {
        info = PROCESS_INFORMATION{};
        return false;
    }
}
