#include "sys/windows/command_line.h"

#include <cwctype>

namespace kavri::win {
namespace {

bool ends_with_ignoring_case(const std::wstring& text, std::wstring_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::towlower(text[text.size() - suffix.size() + i]) != std::towlower(suffix[i])) return false;
    return true;
}

// A word for cmd.exe: always in quotes, so that & | < > ( ) ^ are plain
// text; a quote inside is doubled, which keeps the quoting state, and a '%'
// becomes "%%cd:~,%", a variable substring that expands to nothing but
// itself stays a '%' for cmd.exe's single expansion pass.
std::wstring batch_word(const std::wstring& word) {
    std::wstring quoted = L"\"";
    for (const wchar_t c : word) {
        if (c == L'"')
            quoted += L"\"\"";
        else if (c == L'%')
            quoted += L"%%cd:~,%";
        else
            quoted += c;
    }
    quoted += L'"';
    return quoted;
}

}  // namespace

std::wstring quote_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, plus one
        // more to escape the quote itself.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows: the backslashes before it are doubled.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring program_command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = quote_argument(program);
    for (const auto& arg : args) line.append(L" ").append(quote_argument(arg));
    return line;
}

std::optional<std::wstring> batch_command_line(const std::wstring& cmd_exe, const std::wstring& batch_file,
                                               const std::vector<std::wstring>& args) {
    // With /s, cmd.exe drops the outermost quotes of what follows /c and runs
    // the rest as written; /d leaves out the AutoRun commands of the registry.
    std::wstring inner = batch_word(batch_file);
    for (const auto& arg : args) {
        if (arg.find_first_of(L"\r\n") != std::wstring::npos) return std::nullopt;
        inner.append(L" ").append(batch_word(arg));
    }
    return quote_argument(cmd_exe) + L" /d /s /c \"" + inner + L"\"";
}

bool is_batch_file(const std::wstring& file) {
    return ends_with_ignoring_case(file, L".cmd") || ends_with_ignoring_case(file, L".bat");
}

}  // namespace kavri::win
