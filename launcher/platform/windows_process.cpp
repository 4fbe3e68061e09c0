// The platform interface on Windows: the game's child process in a job of
// its own, its end, the shell that runs mod hooks, and detached programs.
#include "launcher/platform/platform.h"
#include "launcher/platform/wide_text.h"
#include "launcher/platform/windows_private.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <windows.h>
#include <tlhelp32.h>

namespace fs = std::filesystem;

namespace launcher {

using namespace win;

namespace win {

// The job is named after the lock file, so that a later launcher finds the
// processes that hold the game's lock: Windows cannot list a file's holders.
std::wstring gameJobName(HANDLE lock) {
    std::wstring path = pathOf(lock).wstring();
    if (path.empty()) return {};
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    wchar_t hex[17] = {};
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(std::hash<std::wstring>{}(path)));
    return L"Local\\VelmoraQuenthGame-" + std::wstring(hex);
}

std::vector<DWORD> processesIn(HANDLE job) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids{};
    ids.list.NumberOfAssignedProcesses = 256;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
    std::vector<DWORD> out;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 256; ++i)
        out.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
    return out;
}

bool gameStillRuns(HANDLE lock) {
    const std::wstring name = gameJobName(lock);
    HANDLE job = name.empty() ? nullptr : OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, name.c_str());
    if (job == nullptr) return true;  // no job to ask: the lock alone decides
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    const bool known =
        QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr);
    CloseHandle(job);
    return !known || accounting.ActiveProcesses > 0;
}

namespace {

BOOL CALLBACK closeWindowOf(HWND window, LPARAM processes) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const auto* ids = reinterpret_cast<const std::vector<DWORD>*>(processes);
    if (std::find(ids->begin(), ids->end(), owner) != ids->end() && IsWindowVisible(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

void askWindowsToClose(std::vector<DWORD> processes) {
    EnumWindows(closeWindowOf, reinterpret_cast<LPARAM>(&processes));
}

}  // namespace win

namespace {

// One argument as the C run-time of the child will split it again.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}

// The launcher's environment with the pairs set in order, replacing
// same-named entries (names are case-blind on Windows), as a block of
// NUL-ended "NAME=value" strings ended by one more NUL.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : pairs) {
        const std::wstring wide_name = widen(name);
        auto same = std::find_if(entries.begin(), entries.end(), [&](const std::wstring& entry) {
            // Entries such as "=C:=C:\\" name a drive's folder: their '=' comes first.
            const size_t equals = entry.find(L'=', 1);
            return equals != std::wstring::npos && sameName(std::wstring_view(entry).substr(0, equals), wide_name);
        });
        std::wstring entry = wide_name + L"=" + widen(value);
        if (same != entries.end())
            *same = std::move(entry);
        else
            entries.push_back(std::move(entry));
    }
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    block += L'\0';
    return block;
}

HANDLE inheritableLog(const std::string& log) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(fs::path(widen(log)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts a program with exactly these handles inherited, its standard output
// and error into std_out; suspended when asked, for the caller to resume.
bool createProcess(std::wstring command_line, const wchar_t* folder, const std::wstring* environment,
                   std::vector<HANDLE> inherited, HANDLE std_out, bool suspended, PROCESS_INFORMATION& process) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    const bool listed =
        inherited.empty() || UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                       inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                                       nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (std_out != nullptr) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nullptr;
        startup.StartupInfo.hStdOutput = std_out;
        startup.StartupInfo.hStdError = std_out;
    }
    if (!inherited.empty()) startup.lpAttributeList = attributes;
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                        CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0);
    const bool started =
        listed && CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, !inherited.empty(), flags,
                                 environment != nullptr ? const_cast<wchar_t*>(environment->data()) : nullptr, folder,
                                 &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    return started;
}

// The game's job: everything the game starts joins it, so ENCERRAR ends
// them all. The game inherits a handle to it, so the job lives as long as the
// game, whether or not this launcher stays open; once the game and the
// launcher have both let go of it, whatever still runs in it ends.
HANDLE gameJob(const std::wstring& name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE job = CreateJobObjectW(&inherit, name.empty() ? nullptr : name.c_str());
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

// This launcher's children, by pid: their handles, for the exit code and the end.
std::mutex children_mutex;
std::map<std::int64_t, Child> children;

}  // namespace

