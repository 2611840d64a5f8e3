// SPDX-License-Identifier: MIT
// replace-windows.cpp: replace.h's own calls on Windows (replace-system.h):
// every file by its path, through the C runtime's descriptors over handles
// opened with every sharing mode, so that the old file can be renamed over
// while this run holds it. A file that another program holds open without
// letting it be deleted cannot be replaced, and is left as it is (the
// rename's error).
#include "replace-system.h"

#define WIN32_LEAN_AND_MEAN
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <windows.h>

namespace replace {

// Finds, creates, renames and deletes files by whole path, where a FOLDER is only a path prefix
// that joined puts before a name. A new file starts in create, is written through its descriptor,
// and ends in put_in_place, which closes and renames it, or in abandon, which closes and deletes
// it; create_link gives put_in_place a second name instead of a new file. A failure is told by the
// return value, with the reason left as the thread's last error. Steps with no work to do here,
// such as keep and flush_folder, are one-line answers that let replace.cpp's code run unaltered.
std::uint64_t process_number() { return GetCurrentProcessId(); }

std::uint64_t clock_bits()
{
    // FILETIME comes in two 32-bit halves; the high one is widened before the shift, or its bits
    // would be lost.
    FILETIME ticks{};
    GetSystemTimeAsFileTime(&ticks);
    return static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32U | ticks.dwLowDateTime;
}

namespace {

constexpr std::size_t most_path = 32768;

// The folder's path and a name in it, as one path.
const wchar_t *joined(const FOLDER &folder, const wchar_t *name)
{
    // Two buffers used in turn, so that a path from one call outlives the next call but not the
    // one after. A caller that needs it longer copies it, as put_in_place and create_link do.
    static wchar_t path[2][most_path];
    static int which = 0;
    which ^= 1;
    const std::size_t a = folder.path == nullptr ? 0 : std::wcslen(folder.path);
    const std::size_t b = std::wcslen(name);
    if (a + b + 1 > most_path) {
        return name;
    }
    std::wmemcpy(path[which], folder.path == nullptr ? L"" : folder.path, a);
    std::wmemcpy(path[which] + a, name, b + 1);
    return path[which];
}

// The handle still belongs to the descriptor: it is closed by _close, not by CloseHandle.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int open_handle(const wchar_t *path, DWORD access, DWORD disposition)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file, so that look can tell
    // which it is.
    HANDLE h = CreateFileW(platform::file_name(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return -1;
    }
    // From here the descriptor owns the handle and _close ends both; where no descriptor could be
    // had, the handle is still ours to close.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
    }
    return fd;
}

} // namespace

bool locate(SPOT &spot, platform::place, const arg *entry, bool)
{
    release(spot);
    const std::size_t len = std::wcslen(entry);
    if (len >= std::size(spot.path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::wmemcpy(spot.path, entry, len + 1);
    std::size_t cut = len;
    while (cut > 0 && spot.path[cut - 1] != L'\\' && spot.path[cut - 1] != L'/' && spot.path[cut - 1] != L':') {
        cut--;
    }
    std::wmemcpy(spot.folder_path, spot.path, cut);
    spot.folder_path[cut] = L'\0';
    // Both pointers lead into the spot's own arrays, so they last only as long as this spot, and
    // the next locate on it changes what they show.
    spot.folder.path = spot.folder_path;
    spot.name = spot.path + cut;
    return true;
}

void release(SPOT &spot) { spot.folder = FOLDER{}; }

bool look(int fd, KEPT &kept)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle_of(fd), &info) == 0) {
        return false;
    }
    kept.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U | info.nFileSizeLow;
    const std::uint64_t written =
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32U | info.ftLastWriteTime.dwLowDateTime;
    // The time counts units of 100 ns, 10000000 to a second: 25000001 gives 2 s and 500000100 ns.
    // The seconds run from Windows' own epoch, 1601, so they are for comparing with other results
    // of look.
    kept.modified_s = static_cast<std::int64_t>(written / 10000000U);
    kept.modified_ns = static_cast<long>(written % 10000000U * 100U);
    kept.device = info.dwVolumeSerialNumber;
    kept.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U | info.nFileIndexLow;
    kept.links = info.nNumberOfLinks;
    kept.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444U : 0666U;
    kept.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    kept.folder = !kept.regular;
    return true;
}

bool create(NEW &file, const FOLDER &folder, unsigned)
{
    file = NEW{};
    // Only a name already taken leads to another try; any other error ends the loop at once and
    // stays as the last error.
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        // No sharing while it is written: a later run cannot remove it.
        HANDLE h = CreateFileW(joined(folder, file.temp), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
            continue;
        }
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        file.fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
        if (file.fd < 0) {
            CloseHandle(h);
            return false;
        }
        file.named = true;
        return true;
    }
    return false;
}

void keep(NEW &, int, const KEPT &) {}

