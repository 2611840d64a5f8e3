// SPDX-License-Identifier: MIT
// platform-windows.cpp: platform.h on Windows (MinGW-w64, Visual C++).
//
// The C runtime's descriptors for the files read, as on POSIX, so that a
// header is read the same way; Win32 and ntdll for the rest. The buffers
// here are static: MinGW's g++ 12 fails on a frame this large with
// stack-clash probes (an internal error in its SEH unwind data).
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // std::min, not the min() macro of windows.h
#endif
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winternl.h>

namespace platform {

namespace {

constexpr std::size_t most_path = 32768; // the longest path Win32 takes

HANDLE handle_of(place folder) { return reinterpret_cast<HANDLE>(folder); }
place as_place(HANDLE handle) { return reinterpret_cast<place>(handle); }

// Win32 takes a last component that is a DOS device name for the device,
// in any folder, in any case and with any extension on Windows 10 and
// older: 'aux.wav' would open AUX, not the file. Windows 11 reads such a
// name with an extension as a file. The names are those of Microsoft's
// "Naming Files, Paths, and Namespaces" (CON, PRN, AUX, NUL, COM and LPT
// with the digits 0-9 and the superscripts 1, 2 and 3) and the console's
// own two of CreateFileW's (CONIN$, CONOUT$). The name before the first dot
// or colon is compared, without its trailing spaces.
bool is_device_name(const wchar_t *component)
{
    std::size_t len = 0;
    while (component[len] != L'\0' && component[len] != L'.' && component[len] != L':') {
        len++;
    }
    while (len > 0 && component[len - 1] == L' ') {
        len--;
    }
    if (len < 3 || len > 7) {
        return false;
    }
    wchar_t upper[8] = {};
    for (std::size_t i = 0; i < len; i++) {
        const wchar_t c = component[i];
        upper[i] = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
    for (const wchar_t *device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (std::wcscmp(upper, device) == 0) {
            return true;
        }
    }
    const wchar_t digit = upper[3];
    return len == 4 && (std::wcsncmp(upper, L"COM", 3) == 0 || std::wcsncmp(upper, L"LPT", 3) == 0) &&
           ((digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
            digit == L'\u00b3');
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A device or verbatim path, which Win32 takes as given: two separators,
// either slash in any mix, then . or ?, then a separator (\\.\NUL, //?/C:,
// \\./nul); or the NT form \??\.
bool is_device_path(const wchar_t *name)
{
    return (is_separator(name[0]) && is_separator(name[1]) && (name[2] == L'.' || name[2] == L'?') &&
            is_separator(name[3])) ||
           std::wcsncmp(name, L"\\??\\", 4) == 0;
}

// A device name opens as the file of that name in its folder, through the
// verbatim form of its full path (\\?\C:\folder\aux.wav), which Win32 does
// not reinterpret: the folder resolved as Windows resolves any name, the
// last component as typed but for its trailing dots and spaces, which
// Windows drops from every name. Every other name, and one that is already
// a device or verbatim path, is opened as given.

// The standard handles, not the C runtime's descriptors 1 and 2: the
// Universal CRT ends the process when _write is given a closed descriptor,
// where a failed write must be status 1.
HANDLE handle(int fd) { return GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool write_bytes(HANDLE out, const char *buf, std::size_t len)
{
    while (len > 0) {
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(len, 1U << 30));
        if (WriteFile(out, buf, chunk, &n, nullptr) == 0 || n == 0) {
            return false;
        }
        buf += n;
        len -= n;
    }
    return true;
}

// A console is written in UTF-16, so that a name reads as it was typed
// whatever the console's code page (which is left as it is); bytes written
// to it would be read in that code page.
bool write_console(HANDLE out, const char *buf, std::size_t len)
{
    static wchar_t wide[2 * most_written];
    const int count = MultiByteToWideChar(CP_UTF8, 0, buf, static_cast<int>(len), wide, 2 * most_written);
    if (count <= 0) {
        return len == 0;
    }
    for (DWORD done = 0; done < static_cast<DWORD>(count);) {
        DWORD n = 0;
        if (WriteConsoleW(out, wide + done, static_cast<DWORD>(count) - done, &n, nullptr) == 0 || n == 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// A descriptor of the C runtime for a handle, which then owns it.
int descriptor(HANDLE file)
{
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
    }
    return fd;
}

// ---- Entries opened relative to their folder's handle, as openat does:
// no path is looked up again, whatever its length (Win32's limit of 32,767
// units is that of a path), and a DOS device name is no device there.
// FILE_OPEN_REPARSE_POINT opens a link or a junction itself, never what it
// points to; the handle then shows the reparse point, and is not used.
//
// Wine follows a Unix symbolic link whatever the flags, and shows a link to
// a file as that file; what it does tell is the name of what it opened, the
// link's target. So an entry opened is also checked to be named as its
// folder and the entry say (on Windows it always is), and a folder's own
// name is asked once, for all its entries.

// The last open's status, as Win32's error.
bool failed(NTSTATUS status)
{
    if (status >= 0) {
        return false;
    }
    SetLastError(RtlNtStatusToDosError(status));
    return true;
}

HANDLE open_relative(place at, const wchar_t *entry, ACCESS_MASK access, ULONG options)
{
    const std::size_t len = std::wcslen(entry);
    if (len * sizeof(wchar_t) > 0xFFFE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING name{};
    name.Buffer = const_cast<wchar_t *>(entry);
    name.Length = static_cast<USHORT>(len * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, handle_of(at), nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        NtCreateFile(&file, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr, 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                     options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                     nullptr, 0);
    return failed(status) ? INVALID_HANDLE_VALUE : file;
}

// A handle's name on its volume (\folder\entry), in a block of its own
// that grows: the name of a deep folder is longer than any path.
struct NAME {
    wchar_t *text = nullptr;
    std::size_t len = 0;
    std::size_t room = 0; // bytes
};

constexpr auto buffer_overflow = static_cast<NTSTATUS>(0x80000005UL);  // the name cut short
constexpr auto buffer_too_small = static_cast<NTSTATUS>(0xC0000023UL); // not even its length

bool name_of(HANDLE file, NAME &name)
{
    for (;;) {
        IO_STATUS_BLOCK io{};
        auto *info = static_cast<FILE_NAME_INFORMATION *>(static_cast<void *>(name.text));
        const NTSTATUS status = name.room < sizeof(FILE_NAME_INFORMATION)
                                    ? buffer_too_small
                                    : NtQueryInformationFile(file, &io, info, static_cast<ULONG>(name.room),
                                                             static_cast<FILE_INFORMATION_CLASS>(9)); // FileNameInformation
        if (status >= 0) {
            name.len = info->FileNameLength / sizeof(wchar_t);
            return true;
        }
        if (status != buffer_overflow && status != buffer_too_small) {
            return false;
        }
        const std::size_t need = name.room < sizeof(FILE_NAME_INFORMATION)
                                     ? 4096
                                     : sizeof(FILE_NAME_INFORMATION) + info->FileNameLength;
        const std::size_t more = std::max(need, 2 * name.room);
        if (more > 0x7FFFFFFF) {
            return false;
        }
        void *bigger = grow(name.text, name.room, 0, more);
        if (bigger == nullptr) {
            return false;
        }
        name.text = static_cast<wchar_t *>(bigger);
        name.room = more;
    }
}

const wchar_t *name_text(const NAME &name)
{
    return static_cast<FILE_NAME_INFORMATION *>(static_cast<void *>(name.text))->FileName;
}

// The folder whose name is held, and its name.
HANDLE named_folder = INVALID_HANDLE_VALUE;
NAME folder_name;
NAME entry_name;

bool same_units(const wchar_t *a, const wchar_t *b, std::size_t len)
{
    return len == 0 || CompareStringOrdinal(a, static_cast<int>(len), b, static_cast<int>(len), TRUE) == CSTR_EQUAL;
}

// Whether the handle opened as entry in folder is a reparse point, or (by
// name) was reached through one: then it is closed. A folder needs no
// name: wine lists a link to a folder as a reparse point, and one swapped
// in since opens as another index than the one listed (node_of). Names
// cost wine a lookup of the whole path, and a folder's own is asked only
// once a file in it is opened.
bool through_a_link(place folder, const wchar_t *entry, HANDLE file, bool by_name)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) == 0 ||
                (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    by_name = by_name && !link;
    if (by_name && handle_of(folder) != named_folder) {
        named_folder = name_of(handle_of(folder), folder_name) ? handle_of(folder) : INVALID_HANDLE_VALUE;
    }
    if (by_name && named_folder != INVALID_HANDLE_VALUE && name_of(file, entry_name)) {
        const std::size_t entry_len = std::wcslen(entry);
        std::size_t folder_len = folder_name.len;
        const wchar_t *folder_text = name_text(folder_name);
        if (folder_len > 0 && folder_text[folder_len - 1] == L'\\') {
            folder_len--; // a drive's root: \ alone
        }
        const wchar_t *text = name_text(entry_name);
        link = entry_name.len != folder_len + 1 + entry_len || !same_units(text, folder_text, folder_len) ||
               text[folder_len] != L'\\' || !same_units(text + folder_len + 1, entry, entry_len);
    }
    if (link) {
        CloseHandle(file);
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    }
    return link;
}

} // namespace

const wchar_t *file_name(const wchar_t *name)
{
    const std::size_t len = std::wcslen(name);
    if (is_device_path(name)) {
        return name;
    }
    std::size_t cut = len;
    while (cut > 0 && !is_separator(name[cut - 1])) {
        cut--;
    }
    if (cut == 0 && len >= 2 && name[1] == L':') {
        cut = 2; // C:aux.wav, in the current folder of drive C
    }
    if (!is_device_name(name + cut)) {
        return name;
    }
    std::size_t end = len;
    while (end > cut && (name[end - 1] == L'.' || name[end - 1] == L' ')) {
        end--;
    }
    static wchar_t folder[most_path];
    static wchar_t full[most_path];
    static wchar_t verbatim[most_path];
    std::wmemcpy(folder, name, cut);
    folder[cut] = L'\0';
    const DWORD n = GetFullPathNameW(cut > 0 ? folder : L".", most_path, full, nullptr);
    const bool unc = n >= 2 && full[0] == L'\\' && full[1] == L'\\';
    // \\?\ or \\?\UNC, the full folder, a backslash, the name, a NUL
    if (n == 0 || 8 + n + 1 + (end - cut) + 1 > most_path) {
        return name;
    }
    wchar_t *at = verbatim;
    at = std::wcscpy(at, unc ? L"\\\\?\\UNC" : L"\\\\?\\") + (unc ? 7 : 4);
    std::wmemcpy(at, unc ? full + 1 : full, unc ? n - 1 : n);
    at += unc ? n - 1 : n;
    if (at[-1] != L'\\') {
        *at++ = L'\\';
    }
    std::wmemcpy(at, name + cut, end - cut);
    at[end - cut] = L'\0';
    return verbatim;
}

// Without _O_BINARY the C runtime turns CR LF into LF and stops at a
// 0x1A byte, and the fields would shift.
int open_input(const wchar_t *name) { return _wopen(file_name(name), _O_RDONLY | _O_BINARY); }
long read_input(int fd, char *buf, unsigned count) { return _read(fd, buf, count); }

long long read_at(int fd, std::uint64_t offset, char *buf, std::size_t count)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
    if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buf, chunk, &n, &at) == 0) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return n;
}

bool write_at(int fd, std::uint64_t offset, const char *buf, std::size_t count)
{
    while (count > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
        DWORD n = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30U));
        if (WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buf, chunk, &n, &at) == 0 || n == 0) {
            return false;
        }
        buf += n;
        count -= n;
        offset += n;
    }
    return true;
}

// Windows has no SIGPIPE or SIGXFSZ: such a write simply fails.
void ignore_write_signals() {}
// The loader protects what it has relocated.
void protect_relocations() {}

// In a block that grows: a path found in a walk may be longer than the
// 32,767 units of a command line, 3 bytes each at most in UTF-8.
const char *name_for_messages(const wchar_t *name)
{
    static char *text = nullptr;
    static std::size_t room = 0;
    static char nothing[1] = {};
    const std::size_t units = std::wcslen(name);
    const std::size_t need = 3 * units + 1;
    if (need > 0x7FFFFFFF) {
        return nothing;
    }
    if (need > room) {
        const std::size_t more = std::max<std::size_t>(need, 65536);
        void *bigger = grow(text, room, 0, more);
        if (bigger == nullptr) {
            return nothing;
        }
        text = static_cast<char *>(bigger);
        room = more;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(units + 1), text, static_cast<int>(room), nullptr,
                            nullptr) == 0) {
        text[0] = '\0';
    }
    return text;
}