std::int64_t startChild(const ChildStart& start, StartFailure& failure) {
    failure = {};
    if (start.arguments.empty()) return 0;
    std::wstring command_line;
    for (const std::string& argument : start.arguments)
        command_line += (command_line.empty() ? L"" : L" ") + quoted(widen(argument));
    const std::wstring environment = environmentBlock(start.environment);
    const std::wstring folder = fs::path(widen(start.working_dir)).wstring();

    HANDLE log = inheritableLog(start.log);
    std::vector<HANDLE> inherited;
    if (log != INVALID_HANDLE_VALUE) inherited.push_back(log);
    // The game holds the lock for its whole life (see lockHolderFor).
    if (start.lock_file >= 0 && heldByAGame(handleOf(start.lock_file)) && gameStillRuns(handleOf(start.lock_file))) {
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        failure.step = StartStep::lock;  // another game holds it
        return 0;
    }
    HANDLE holder = start.lock_file >= 0 ? lockHolderFor(handleOf(start.lock_file)) : INVALID_HANDLE_VALUE;
    if (holder != INVALID_HANDLE_VALUE) inherited.push_back(holder);

    // Without its job ENCERRAR could not reach what the game starts: no game then.
    HANDLE job = gameJob(start.lock_file >= 0 ? gameJobName(handleOf(start.lock_file)) : std::wstring());
    if (job != nullptr) inherited.push_back(job);
    PROCESS_INFORMATION process{};
    const bool started = job != nullptr && createProcess(command_line, folder.c_str(), &environment, inherited,
                                                         log != INVALID_HANDLE_VALUE ? log : nullptr, true, process);
    if (!started) {
        keepError();
        failure.error = errno;
        // Windows says why CreateProcess failed, not at which step: the folder is looked at.
        std::error_code ec;
        if (job != nullptr) failure.step = fs::is_directory(fs::path(folder), ec) ? StartStep::program : StartStep::folder;
    }
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (started && !AssignProcessToJobObject(job, process.hProcess)) {
        keepError();
        failure.error = errno;
        TerminateProcess(process.hProcess, kEndedByLauncher);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        return 0;
    }
    if (!started) {
        if (job != nullptr) CloseHandle(job);
        return 0;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const std::int64_t pid = process.dwProcessId;
    std::lock_guard<std::mutex> guard(children_mutex);
    children[pid] = Child{process.hProcess, job};
    return pid;
}

ChildState pollChild(std::int64_t pid, ChildEnd* end) {
    std::lock_guard<std::mutex> guard(children_mutex);
    auto it = children.find(pid);
    if (it == children.end()) return ChildState::not_ours;
    if (WaitForSingleObject(it->second.process, 0) == WAIT_TIMEOUT) return ChildState::running;
    DWORD code = 0;
    const bool known = GetExitCodeProcess(it->second.process, &code);
    if (end != nullptr) {
        end->how = known ? describeEnding(static_cast<int>(code)) : "desconhecido";
        end->crash = known ? describeCrash(static_cast<int>(code)) : "";
    }
    CloseHandle(it->second.process);
    CloseHandle(it->second.job);
    children.erase(it);
    if (known && !describeCrash(static_cast<int>(code)).empty()) return ChildState::crashed;
    // Ended by the launcher, or a code that could not be read: a plain end.
    return known && code != 0 && code != kEndedByLauncher ? ChildState::failed : ChildState::ended;
}

namespace {

// The game's job when this launcher started it, else null.
HANDLE ownJob(std::int64_t pid) {
    std::lock_guard<std::mutex> guard(children_mutex);
    auto it = children.find(pid);
    return it != children.end() ? it->second.job : nullptr;
}

std::uint64_t startTime(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    return known ? (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime : 0;
}

bool processAlive(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

}  // namespace

void askToEnd(std::int64_t child) { askWindowsToClose({static_cast<DWORD>(child)}); }

void endGroup(std::int64_t group) {
    if (HANDLE job = ownJob(group)) TerminateJobObject(job, kEndedByLauncher);
}

namespace {

// The job of the game that holds this lock, with these rights; null when none.
HANDLE lockHoldersJob(const fs::path& path, DWORD access) {
    const FileDescriptor lock(openLockFile(path, false));
    if (!lock.valid() || !heldByAGame(handleOf(lock.get()))) return nullptr;
    const std::wstring name = gameJobName(handleOf(lock.get()));
    return name.empty() ? nullptr : OpenJobObjectW(access, FALSE, name.c_str());
}

bool inJob(const fs::path& path, std::int64_t pid) {
    HANDLE job = lockHoldersJob(path, JOB_OBJECT_QUERY);
    if (job == nullptr) return false;
    const std::vector<DWORD> members = processesIn(job);
    CloseHandle(job);
    return std::find(members.begin(), members.end(), static_cast<DWORD>(pid)) != members.end();
}

}  // namespace

std::vector<std::int64_t> lockHolders(const fs::path& path) {
    // What holds the game's lock on Windows: the game's job, the game and everything it started.
    std::vector<std::int64_t> holders;
    HANDLE job = lockHoldersJob(path, JOB_OBJECT_QUERY);
    if (job == nullptr) return holders;
    const DWORD self = GetCurrentProcessId();
    for (DWORD member : processesIn(job))
        if (member != self && processAlive(member)) holders.push_back(member);
    CloseHandle(job);
    std::sort(holders.begin(), holders.end());
    return holders;
}

// The runner started the job: it is the member that started first.
std::int64_t lockedRunner(const fs::path& path) {
    std::int64_t runner = 0;
    std::uint64_t earliest = UINT64_MAX;
    for (std::int64_t member : lockHolders(path)) {
        const std::uint64_t started = startTime(static_cast<DWORD>(member));
        if (started != 0 && started < earliest) {
            earliest = started;
            runner = member;
        }
    }
    return runner;
}

bool processHoldsLock(std::int64_t pid, const fs::path& path) {
    return pid > 0 && static_cast<DWORD>(pid) != GetCurrentProcessId() && inJob(path, pid) &&
           processAlive(static_cast<DWORD>(pid));
}

void endLockHolder(const fs::path& path, std::int64_t pid, Ending how) {
    HANDLE job = lockHoldersJob(path, JOB_OBJECT_QUERY | JOB_OBJECT_TERMINATE);
    if (job == nullptr) return;
    const std::vector<DWORD> members = processesIn(job);
    const auto member = static_cast<DWORD>(pid);
    if (std::find(members.begin(), members.end(), member) != members.end()) {
        if (how == Ending::ask) {
            askWindowsToClose({member});
        } else if (how == Ending::group) {
            TerminateJobObject(job, kEndedByLauncher);
        } else if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, member)) {
            TerminateProcess(process, kEndedByLauncher);
            CloseHandle(process);
        }
    }
    CloseHandle(job);
}

std::string processName(std::int64_t pid) {
    std::string name = "?";
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return name;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == static_cast<DWORD>(pid)) name = narrow(entry.szExeFile);
    CloseHandle(snapshot);
    return name;
}

