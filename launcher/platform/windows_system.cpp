// The platform interface on Windows: the user, the host and the system, for
// the diagnostics report.
#include "launcher/platform/platform.h"
#include "launcher/platform/wide_text.h"

#include <algorithm>
#include <string>
#include <vector>
#include <windows.h>

namespace launcher {

std::vector<std::string> userNames() {
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    wchar_t value[256] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", value, 256);
    if (length > 0 && length < 256) add(narrow(value));
    DWORD size = 256;
    if (GetUserNameW(value, &size)) add(narrow(value));
    return names;
}

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? narrow(name) : std::string();
}

// A Windows player's folder (C:\Users\João) is USERPROFILE; HOME is what
// Unix tools brought along, if anything.
std::string homeFolder() {
    const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (length == 0) return {};
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"USERPROFILE", value.data(), length);
    if (written == 0 || written >= length) return {};
    value.resize(written);
    return narrow(value);
}

namespace {

// GetVersionEx answers with the version the program's manifest names; ntdll tells the truth.
std::string windowsVersion() {
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    auto get_version =
        reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get_version == nullptr || get_version(&info) != 0) return {};
    return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
           " (build " + std::to_string(info.dwBuildNumber) + ")";
}

// Wine answers support questions differently from Windows: the report says so.
std::string wineVersion() {
    using WineGetVersion = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    auto get_version =
        reinterpret_cast<WineGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return get_version != nullptr ? std::string("Wine ") + get_version() : std::string();
}

std::string architecture() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "arm64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "";
    }
}

}  // namespace

std::string kernelDescription() {
    std::string text = windowsVersion();
    const std::string wine = wineVersion();
    if (!wine.empty()) text = text.empty() ? wine : text + " \u00b7 " + wine;
    const std::string machine = architecture();
    return text.empty() || machine.empty() ? text : text + " " + machine;
}

// Windows keeps the processor's name in the registry, where Linux has /proc/cpuinfo.
std::string machineName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return architecture();
    std::string text = narrow(name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? architecture() : text;
}

}  // namespace launcher
