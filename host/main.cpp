// zuphost: a command-line stand-in for the player. It loads zup_clienc.dll exactly as the player
// does and drives it through the add-in interfaces.
#include "AddInHost.h"
#include "Console.h"
#include "Encode.h"
#include "FileVersion.h"
#include "HResultText.h"
#include "NoDialogs.h"
#include "PresetList.h"
#include "common/ComPtr.h"
#include "common/DebugOutput.h"
#include "common/TextConversion.h"
#include "presets/PresetFile.h"

#include <commctrl.h>
#include <objbase.h>

#include <cwchar>

#include <optional>
#include <string>
#include <vector>

namespace zup::host {

namespace {

// Printed on standard output for help and on standard error after a bad option. The defaults and
// exit codes in it are plain text, so a change to them in the code has to be repeated here.
const wchar_t kUsage[] =
    L"usage: zuphost [--addin PATH] [--no-dialogs] COMMAND [ARGS]\n"
    L"\n"
    L"Commands:\n"
    L"  info                       show the add-in's version, its encoder class and what a new\n"
    L"                             instance would produce\n"
    L"  presets                    list the presets the add-in loads from the preset file beside it,\n"
    L"                             or say why it uses its built-in ones\n"
    L"  configure                  open the add-in's settings dialog; the edits are saved when\n"
    L"                             zuphost unloads the add-in\n"
    L"  encode INPUT.wav OUTPUT    encode a WAV file (8/16/24/32-bit PCM, 32/64-bit float) through the\n"
    L"                             add-in; OUTPUT without an extension gets the preset's extension\n"
    L"      --no-progress          no percentage on standard error for long inputs\n"
    L"      --block-frames N       hand the add-in blocks of N frames (default 4096)\n"
    L"      --tag NAME=VALUE       a tag of the track (repeatable); the input's LIST/INFO items\n"
    L"                             (title, artist, album, date, genre, comment, track) come first\n"
    L"  help                       show this text\n"
    L"\n"
    L"Options:\n"
    L"  --addin PATH   the add-in to load (default: zup_clienc.dll beside zuphost.exe)\n"
    L"  --no-dialogs   close a box the add-in shows (its error box for an encoder that cannot be\n"
    L"                 started) at once and print its text on standard error; for scripts\n"
    L"                 (configure, which is a dialog, refuses it)\n"
    L"\n"
    L"The add-in encodes with its current preset, as it does in the player: choose it in the add-in's\n"
    L"settings dialog (zuphost configure), or edit zup_clienc.xml beside the add-in (the `current`\n"
    L"attribute of the root element is the index of the preset to use).\n"
    L"\n"
    L"When a track is not encoded, the add-in's report of why (the command line, the encoder's exit\n"
    L"code and its last lines) follows on standard error.\n"
    L"\n"
    L"Exit codes: 0 success, 1 the add-in or the encoder failed (for encode: the track was not\n"
    L"encoded, and the destination is as it was), 2 bad usage or input, 3 encoded, but the tags\n"
    L"could not be written.\n";

// The command line split in two: what applies to the whole program, and the words after the
// command, which are kept unparsed for that command to interpret.
struct Options {
    std::wstring addIn;
    bool noDialogs = false;
    std::wstring command;
    std::vector<std::wstring> args;
};

std::wstring DefaultAddInPath() { return ProgramFolder() + L"\\zup_clienc.dll"; }

// An empty o.command means that program options are still being read; once it is set, every later
// word goes to o.args untouched. So `--no-dialogs encode a.wav b.mp3 --no-progress` sets noDialogs
// and leaves three arguments to encode, while an --addin placed after the command is not seen as a
// program option.
bool ParseOptions(int argc, wchar_t** argv, Options& o, std::wstring& error) {
    o.addIn = DefaultAddInPath();
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (o.command.empty() && a == L"--addin") {
            if (++i == argc) {
                error = L"--addin needs a path";
                return false;
            }
            o.addIn = argv[i];
        } else if (o.command.empty() && a == L"--no-dialogs") {
            o.noDialogs = true;
        } else if (o.command.empty() && (a == L"--help" || a == L"-h")) {
            // Treated as a command, so the words after it are collected as arguments and Main
            // ignores them.
            o.command = L"help";
        } else if (o.command.empty()) {
            // An empty argument passes this test and leaves o.command empty, so parsing goes on as
            // if it were not there.
            if (!a.empty() && a[0] == L'-') {
                error = L"unknown option " + a;
                return false;
            }
            o.command = a;
        } else {
            o.args.push_back(a);
        }
    }
    if (o.command.empty()) o.command = L"info";
    return true;
}

// The version resource of the add-in file, read before it is loaded: it says which release is
// installed even when the add-in fails to load.
void PrintVersion(const std::wstring& addInPath) {
    FileVersion version;
    std::wstring error;
    // A failure is only printed: Main still tries to load the add-in, and the exit code does not
    // depend on the version.
    if (!ReadFileVersion(addInPath, version, error)) {
        PrintError(error);
        return;
    }
    Print(L"add-in: " + version.productName + L" " + version.productVersion + L" (file version " +
          version.fileVersion + L"), " + version.description + L"\n");
}

int Info(IEncoderClass& cls, const std::vector<std::wstring>&) {
    LPWSTR name = nullptr;
    HRESULT hr = cls.GetName(&name);
    if (FAILED(hr)) {
        PrintError(L"GetName: " + HResultText(hr));
        return kAddInFailed;
    }
    Print(L"encoder class: " + TakeString(name) + L"\n");

    std::wstring extension, error;
    // By the add-in contract a new instance copies the current preset as it is created, so its
    // extension shows what an encode would produce now.
    if (!CreateEncoder(cls, extension, error)) {
        PrintError(error);
        return kAddInFailed;
    }
    Print(L"current preset's extension: " + extension + L"\n");
    return kOk;
}

// As the player's menu does: the settings dialog through the encoder class, modal on this thread.
// What it changed is saved when the add-in is unloaded.
int Configure(IEncoderClass& cls, const std::vector<std::wstring>&) {
    // The player registers the common controls (the dialog's link takes a tooltip of theirs) long
    // before it opens an add-in's dialog.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    // There is no owner window, and the call returns only when the dialog has closed. By the
    // contract a result of 1 also covers a dialog that could not be created, so the second message
    // does not prove that the user cancelled. The exit code is the same either way.
    const LONG result = cls.Configure(nullptr);
    Print(result == 0 ? L"settings dialog closed with OK\n" : L"settings dialog closed without OK\n");
    return kOk;
}

// Runs twice for one encode: in CheckEncode before the add-in is loaded, and again in Encode. It
// must therefore depend on nothing but `args` and have no effect outside `o` and `error`. Options
// and file names may come in any order.
bool ParseEncode(const std::vector<std::wstring>& args, EncodeOptions& o, std::wstring& error) {
    std::vector<std::wstring> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& a = args[i];
        if (a == L"--no-progress") {
            o.progress = false;
        } else if (a == L"--block-frames") {
            // A missing value becomes an empty string, which the digit test below refuses along
            // with malformed ones.
            const wchar_t* text = i + 1 < args.size() ? args[++i].c_str() : L"";
            wchar_t* end = nullptr;
            const unsigned long frames = std::wcstoul(text, &end, 10);
            // wcstoul accepts leading blanks and a sign, and turns "-1" into a huge number, so the
            // first character must be a digit. The test of *end refuses trailing text such as
            // "12x".
            if (*text < L'0' || *text > L'9' || *end || frames == 0 || frames > kMaxBlockFrames) {
                error = L"encode: --block-frames needs a number of frames from 1 to " + std::to_wstring(kMaxBlockFrames);
                return false;
            }
            o.blockFrames = frames;
        } else if (a == L"--tag") {
            // npos stands both for a missing argument and for one without '=', so one test reports
            // both.
            const std::size_t eq = i + 1 < args.size() ? args[i + 1].find(L'=') : std::wstring::npos;
            if (eq == std::wstring::npos || eq == 0) {
                error = L"encode: --tag needs NAME=VALUE";
                return false;
            }
            // The index moves only now that the argument is known to exist. The first '=' splits
            // it: "title=a=b" gives the name "title" and the value "a=b". An empty value is
            // accepted here, an empty name is not.
            const std::wstring& tag = args[++i];
            o.tags.emplace_back(Narrow(tag.substr(0, eq), CP_ACP), tag.substr(eq + 1));  // names go in ANSI
        } else if (!a.empty() && a[0] == L'-' && a != L"-") {
            error = L"encode: unknown option " + a;
            return false;
        } else {
            // A lone "-" also counts as a file name. A file whose name begins with a dash has to
            // be given with a path, such as .\-a.wav.
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) {
        error = L"encode needs INPUT.wav and OUTPUT";
        return false;
    }
    o.input = positional[0];
    o.output = positional[1];
    return true;
}

// Parses again because a command receives only its raw arguments; the options that CheckEncode
// built are gone by now.
int Encode(IEncoderClass& cls, const std::vector<std::wstring>& args) {
    EncodeOptions options;
    std::wstring error;
    if (!ParseEncode(args, options, error)) {
        PrintError(error);
        return kUsageError;
    }
    return EncodeFile(cls, options);
}

// Commands that talk to a loaded add-in. Each checks its own arguments; a usage error found before
// the add-in is loaded is reported by `check`.
struct Command {
    const wchar_t* name;
    // Called only after the add-in has loaded; what it returns becomes the exit code, unless the
    // add-in's own report turns a success into a failure.
    int (*run)(IEncoderClass& cls, const std::vector<std::wstring>& args);
    // Called before the add-in is loaded; false ends the program with a usage error and the text
    // in `error`.
    bool (*check)(const std::vector<std::wstring>& args, std::wstring& error);
};

// For commands that ignore their arguments, so extra words after them are accepted.
bool NoCheck(const std::vector<std::wstring>&, std::wstring&) { return true; }

// When a file was last written, to tell whether the add-in saved its presets.
struct FileStamp {
    bool exists = false;
    FILETIME written{};
    // Two missing files are equal whatever their times hold. A file that is missing before and
    // present after differs, so a first save is noticed too.
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && (!exists || ::CompareFileTime(&written, &o.written) == 0);
    }
};

