// SPDX-License-Identifier: MIT
// utf16-argv: run PROGRAM with one argument given as UTF-16 code units, for
// the names that no Unix command line carries to a Windows program under
// wine (which turns an ill-formed byte into U+FFFD): an unpaired surrogate.
//
// usage: utf16-argv PROGRAM ARG
//   ARG  the argument, in which \uXXXX stands for the code unit XXXX (hex)
// The exit status is PROGRAM's; its standard streams are this program's.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 3) {
        return 125;
    }
    static wchar_t line[32768];
    std::size_t n = 0;
    auto add = [&](wchar_t c) {
        if (n + 2 < sizeof line / sizeof line[0]) {
            line[n++] = c;
        }
    };
    add(L'"');
    for (const wchar_t *p = argv[1]; *p != L'\0'; p++) {
        add(*p);
    }
    add(L'"');
    add(L' ');
    add(L'"');
    for (const wchar_t *p = argv[2]; *p != L'\0'; p++) {
        if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
            wchar_t hex[5] = {p[2], p[3], p[4], p[5], L'\0'};
            add(static_cast<wchar_t>(std::wcstoul(hex, nullptr, 16)));
            p += 5;
        } else {
            add(*p);
        }
    }
    add(L'"');
    line[n] = L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    if (CreateProcessW(argv[1], line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child) == 0) {
        return 126;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}