// True with length untouched: copy then moves all the bytes through its own block.
bool copy_in_system(const NEW &, std::uint64_t &, int, std::uint64_t &, std::uint64_t &) { return true; }

bool put_in_place(NEW &file, const FOLDER &folder, const arg *name)
{
    // The file was created with no sharing, so the rename would fail while this descriptor is
    // open. A link from create_link has no descriptor and skips this.
    if (file.fd >= 0) {
        _close(file.fd);
        file.fd = -1;
    }
    static wchar_t from[most_path];
    const wchar_t *temp = joined(folder, file.temp);
    std::wcsncpy(from, temp, most_path - 1);
    if (MoveFileExW(from, platform::file_name(joined(folder, name)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        // Deleting the temporary file may set an error of its own, so the rename's is kept and set
        // again for the caller.
        const DWORD error = GetLastError();
        DeleteFileW(from);
        file = NEW{};
        SetLastError(error);
        return false;
    }
    file = NEW{};
    return true;
}

bool create_link(NEW &file, const FOLDER &folder, const arg *name)
{
    file = NEW{};
    for (int tries = 0; tries < 100; tries++) {
        temp_name(file.temp);
        static wchar_t to[most_path];
        std::wcsncpy(to, joined(folder, file.temp), most_path - 1);
        if (CreateHardLinkW(to, platform::file_name(joined(folder, name)), nullptr) != 0) {
            file.named = true;
            return true;
        }
        // CreateHardLinkW reports a taken name as ERROR_ALREADY_EXISTS, where CreateFileW with
        // CREATE_NEW says ERROR_FILE_EXISTS.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

void abandon(NEW &file, const FOLDER &folder)
{
    // Closed first, since the file was opened without shared deletion. A NEW that put_in_place has
    // reset has neither descriptor nor name, and nothing happens to it.
    if (file.fd >= 0) {
        _close(file.fd);
    }
    if (file.named) {
        DeleteFileW(joined(folder, file.temp));
    }
    file = NEW{};
}

bool flush_folder(const FOLDER &) { return true; } // MOVEFILE_WRITE_THROUGH
bool flush_all(int) { return false; }

void remove_stale(const FOLDER &folder)
{
    WIN32_FIND_DATAW data{};
    // The pattern takes in more than temp_name's names: .wavpeek-fix-old.tmp matches it, but
    // is_temp_name turns it down for want of 16 hex digits.
    HANDLE find = FindFirstFileExW(joined(folder, L".wavpeek-fix-*.tmp"), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // One that a running wavpeek-fix writes shares nothing: it is not
        // removed.
        if (is_temp_name(data.cFileName)) {
            DeleteFileW(joined(folder, data.cFileName));
        }
    } while (FindNextFileW(find, &data) != 0);
    FindClose(find);
}

bool rewrite_header(int fd, const unsigned char *header, std::size_t count)
{
    // A zeroed OVERLAPPED makes the write start at offset 0, wherever the descriptor's position
    // stands.
    OVERLAPPED at{};
    DWORD n = 0;
    return WriteFile(handle_of(fd), header, static_cast<DWORD>(count), &n, &at) != 0 && n == count;
}

void start_writing(int, std::size_t) {}

bool lock(int) { return true; }

int open_to_write(const FOLDER &folder, const arg *name)
{
    return open_handle(joined(folder, name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}

bool may_create(const FOLDER &) { return true; }

// A folder is known by its path here.
bool look_folder(const FOLDER &folder, KEPT &kept)
{
    kept = KEPT{};
    for (const wchar_t *c = folder.path == nullptr ? L"" : folder.path; *c != L'\0'; c++) {
        // Each character is folded into the number: a gives 97, ab gives 97 * 1000003 ^ 98 =
        // 97000193, and an empty path 0.
        kept.inode = kept.inode * 1000003U ^ static_cast<std::uint64_t>(*c);
    }
    return true;
}

bool look_name(const FOLDER &folder, const arg *name, KEPT &kept)
{
    const int fd = open_handle(joined(folder, name), GENERIC_READ, OPEN_EXISTING);
    const bool looked = fd >= 0 && look(fd, kept);
    if (fd >= 0) {
        _close(fd);
    }
    return looked;
}

int keep_open(int) { return -1; }
bool flush_file(int fd) { return FlushFileBuffers(handle_of(fd)) != 0; }
bool copy_folder(const FOLDER &from, FOLDER &to)
{
    // Only the pointer is copied, so the path's text must outlive both folders.
    to = from;
    return true;
}
void close_folder(FOLDER &folder) { folder = FOLDER{}; }
std::size_t descriptors_to_spare() { return 0; }
void fail_io() { SetLastError(ERROR_WRITE_FAULT); }
void fail_memory() { SetLastError(ERROR_NOT_ENOUGH_MEMORY); }
void fail_long() { SetLastError(ERROR_FILENAME_EXCED_RANGE); }
void set_error(int error) { SetLastError(static_cast<DWORD>(error)); }

} // namespace replace
