// platform/posix/attributes.h: a file's extended attributes, read whole, and its DOS
// attributes: user.DOSATTRIB, in the text form that Samba, Wine and DOS emulators
// store ("0x21", possibly followed by a NUL and a binary record), and on a FAT file
// system the attributes it keeps itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace platform::posix {

constexpr unsigned DOS_READ_ONLY = 0x01;
constexpr unsigned DOS_HIDDEN = 0x02;
constexpr unsigned DOS_SYSTEM = 0x04;

// The DOS attributes of the file open on `fd`, or of the file at `host` through its
// links: 0 when it has none or they are in another form. False when the file has the
// attribute but it cannot be read; the caller must then not take the file as plain.
bool ReadDosAttributes(int fd, unsigned& bits);
bool ReadDosAttributesAt(const char* host, unsigned& bits);

// Read-only: the owner may not write the file, or its DOS attributes say so or could
// not be read (`attributesRead` false).
bool IsReadOnly(const struct stat& status, bool attributesRead, unsigned bits);
// The same of the file open on `fd`, or of the file at `host`, which `status` describes.
bool IsReadOnlyOpen(int fd, const struct stat& status);
bool IsReadOnlyAt(const char* host, const struct stat& status);

// The names of the extended attributes of the file on `fd`, each ended by NUL, in the
// list's buffer: the list's length, or -1 with errno. Valid until the next listing.
ssize_t ListAttributeNames(int fd, const char*& names);

// The value of one attribute, whole, in the value buffer, which the caller may change:
// its length, or -1 with errno. Valid until the next reading.
ssize_t ReadAttribute(int fd, const char* name, char*& value);

}  // namespace platform::posix
