// The workers on Windows: CreateProcessW with two anonymous pipes, only the child's ends (and
// standard error) handed down, PeekNamedPipe for the replies, the exit code for the end, and the
// worker's own descriptors moved aside.
#include "sweep/core/workers/process.h"

#include "sweep/core/measuring/results.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

namespace {

// How long a worker whose pipes are closed has to end before it is killed, and how long a killed
// one has to be gone.
const double endGraceSeconds = 5.0;
// Each pipe's buffer: an order is far smaller, so a write never waits on a worker that stopped
// reading.
const DWORD workerPipeBytes = 1 << 16;
// What one read of a worker's output asks for.
const DWORD workerChunk = 1 << 16;
// Looks at the pipe that only yield before the loop sleeps a tick (Sleep(1) waits for the
// system's timer, up to 16 ms): a quick reply is seen at once.
const int quickLooks = 200;

struct ExceptionName {
    DWORD code;
    const char* name;
};
// The NTSTATUS codes a crashed worker's exit code is, by name.
const ExceptionName exceptionNames[] = {
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},
    {0xC0000094, "integer divide by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC0000006, "in-page error"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008E, "floating-point divide by zero"},
    {0xC0000409, "stack buffer overrun"},
    {0xC0000374, "heap corruption"},
    {0x80000003, "breakpoint"},
    {0x40000015, "abort"},
};
// The exit status abort() gives, which a program may give too.
const DWORD abortStatus = 3;

// `what` and the system's text for the last error, on one line.
std::string windowsError(const std::string& what) {
    const DWORD code = GetLastError();
    char text[512] = "";
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
    std::string said(text, size);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) {
        said.pop_back();
    }
    return what + ": error " + std::to_string(code) + (said.empty() ? "" : " (" + said + ")");
}

void closeHandle(void*& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

bool wideText(const std::string& text, std::wstring& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    const int size = static_cast<int>(text.size());
    const int count =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    out.resize(static_cast<std::size_t>(count));
    return count > 0 && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size,
                                            &out[0], count) == count;
}

// An argument as the C runtime's parser of a command line gives it back: quoted when empty or
// holding a space, a tab or a quote; backslashes doubled where a quote follows them.
std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// A pipe whose child's end alone may be inherited; `childReads` for the child's standard input.
bool openPipe(void*& parentEnd, void*& childEnd, bool childReads) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (CreatePipe(&read, &write, nullptr, workerPipeBytes) == FALSE) {
        return false;
    }
    parentEnd = childReads ? write : read;
    childEnd = childReads ? read : write;
    if (SetHandleInformation(childEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) == FALSE) {
        closeHandle(parentEnd);
        closeHandle(childEnd);
        return false;
    }
    return true;
}

// Our standard error as an inheritable handle of its own, or null where there is none.
HANDLE inheritableErrors() {
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE copy = nullptr;
    if (errors == nullptr || errors == INVALID_HANDLE_VALUE ||
        DuplicateHandle(GetCurrentProcess(), errors, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS) == FALSE) {
        return nullptr;
    }
    return copy;
}

// CreateProcessW with the three standard handles and no other: the handle list keeps every other
// inheritable handle of ours (the C runtime's files are) out of the worker, where it would hold
// the sweep's files open. GetLastError says why it failed.
bool createWorker(const std::wstring& program, std::wstring& commandLine, HANDLE (&handles)[3],
                  PROCESS_INFORMATION& info) {
    const DWORD count = handles[2] != nullptr ? 3 : 2;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (InitializeProcThreadAttributeList(attributes, 1, 0, &size) == FALSE) {
        return false;
    }
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
    startup.lpAttributeList = attributes;
    const bool created =
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                  count * sizeof(HANDLE), nullptr, nullptr) != FALSE &&
        CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                       &info) != FALSE;
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(error);
    return created;
}

// How an exit code says the worker ended.
std::string endingOf(DWORD code) {
    if (code == 0) {
        return "";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    for (const ExceptionName& e : exceptionNames) {
        if (e.code == code) {
            return std::string("crashed: exception ") + hex + " (" + e.name + ")";
        }
    }
    if ((code & 0xC0000000) == 0xC0000000) {
        return std::string("crashed: exception ") + hex;
    }
    return "exited with status " + std::to_string(code) +
           (code == abortStatus ? " (abort's status)" : "");
}

DWORD milliseconds(double seconds) {
    return static_cast<DWORD>(seconds * 1000.0);
}

// Whatever the worker wrote, appended to its buffer; false, with `problem` set, when its output
// ended or broke. `waiting` is what PeekNamedPipe saw there.
bool readMore(WorkerProcess& worker, DWORD waiting) {
    char bytes[workerChunk];
    DWORD got = 0;
    if (ReadFile(worker.fromWorkerHandle, bytes, waiting < workerChunk ? waiting : workerChunk,
                 &got, nullptr) == FALSE ||
        got == 0) {
        worker.problem = GetLastError() == ERROR_BROKEN_PIPE
                             ? outputEnded(worker)
                             : windowsError("reading its output failed");
        return false;
    }
    worker.buffer.append(bytes, got);
    return true;
}

} // namespace

