// The watch of a running encoder: its error output is read whatever its amount and kept in part,
// what it left of its input is counted when it ends, and neither a program it left running nor a
// write blocked on its input can hold the run, whether the encoder has ended or stopped reading.
#include "RunTestSupport.h"
#include "TestPaths.h"
#include "encoder/EncoderProcess.h"
#include "encoder/EncoderWatch.h"

#include <gtest/gtest.h>

using namespace zup;
using namespace zup::test;

namespace {

constexpr DWORD kPatienceMs = 30000;  // guards against hangs; no step comes near it

// The test encoder with `args`, its standard input the read end of a pipe (when `piped`; else the
// test's own) and its standard error the watch's pipe; the watch started on it, with `stallMs` as
// its bound for a write that waits on an encoder that takes none of its input.
class WatchedEncoder {
public:
    WatchedEncoder(EncoderWatch& watch, const std::wstring& args, bool piped, DWORD stallMs = INFINITE)
        : watch_(watch) {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        if (piped && !::CreatePipe(read_.Receive(), write_.Receive(), &inheritable, 0)) return;
        if (piped) ::SetHandleInformation(write_.Get(), HANDLE_FLAG_INHERIT, 0);
        FileHandle reader;
        if (piped) {
            ::DuplicateHandle(::GetCurrentProcess(), read_.Get(), ::GetCurrentProcess(), reader.Receive(), 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
        }
        if (watch.Prepare() != ERROR_SUCCESS) return;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = piped ? read_.Get() : ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = watch.ErrorEnd();
        PROCESS_INFORMATION info{};
        const DWORD started = StartProcess(Quoted(BuiltFile(L"zup_test_encoder.exe")) + L" " + args, startup, info);
        watch.CloseErrorEnd();
        read_.Close();
        if (started != ERROR_SUCCESS) return;
        process_.Attach(info.hProcess);
        ::CloseHandle(info.hThread);
        if (watch.Start(process_.Get(), std::move(reader), stallMs) != ERROR_SUCCESS) process_.Close();
    }
    ~WatchedEncoder() {
        if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.Get(), 1);
    }