bool is_terminal(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(handle(fd), &mode) != 0;
}

bool write_text(int fd, const char *text, std::size_t len)
{
    HANDLE out = handle(fd);
    const bool console = is_terminal(fd);
    static char crlf[2 * most_written];
    if (len > most_written) {
        return false;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < len; i++) {
        if (text[i] == '\n') {
            crlf[n++] = '\r';
        }
        crlf[n++] = text[i];
    }
    return console ? write_console(out, crlf, n) : write_bytes(out, crlf, n);
}

int last_error() { return static_cast<int>(GetLastError()); }

const char *error_text(int error)
{
    static wchar_t wide[512];
    static char text[3 * 512];
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(error), 0, wide, 512, nullptr);
    if (n == 0 || WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(n), text, sizeof text - 1, nullptr,
                                      nullptr) == 0) {
        std::snprintf(text, sizeof text, "error %d", error);
        return text;
    }
    std::size_t len = std::strlen(text);
    while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n' || text[len - 1] == ' ' ||
                       text[len - 1] == '.')) {
        len--;
    }
    text[len] = '\0';
    return text;
}

void *grow(void *block, std::size_t, std::size_t kept, std::size_t bytes)
{
    void *bigger = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (bigger != nullptr && block != nullptr) {
        std::memcpy(bigger, block, kept);
        VirtualFree(block, 0, MEM_RELEASE);
    }
    return bigger;
}