bool startWorker(const std::vector<std::string>& argv, WorkerProcess& worker, std::string& why) {
    worker = WorkerProcess();
    if (argv.empty()) {
        why = "no program to start";
        return false;
    }
    std::string line;
    for (const std::string& a : argv) {
        line += (line.empty() ? "" : " ") + quotedArgument(a);
    }
    std::wstring program;
    std::wstring commandLine;
    if (!wideText(argv[0], program) || !wideText(line, commandLine)) {
        why = "cannot run " + argv[0] + ": its command line is not UTF-8";
        return false;
    }
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    if (!openPipe(worker.toWorkerHandle, handles[0], true) ||
        !openPipe(worker.fromWorkerHandle, handles[1], false)) {
        why = windowsError("cannot make a pipe");
        closeHandle(worker.toWorkerHandle);
        closeHandle(handles[0]);
        return false;
    }
    handles[2] = inheritableErrors();
    PROCESS_INFORMATION info = {};
    const double started = machineSeconds();
    const bool created = createWorker(program, commandLine, handles, info);
    if (!created) {
        why = windowsError("cannot run " + argv[0]);
    }
    for (HANDLE& h : handles) {
        closeHandle(h);
    }
    if (!created) {
        closeHandle(worker.toWorkerHandle);
        closeHandle(worker.fromWorkerHandle);
        return false;
    }
    CloseHandle(info.hThread);
    worker.processHandle = info.hProcess;
    worker.id = static_cast<long long>(info.dwProcessId);
    worker.startedAt = started;
    return true;
}

WorkerRead readWorkerLine(WorkerProcess& worker, double seconds, std::string& line) {
    const double deadline = machineSeconds() + seconds;
    // Anonymous pipes have no overlapped reads: the pipe is looked at, then slept on a little.
    for (int looks = 0;; ++looks) {
        const WorkerRead already = lineReadAlready(worker, line);
        if (already != workerTimedOut) {
            return already;
        }
        if (worker.fromWorkerHandle == nullptr) {
            worker.problem = "it is not running";
            return workerGone;
        }
        DWORD waiting = 0;
        if (PeekNamedPipe(worker.fromWorkerHandle, nullptr, 0, nullptr, &waiting, nullptr) ==
            FALSE) {
            worker.problem = GetLastError() == ERROR_BROKEN_PIPE
                                 ? outputEnded(worker)
                                 : windowsError("waiting for its output failed");
            return workerGone;
        }
        if (waiting > 0) {
            if (!readMore(worker, waiting)) {
                return workerGone;
            }
            looks = 0;
            continue;
        }
        if (machineSeconds() >= deadline) {
            return workerTimedOut;
        }
        Sleep(looks < quickLooks ? 0 : 1);
    }
}

bool writeWorkerLine(WorkerProcess& worker, const std::string& line) {
    if (worker.toWorkerHandle == nullptr) {
        worker.problem = "it is not running";
        return false;
    }
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD put = 0;
        if (WriteFile(worker.toWorkerHandle, text.data() + done,
                      static_cast<DWORD>(text.size() - done), &put, nullptr) == FALSE) {
            const DWORD error = GetLastError();
            worker.problem = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA
                                 ? "it closed its input"
                                 : windowsError("writing to it failed");
            return false;
        }
        done += put;
    }
    return true;
}

std::string endWorker(WorkerProcess& worker, bool kill) {
    void* process = worker.processHandle;
    DWORD code = 0;
    // Killed before its pipes close: one that stopped answering must not see its input end and go
    // on to do more. One that had ended already says how.
    const bool killed = kill && process != nullptr && GetExitCodeProcess(process, &code) != FALSE &&
                        code == STILL_ACTIVE && TerminateProcess(process, 1) != FALSE;
    closeHandle(worker.toWorkerHandle);
    closeHandle(worker.fromWorkerHandle);
    worker.buffer.clear();
    worker.processHandle = nullptr;
    if (process == nullptr) {
        return "it was not running";
    }
    const std::string grace = std::to_string(static_cast<int>(endGraceSeconds)) + " s";
    std::string ending;
    if (WaitForSingleObject(process, milliseconds(endGraceSeconds)) == WAIT_OBJECT_0) {
        ending = killed ? "killed"
                 : GetExitCodeProcess(process, &code) != FALSE
                     ? endingOf(code)
                     : windowsError("its exit code is not known");
    } else if (kill) {
        ending = "killed, and still not gone " + grace + " later";
    } else {
        TerminateProcess(process, 1);
        ending = "killed: still running " + grace + " after its pipes closed";
        if (WaitForSingleObject(process, milliseconds(endGraceSeconds)) != WAIT_OBJECT_0) {
            ending += ", and not gone since";
        }
    }
    CloseHandle(process);
    return ending;
}

bool takeWorkerChannel(WorkerChannel& channel) {
    std::fflush(stdout);
    channel.requests = _dup(0);
    channel.replies = _dup(1);
    const int nothing = _open("NUL", _O_RDWR | _O_BINARY);
    // Standard output to nothing where there is no standard error to point it at.
    const bool pointed = channel.requests >= 0 && channel.replies >= 0 && nothing >= 0 &&
                         (_dup2(2, 1) == 0 || _dup2(nothing, 1) == 0) && _dup2(nothing, 0) == 0;
    if (nothing >= 0) {
        _close(nothing);
    }
    if (!pointed) {
        for (int* fd : {&channel.requests, &channel.replies}) {
            if (*fd >= 0) {
                _close(*fd);
                *fd = -1;
            }
        }
        return false;
    }
    _setmode(channel.requests, _O_BINARY);
    _setmode(channel.replies, _O_BINARY);
    // The standard handles too, for what writes to them without the C runtime (a driver's own
    // output).
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
    return true;
}

std::string thisProgram() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) {
        return "";
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), &text[0], bytes, nullptr,
                        nullptr);
    return text;
}
