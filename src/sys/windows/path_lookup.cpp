#include "sys/path_lookup.h"

#include <vector>

#include "sys/windows/win.h"

namespace kavri {
namespace {

bool is_regular_file(const std::wstring& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::wstring> split(std::wstring_view list) {
    std::vector<std::wstring> parts;
    while (true) {
        const auto end = list.find(L';');
        std::wstring part(list.substr(0, end));
        // Entries may be quoted, so that a ';' can stand inside one.
        if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') part = part.substr(1, part.size() - 2);
        parts.push_back(std::move(part));
        if (end == std::wstring_view::npos) return parts;
        list.remove_prefix(end + 1);
    }
}

bool equals_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                          static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// What can be started without a file association: programs, and batch
// files through cmd.exe. PATHEXT also lists scripts (.JS, .VBS, ...) that a
// shell hands to their hosts; a "node.js" earlier on PATH must not hide
// node.exe.
bool can_start(std::wstring_view extension) {
    for (const std::wstring_view startable : {L".com", L".exe", L".bat", L".cmd"})
        if (equals_ignoring_case(extension, startable)) return true;
    return false;
}

// The extensions a shell tries, in order; with PATHEXT unset, the ones
// cmd.exe tries by default.
std::vector<std::wstring> executable_extensions() {
    std::wstring list = win::environment_variable(L"PATHEXT").value_or(L"");
    if (list.empty()) list = L".COM;.EXE;.BAT;.CMD";
    std::vector<std::wstring> extensions;
    for (auto& extension : split(list))
        if (can_start(extension)) extensions.push_back(std::move(extension));
    return extensions;
}

// A name that already ends in one of them is taken as it is; any other
// name gets each of them in turn, as cmd.exe and PowerShell do it.
std::vector<std::wstring> candidates(const std::wstring& base, std::wstring_view program) {
    const auto extensions = executable_extensions();
    const auto dot = program.rfind(L'.');
    if (dot != std::wstring_view::npos)
        for (const auto& extension : extensions)
            if (equals_ignoring_case(program.substr(dot), extension)) return {base};
    std::vector<std::wstring> files;
    for (const auto& extension : extensions) files.push_back(base + extension);
    return files;
}

}  // namespace

std::optional<std::string> find_program(std::string_view program, std::string_view path) {
    if (program.empty()) return std::nullopt;
    const std::wstring name = win::widen(program);
    if (program.find_first_of("/\\") != std::string_view::npos || (program.size() >= 2 && program[1] == ':')) {
        for (const auto& file : candidates(name, name))
            if (is_regular_file(file)) return win::narrow(file);
        return std::string(program);
    }
    // The current directory is searched only where PATH names it: a tool in
    // the project's folder must not stand in for the installed one.
    for (const auto& entry : split(win::widen(path))) {
        std::wstring base = entry.empty() ? L".\\" : entry;
        if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
        base += name;
        for (const auto& file : candidates(base, name))
            if (is_regular_file(file)) return win::narrow(file);
    }
    return std::nullopt;
}

std::optional<std::string> find_program(std::string_view program) {
    const std::wstring path = win::environment_variable(L"PATH").value_or(L"");
    if (path.empty()) return std::nullopt;
    return find_program(program, win::narrow(path));
}

}  // namespace kavri