// ---- Names judged, folders listed.
//
// A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), so that one open tells
// which it is. A device name given opens the file of that name, as in
// wavpeek (file_name).
int open_to_check(place at, const wchar_t *path, const wchar_t *entry, bool listed)
{
    if (!listed || at == here) {
        HANDLE file = CreateFileW(file_name(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return file == INVALID_HANDLE_VALUE ? -1 : descriptor(file);
    }
    HANDLE file = open_relative(at, entry, GENERIC_READ, 0);
    if (file == INVALID_HANDLE_VALUE || through_a_link(at, entry, file, true)) {
        return -1;
    }
    return descriptor(file);
}

void close_file(int fd) { _close(fd); }

// The standard information, not GetFileInformationByHandle's: that asks
// for the name too, which wine cannot give for a file whose path is longer
// than the host's PATH_MAX, or one renamed since it was opened.
kind describe(int fd, std::uint64_t &size)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    FILE_STANDARD_INFO info{};
    if (GetFileType(file) != FILE_TYPE_DISK ||
        GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) == 0) {
        return kind::other;
    }
    if (info.Directory != 0) {
        return kind::folder;
    }
    size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    return kind::regular;
}

// A name given: a pipe, the console and a device all open, so a failed
// open is the name's own failure. An entry: a link where the open found
// one.
kind kind_of(place at, const wchar_t *, const wchar_t *entry, bool listed)
{
    if (!listed || at == here) {
        return kind::unknown;
    }
    HANDLE file = open_relative(at, entry, 0, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return kind::unknown;
    }
    if (through_a_link(at, entry, file, true)) {
        return kind::link;
    }
    FILE_STANDARD_INFO info{};
    const bool known = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) != 0;
    CloseHandle(file);
    return !known ? kind::unknown : info.Directory != 0 ? kind::folder : kind::regular;
}

