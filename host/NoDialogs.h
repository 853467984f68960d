// zuphost --no-dialogs: a modal box shown on zuphost's thread (the add-in's error box for an
// encoder that cannot be started) is closed the moment it appears and its text goes to standard
// error, so that a script is never left waiting for a click it cannot give.
#pragma once

#include <windows.h>

namespace zup::host {

class ModalBoxCloser {
public:
    // Watches the calling thread's windows from now on.
    ModalBoxCloser() noexcept;
    ~ModalBoxCloser();
    ModalBoxCloser(const ModalBoxCloser&) = delete;
    ModalBoxCloser& operator=(const ModalBoxCloser&) = delete;

    bool Watching() const noexcept { return hook_ != nullptr; }
    // How many boxes were closed unanswered.
    int Closed() const noexcept { return closed_; }

private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) noexcept;

    HHOOK hook_ = nullptr;
    int closed_ = 0;
};

}  // namespace zup::host