CommandEnd runShellCommand(const std::string& command, const fs::path& folder) {
    // The system's shell, as a player types the command in a console: /s keeps
    // the line as it is between the outer quotes.
    wchar_t shell_path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ComSpec", shell_path, MAX_PATH);
    const std::wstring shell = length > 0 && length < MAX_PATH ? shell_path : L"cmd.exe";
    const std::wstring line = quoted(shell) + L" /d /s /c \"" + widen(command) + L"\"";
    CommandEnd end;
    PROCESS_INFORMATION process{};
    if (!createProcess(line, folder.c_str(), nullptr, {}, nullptr, false, process)) return end;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.ran = true;
    end.exit_code = static_cast<int>(code);  // Windows has no signals: every end is a code
    return end;
}

// An exit code is all Windows tells of an end (a crash is a code such as 0xC0000005).
std::string describeEnding(int wait_status) { return "c\u00f3digo " + std::to_string(static_cast<DWORD>(wait_status)); }

// Exit codes of the error severity (0xC0000000 and up) are the system's
// exceptions: an access violation, a stack overflow, an illegal instruction.
std::string describeCrash(int wait_status) {
    const auto code = static_cast<DWORD>(wait_status);
    if (code < 0xC0000000u) return {};
    char text[40];
    std::snprintf(text, sizeof text, "exce\u00e7\u00e3o 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

int runDetached(const std::string& path, const std::vector<std::string>& arguments, int wait_ms) {
    std::wstring command_line;
    for (const std::string& argument : arguments)
        command_line += (command_line.empty() ? L"" : L" ") + quoted(widen(argument));
    (void)path;  // the first argument names the program, as on POSIX
    PROCESS_INFORMATION process{};
    if (!createProcess(command_line, nullptr, nullptr, {}, nullptr, false, process)) return 127;
    CloseHandle(process.hThread);
    int result = -1;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait_ms)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    return result;
}

bool executableFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(widen(path)), ec);
}

bool programFile(const std::string& path) {
    HANDLE file = CreateFileW(fs::path(widen(path)).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char start[2] = {};
    DWORD read = 0;
    const bool ok = ReadFile(file, start, sizeof start, &read, nullptr) && read == 2;
    CloseHandle(file);
    return ok && start[0] == 'M' && start[1] == 'Z';
}

fs::path runtimeFolder() {
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (length == 0) return {};
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), length);
    if (written == 0 || written >= length) return {};
    value.resize(written);
    const fs::path folder = fs::path(value) / L"VelmoraQuenth";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

}  // namespace launcher