// A handle that showed a reparse point (through_a_link).
bool is_link_error(int error) { return error == ERROR_CANT_RESOLVE_FILENAME; }

// The file's 64-bit index, as FILE_ID_BOTH_DIR_INFO numbers it.
std::uint64_t node_of(place folder)
{
    IO_STATUS_BLOCK io{};
    LARGE_INTEGER index{};
    const NTSTATUS status = NtQueryInformationFile(handle_of(folder), &io, &index, sizeof index,
                                                   static_cast<FILE_INFORMATION_CLASS>(6)); // FileInternalInformation
    return status < 0 ? 0 : static_cast<std::uint64_t>(index.QuadPart);
}

// The file's index on its volume: a walk never leaves the volume of the
// folder named, since it goes through no reparse point (a volume mounted
// in a folder is one). The volume's serial number would cost wine a lookup
// of the whole path for each folder, as FileIdInfo does.
bool identify(place folder, IDENTITY &id)
{
    id.device = 0;
    id.node = node_of(folder);
    return id.node != 0;
}

std::uint64_t node_of_file(int fd) { return node_of(static_cast<place>(_get_osfhandle(fd))); }

place open_folder(place at, const wchar_t *entry, int &error, bool &link)
{
    HANDLE folder = open_relative(at, entry, FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_DIRECTORY_FILE);
    if (folder == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        link = is_link_error(error) || error == ERROR_DIRECTORY;
        return none;
    }
    if (through_a_link(at, entry, folder, false)) {
        error = static_cast<int>(GetLastError());
        link = true;
        return none;
    }
    return as_place(folder);
}

