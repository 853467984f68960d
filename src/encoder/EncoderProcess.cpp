#include "encoder/EncoderProcess.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zup {

namespace {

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
        if (count_ == 0) return;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0 || size > sizeof storage_) return;
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_);
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, count_ * sizeof(HANDLE),
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list);
            return;
        }
        list_ = list;
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }

    // The list to hand to CreateProcess, or null when it could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST Attributes() const noexcept { return list_; }
    // Whether the child has anything to inherit at all.
    bool Empty() const noexcept { return count_ == 0; }

private:
    HANDLE handles_[3] = {};
    int count_ = 0;
    alignas(8) unsigned char storage_[256] = {};  // an attribute list of one entry is far smaller
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

DWORD Create(wchar_t* line, BOOL inherit, DWORD flags, STARTUPINFOW* startup, PROCESS_INFORMATION& info) noexcept {
    if (::CreateProcessW(nullptr, line, nullptr, nullptr, inherit, flags, nullptr, nullptr, startup, &info)) {
        return ERROR_SUCCESS;
    }
    const DWORD error = ::GetLastError();
    info = PROCESS_INFORMATION{};
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

}  // namespace

DWORD StartProcess(const std::wstring& commandLine, const STARTUPINFOW& startup, PROCESS_INFORMATION& info) noexcept {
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
        // CreateProcess may write into the line; it gets a copy with room for 260 more characters.
        std::vector<wchar_t> line(commandLine.size() + 1 + MAX_PATH, 0);
        const auto fill = [&] { std::copy(commandLine.begin(), commandLine.end(), line.begin()); };
        fill();
        if (inherit.Attributes()) {
            STARTUPINFOEXW extended{};
            extended.StartupInfo = startup;
            extended.StartupInfo.cb = sizeof extended;
            extended.lpAttributeList = inherit.Attributes();
            const DWORD error = Create(line.data(), TRUE, EXTENDED_STARTUPINFO_PRESENT, &extended.StartupInfo, info);
            // Windows 7 refuses the list when it names a console's pseudo handles; that case gets
            // the unrestricted inheritance instead. Any other failure is the program's.
            if (error != ERROR_INVALID_PARAMETER) return error;
            fill();
        }
        // With nothing inheritable to hand on, the child inherits nothing, as the list would have said.
        STARTUPINFOW plain = startup;
        return Create(line.data(), inherit.Empty() ? FALSE : TRUE, 0, &plain, info);
    } catch (...) {
        info = PROCESS_INFORMATION{};
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace zup