// Any failure to read the attributes counts as a missing file.
FileStamp StampOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
    return {true, data.ftLastWriteTime};
}

// The input is examined only when the arguments parse, because options.input is not filled in
// before that.
bool CheckEncode(const std::vector<std::wstring>& args, std::wstring& error) {
    EncodeOptions options;
    // A bad input file is the user's, not the add-in's: say so before loading anything.
    return ParseEncode(args, options, error) && CheckInput(options.input, error);
}

// Main searches this table by exact name. help and presets are handled before the search, since
// they need no loaded add-in.
const Command kCommands[] = {
    {L"info", Info, NoCheck},
    {L"configure", Configure, NoCheck},
    {L"encode", Encode, CheckEncode},
};

}  // namespace

// Everything that can be refused is refused before the add-in is loaded: bad options, an unknown
// command, bad arguments, then configure with --no-dialogs. After that the order matters: stamp
// the preset file, load, run, unload, collect the add-in's report, and only then settle the exit
// code.
int Main(int argc, wchar_t** argv) {
    Options options;
    std::wstring error;
    if (!ParseOptions(argc, argv, options, error)) {
        PrintError(error);
        Write(StdStream::Error, kUsage);
        return kUsageError;
    }
    if (options.command == L"help") {
        Print(kUsage);
        return kOk;
    }
    if (options.command == L"presets") return ListPresets(options.addIn);  // reads a file, loads nothing
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (options.command == c.name) command = &c;
    if (!command) {
        PrintError(L"unknown command " + options.command + L" (try --help)");
        return kUsageError;
    }
    if (!command->check(options.args, error)) {
        PrintError(error);
        return kUsageError;
    }
    if (options.noDialogs && options.command == L"configure") {
        PrintError(L"configure opens the settings dialog, which --no-dialogs would close");
        return kUsageError;
    }

    if (options.command == L"info") PrintVersion(options.addIn);
    const std::wstring presetFile = PresetFilePathFor(options.addIn);
    // Has to be taken before the load, since it is compared with the file's state after the
    // unload, when the add-in saves its edits.
    const FileStamp before = StampOf(presetFile);
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Starts as a failure, so a load that fails needs no code of its own.
    int exitCode = kAddInFailed;
    // Lives outside the block because it is used after the capture has ended. The end of the block
    // destroys the host, then the box closer, then the capture, all before COM is closed.
    std::wstring addInReport;
    {
        // The add-in writes debug output only to report what it cannot return to a host: a track
        // that was not encoded, and a save of its presets at unload that failed.
        const DebugOutputCapture debugOutput(kAddInReportPrefix);
        // Holds a closer only with --no-dialogs. It is declared before the host so that it covers
        // loading, the command and unloading.
        std::optional<ModalBoxCloser> boxes;
        if (options.noDialogs) boxes.emplace();
        AddInHost host;
        // host.Class() is used only after a successful load.
        if (!host.Load(options.addIn, error)) PrintError(error);
        else exitCode = command->run(*host.Class(), options.args);
        // Unloading explicitly, before the text is fetched, is what gets a failed save at unload
        // into the report; left to the host's destructor it would come too late.
        host.Unload();
        addInReport = debugOutput.Text();
    }
    ::CoUninitialize();
    if (!addInReport.empty()) {
        Write(StdStream::Error, addInReport);
        // Only a success is changed: a settings dialog that ended well but whose save failed at
        // unload exits with a failure, while a more specific code from the command is kept.
        if (exitCode == kOk) exitCode = kAddInFailed;
    } else if (!(StampOf(presetFile) == before)) {
        // Reached only without a report, and only when the preset file appeared, vanished or got a
        // new write time.
        Print(L"the add-in saved its presets to " + presetFile + L"\n");
    }
    return exitCode;
}

}  // namespace zup::host

// The wide entry point receives UTF-16 arguments, so paths and tag values outside the ANSI code
// page arrive intact.
int wmain(int argc, wchar_t** argv) { return zup::host::Main(argc, argv); }