place folder_of(int fd)
{
    HANDLE own = INVALID_HANDLE_VALUE;
    const bool copied = DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                                        GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
    _close(fd);
    return copied ? as_place(own) : none;
}

// NT opens no "..": the walk reopens a folder from one that holds it.
place open_parent(place, int &error)
{
    error = ERROR_NOT_SUPPORTED;
    return none;
}

void close_folder(place folder)
{
    if (handle_of(folder) == named_folder) {
        named_folder = INVALID_HANDLE_VALUE;
    }
    CloseHandle(handle_of(folder));
}

// FILE_ID_BOTH_DIR_INFO records, as many as fill the buffer each call; a
// reparse point (a symbolic link, a junction) is a link.
bool list_folder(place folder, ADD add, void *context, int &error)
{
    constexpr std::size_t most_name = 255; // a component's most, on every file system Windows has
    alignas(8) static char buffer[65536];
    static wchar_t name[most_name + 1];
    const auto *end = reinterpret_cast<const wchar_t *>(buffer + sizeof buffer);
    while (GetFileInformationByHandleEx(handle_of(folder), FileIdBothDirectoryInfo, buffer, sizeof buffer) != 0) {
        for (std::size_t at = 0;;) {
            const auto *record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(buffer + at);
            const std::size_t len = std::min<std::size_t>(record->FileNameLength / sizeof(wchar_t), most_name);
            const wchar_t *from = record->FileName;
            for (std::size_t i = 0; i < len && from + i < end; i++) {
                name[i] = from[i];
            }
            name[len] = L'\0';
            const DWORD attributes = record->FileAttributes;
            const bool dots = (len == 1 && name[0] == L'.') || (len == 2 && name[0] == L'.' && name[1] == L'.');
            if (!dots) {
                add(context,
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kind::link
                    : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? kind::folder
                                                                     : kind::regular,
                    name, static_cast<std::uint64_t>(record->FileId.QuadPart));
            }
            if (record->NextEntryOffset == 0) {
                break;
            }
            at += record->NextEntryOffset;
        }
    }
    const DWORD why = GetLastError();
    error = why == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(why);
    return error == 0;
}

// UTF-16 puts U+E000-U+FFFF after the surrogates, so those two ranges swap
// places.
int name_order(const wchar_t *a, const wchar_t *b)
{
    auto rank = [](wchar_t c) {
        const auto u = static_cast<unsigned>(c);
        return u >= 0xD800 && u <= 0xDFFF ? u + 0x2000 : u >= 0xE000 ? u - 0x800 : u;
    };
    while (*a != L'\0' && *a == *b) {
        a++;
        b++;
    }
    return static_cast<int>(rank(*a)) - static_cast<int>(rank(*b));
}

// ---- The listing of wavpeek-check 1.6: FindFirstFileExW by the folder's
// path, into one buffer.
namespace {
WIN32_FIND_DATAW find_data{};
}