    bool Started() const { return static_cast<bool>(process_); }
    bool Ended() const { return ::WaitForSingleObject(process_.Get(), kPatienceMs) == WAIT_OBJECT_0; }
    bool Running() const { return ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }
    // A write the watch knows of, as the run makes them.
    bool Write(const std::string& bytes) {
        const EncoderWatch::InputWrite watched(watch_);
        DWORD put = 0;
        return ::WriteFile(write_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
               put == bytes.size();
    }
    void EndInput() { write_.Close(); }

private:
    EncoderWatch& watch_;
    FileHandle read_, write_;
    Handle process_;
};

TEST(EncoderWatch, CountsTheInputTheEncoderLeftUnreadWhenItEnded) {
    struct Case {
        const char* what;
        const wchar_t* args;
        std::uint64_t unread;
    };
    TempDir dir(L"watch");
    const std::wstring got = L" " + Quoted(dir / L"got.bin");
    const Case cases[] = {
        {"read to the end", L"--read-stdin", 0},
        {"read 10 bytes and ended", L"--read-stdin-bytes 10", 90},
        {"read nothing", L"--ignore", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderWatch watch;
        WatchedEncoder encoder(watch, c.args + got, true);
        ASSERT_TRUE(encoder.Started());
        ASSERT_TRUE(encoder.Write(std::string(100, 'x')));  // well within what a pipe holds
        encoder.EndInput();
        ASSERT_TRUE(encoder.Ended());
        watch.Stop();
        EXPECT_EQ(watch.UnreadInput(), c.unread);
        EXPECT_EQ(watch.InputLeftUnread(), c.unread != 0);
    }
}

TEST(EncoderWatch, FreesAWriteBlockedOnTheInputOfAnEncoderThatEnded) {
    const EncoderGate gate;
    TempDir dir(L"blocked");
    EncoderWatch watch;
    WatchedEncoder encoder(watch, L"--read-stdin-bytes 10 " + Quoted(dir / L"got.bin") + L" " + gate.Argument(), true);
    ASSERT_TRUE(encoder.Started());
    bool written = true;
    // Far more than the pipe holds: the write waits for a reader, until the encoder is gone.
    ASSERT_TRUE(EndsWithin(kPatienceMs, [&] {
        std::thread opener([&] {
            ::Sleep(200);  // not a timing: whenever it comes, the write ends once the encoder has
            gate.Open();
        });
        written = encoder.Write(std::string(4 << 20, 'x'));
        opener.join();
    })) << "the write still waits for an encoder that has ended";
    EXPECT_FALSE(written);
    ASSERT_TRUE(encoder.Ended());
    watch.Stop();
    EXPECT_TRUE(watch.InputLeftUnread());
}

// A write that waits on an encoder that takes none of its input is freed once the bound has run
// out, and the encoder is left to the run; one that reads, however slowly, is waited for to the
// end, also past the bound. (The bound is far above the slow reader's pause.)
TEST(EncoderWatch, FreesAWriteOnlyWhenTheEncoderStoppedReading) {
    struct Case {
        const char* what;
        std::wstring args;  // then the gate; $gate: its name
        bool freed;
    };
    constexpr DWORD kStallMs = 1000;
    constexpr std::size_t kBytes = 1 << 20;  // far more than a pipe holds
    TempDir dir(L"stalled");
    StandardErrorToFile talk(dir / L"stderr.txt");
    const std::wstring got = Quoted(dir / L"got.bin");
    const Case cases[] = {
        {"takes none of its input", L"--ignore " + got, true},
        {"takes some of it, then none", L"--read-stdin-bytes 100000 " + got, true},
        // Wakes the watch every 10 ms: the input is looked at all the same.
        {"takes none of its input and talks on its standard error", L"--talk-until \"$gate\"", true},
        // 4 KiB every 10 ms: about three times the bound to read it all.
        {"reads slowly", L"--read-stdin-slowly 4096 10 " + got, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EncoderGate gate;
        std::wstring args = c.args;
        if (const std::size_t at = args.find(L"$gate"); at != std::wstring::npos) args.replace(at, 5, gate.Name());
        EncoderWatch watch;
        WatchedEncoder encoder(watch, args + L" " + gate.Argument(), true, kStallMs);
        ASSERT_TRUE(encoder.Started());
        bool written = false;
        ASSERT_TRUE(EndsWithin(kPatienceMs, [&] { written = encoder.Write(std::string(kBytes, 'x')); }))
            << "the write still waits";
        EXPECT_EQ(written, !c.freed);
        EXPECT_EQ(watch.StoppedReading(), c.freed);
        if (c.freed) {
            EXPECT_TRUE(encoder.Running()) << "ending the encoder is the run's";
        } else {
            encoder.EndInput();
            gate.Open();
            ASSERT_TRUE(encoder.Ended());
            EXPECT_EQ(ReadFileBytes(dir / L"got.bin").size(), kBytes) << "what the slow reader took";
        }
        gate.Open();
        ASSERT_TRUE(encoder.Ended());
        watch.Stop();
    }
}

// Passed on whole to the process's own standard error, here a file.
TEST(EncoderWatch, ReadsAllTheErrorOutputPassesItOnAndKeepsItsLastLines) {
    TempDir dir(L"stderr");
    const std::wstring passedOn = dir / L"stderr.txt";
    StandardErrorToFile errors(passedOn);
    ASSERT_TRUE(errors.Ready());
    EncoderWatch watch;
    // Sixteen times what the pipe holds: unread, the encoder would stop at the first full pipe.
    WatchedEncoder encoder(watch, L"--stderr-bytes 1048576 --stderr \"last words\"", false);
    ASSERT_TRUE(encoder.Started());
    ASSERT_TRUE(encoder.Ended()) << "the encoder was left to wait on its error output";
    watch.Stop();
    errors.End();
    const std::string all = ReadFileBytes(passedOn);
    EXPECT_EQ(all.size(), 1048576u + 11) << "what reached the process's standard error";
    EXPECT_EQ(all.substr(0, 27), "stderr line 1 of a talkativ");
    const std::string tail = watch.ErrorTail();
    EXPECT_LE(tail.size(), EncoderWatch::kTailBytes);
    EXPECT_GT(tail.size(), EncoderWatch::kTailBytes - 100);
    EXPECT_EQ(tail.substr(tail.size() - 11), "last words\n");
    EXPECT_EQ(tail.substr(0, 12), "stderr line ") << "the tail begins with a whole line";
    EXPECT_FALSE(watch.InputLeftUnread()) << "no input was watched";
}

TEST(EncoderWatch, DoesNotWaitForAProgramTheEncoderLeftRunning) {
    const EncoderGate gate;
    TempDir dir(L"holder");
    StandardErrorToFile errors(dir / L"stderr.txt");
    EncoderWatch watch;
    // The copy it starts holds the error pipe open until the gate opens.
    WatchedEncoder encoder(watch, L"--stderr \"before\" --spawn-holder \"" + gate.Name() + L"\" --stderr \"after\"",
                           false);
    ASSERT_TRUE(encoder.Started());
    ASSERT_TRUE(encoder.Ended());
    EXPECT_TRUE(EndsWithin(kPatienceMs, [&] { watch.Stop(100); })) << "the watch waited for the held pipe";
    gate.Open();
    EXPECT_EQ(watch.ErrorTail(), "before\nafter\n");
}

}  // namespace
