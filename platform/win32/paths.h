// platform/win32/paths.h: the services' full paths as every host call takes them: in
// UTF-16, read by the host as it reads any path, in its long form.
#pragma once

#include "platform/win32/windows_api.h"

#include "platform/platform.h"
#include "platform/win32/conditions.h"
#include "platform/win32/host_paths.h"

namespace platform::win32 {

constexpr int NAME_LIMIT = 255;  // of one name, in UTF-16 units
// Of a full path as the services make it, in bytes: up to three for a unit.
constexpr int PATH_BYTES_LIMIT = 3 * HOST_PATH_UNITS;
constexpr int WIDE_CAPACITY = HOST_PATH_UNITS + 1;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

static_assert(ENTRY_NAME_BYTES > 3 * NAME_LIMIT, "a name of the host fits an entry");

struct WidePath {
  wchar_t units[WIDE_CAPACITY];
};

// What the host's last error says, for the step that met it.
FileCondition LastError(FileStep step);

bool DriveExists(char letter);

// The drive letter the byte names, in capitals, or 0.
char DriveLetter(char byte);

// The host's form of a full path: the host reads it as it reads any path (a name's
// trailing dots and blanks dropped, a device's name such as NUL taken for the device),
// and the result is put in its long form. A drive that is not there is refused before
// the host is asked, which would take it for a missing directory.
FileCondition ToHostPath(const char* fullPath, WidePath& host);

// A device's path (\\.\NUL), which has no file behind it.
bool IsDevicePath(const WidePath& host);

int WideLength(const wchar_t* text);

// Whether two full paths name the same place, a drive letter in either case.
bool SamePath(const char* a, const char* b);

}  // namespace platform::win32