bool open_listing(LISTING &listing, place, const wchar_t *path, const wchar_t *, int fd)
{
    if (fd >= 0) {
        _close(fd);
    }
    static wchar_t pattern[most_path + 2];
    const std::size_t len = std::wcslen(path);
    if (len + 3 > sizeof pattern / sizeof pattern[0]) {
        listing.error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    std::wmemcpy(pattern, path, len);
    std::wcscpy(pattern + len, len > 0 && is_separator(path[len - 1]) ? L"*" : L"\\*");
    HANDLE find =
        FindFirstFileExW(pattern, FindExInfoBasic, &find_data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's root that holds nothing lists no entry at all.
        listing.error = static_cast<int>(GetLastError());
        return listing.error == ERROR_FILE_NOT_FOUND && (listing.error = 0, true);
    }
    listing.find = find;
    listing.pending = true;
    return true;
}

const wchar_t *next_entry(LISTING &listing, kind &what)
{
    while (listing.find != nullptr) {
        if (!listing.pending && FindNextFileW(listing.find, &find_data) == 0) {
            const DWORD error = GetLastError();
            listing.error = error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
            return nullptr;
        }
        listing.pending = false;
        const wchar_t *name = find_data.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) {
            continue;
        }
        const DWORD attributes = find_data.dwFileAttributes;
        what = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kind::link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? kind::folder
                                                                : kind::regular;
        return name;
    }
    return nullptr;
}

place place_of(LISTING &) { return here; }

void close_listing(LISTING &listing)
{
    if (listing.find != nullptr) {
        FindClose(listing.find);
    }
}

void binary_input() { _setmode(0, _O_BINARY); }

namespace {
DWORD WINAPI thread_entry(LPVOID start)
{
    const auto *begun = static_cast<const THREAD_START *>(start);
    begun->work(begun->context);
    return 0;
}
} // namespace

bool start_thread(THREAD &thread, THREAD_START &start)
{
    HANDLE h = CreateThread(nullptr, std::size_t{256} * 1024, thread_entry, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    std::memcpy(thread.handle, &h, sizeof h);
    return h != nullptr;
}

void join_thread(const THREAD &thread)
{
    HANDLE h = nullptr;
    std::memcpy(&h, thread.handle, sizeof h);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

// SRWLOCK and CONDITION_VARIABLE are a pointer each, all zero bits at the
// start.
static_assert(sizeof(SRWLOCK) == sizeof(LOCK::state) && sizeof(CONDITION_VARIABLE) == sizeof(SIGNAL::state));
namespace {
PSRWLOCK lock_of(LOCK &lock) { return reinterpret_cast<PSRWLOCK>(&lock.state); }
PCONDITION_VARIABLE signal_of(SIGNAL &signal) { return reinterpret_cast<PCONDITION_VARIABLE>(&signal.state); }
} // namespace

void take(LOCK &lock) { AcquireSRWLockExclusive(lock_of(lock)); }
void give(LOCK &lock) { ReleaseSRWLockExclusive(lock_of(lock)); }
void sleep_on(SIGNAL &signal, LOCK &lock) { SleepConditionVariableSRW(signal_of(signal), lock_of(lock), INFINITE, 0); }
void wake(SIGNAL &signal, bool all)
{
    if (all) {
        WakeAllConditionVariable(signal_of(signal));
    } else {
        WakeConditionVariable(signal_of(signal));
    }
}

std::uint64_t now_us()
{
    LARGE_INTEGER count{};
    LARGE_INTEGER rate{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&rate);
    const auto ticks = static_cast<std::uint64_t>(count.QuadPart);
    const auto hz = static_cast<std::uint64_t>(rate.QuadPart);
    return ticks / hz * 1000000U + ticks % hz * 1000000U / hz;
}

unsigned processors()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : static_cast<unsigned>(info.dwNumberOfProcessors);
}

// The C runtime's descriptors and the system's handles are many.
std::uint64_t open_files_limit() { return 8192; }

place keep_place(place at)
{
    if (at == here) {
        return here;
    }
    HANDLE kept = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(at), GetCurrentProcess(), &kept, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return none;
    }
    return reinterpret_cast<place>(kept);
}

void release_place(place at)
{
    if (at != here && at != none) {
        CloseHandle(reinterpret_cast<HANDLE>(at));
    }
}

} // namespace platform

