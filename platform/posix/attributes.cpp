// platform/posix/attributes.cpp: extended attributes, read whole.
#include "platform/posix/attributes.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>

namespace platform::posix {
namespace {

// The host's own limits of a list of names and of one value (XATTR_LIST_MAX and
// XATTR_SIZE_MAX): a buffer of that size holds any of them whole at one call.
constexpr size_t MOST_ATTRIBUTE_BYTES = 65536;
char names[MOST_ATTRIBUTE_BYTES];
char value[MOST_ATTRIBUTE_BYTES + 1];

constexpr char DOS_ATTRIBUTES[] = "user.DOSATTRIB";

// No attribute, or none on this file system: no DOS attributes.
bool Missing(int error) {
  return error == ENODATA || error == ENOTSUP;
}

// The text up to the first NUL: "0x" and hexadecimal digits; 0 in any other form.
unsigned DosBitsOf(ssize_t length) {
  value[length] = 0;
  if (length < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  char* end = nullptr;
  unsigned long bits = strtoul(value + 2, &end, 16);
  return end == value + 2 ? 0 : static_cast<unsigned>(bits);
}

bool DosAttributesRead(ssize_t length, unsigned& bits) {
  bits = 0;
  if (length >= 0) {
    bits = DosBitsOf(length);
    return true;
  }
  return Missing(errno);
}

}  // namespace

bool ReadDosAttributes(int fd, unsigned& bits) {
  return DosAttributesRead(fgetxattr(fd, DOS_ATTRIBUTES, value, MOST_ATTRIBUTE_BYTES), bits);
}

bool ReadDosAttributesAt(const char* host, unsigned& bits) {
  return DosAttributesRead(getxattr(host, DOS_ATTRIBUTES, value, MOST_ATTRIBUTE_BYTES), bits);
}

bool IsReadOnly(const struct stat& status, bool attributesRead, unsigned bits) {
  return (status.st_mode & S_IWUSR) == 0 || !attributesRead || (bits & DOS_READ_ONLY) != 0;
}

bool IsReadOnlyOpen(int fd, const struct stat& status) {
  unsigned bits = 0;
  bool read = ReadDosAttributes(fd, bits);
  return IsReadOnly(status, read, bits);
}

bool IsReadOnlyAt(const char* host, const struct stat& status) {
  unsigned bits = 0;
  bool read = ReadDosAttributesAt(host, bits);
  return IsReadOnly(status, read, bits);
}

ssize_t ListAttributeNames(int fd, const char*& list) {
  list = names;
  return flistxattr(fd, names, sizeof names);
}

ssize_t ReadAttribute(int fd, const char* name, char*& read) {
  read = value;
  return fgetxattr(fd, name, value, MOST_ATTRIBUTE_BYTES);
}

}  // namespace platform::posix
