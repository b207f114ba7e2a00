// platform/posix/attributes.cpp: extended attributes, read whole.
#include "platform/posix/attributes.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/large_arrays.h"

namespace platform::posix {
namespace {

// The host's own limits of a list of names and of one value (XATTR_LIST_MAX and
// XATTR_SIZE_MAX): a buffer of that size holds any of them whole at one call.
constexpr size_t MOST_ATTRIBUTE_BYTES = 65536;
LARGE_ARRAY char names[MOST_ATTRIBUTE_BYTES];
LARGE_ARRAY char value[MOST_ATTRIBUTE_BYTES + 1];

// The host readies a buffer of the size asked for before it looks: a first call asks
// for what a file's attributes take (a DOS attribute, a short access control list, a
// few names), and only a larger one is asked for again, whole.
constexpr size_t FIRST_ATTRIBUTE_BYTES = 256;

template <typename Call>
ssize_t ReadWhole(Call call) {
  ssize_t length = call(FIRST_ATTRIBUTE_BYTES);
  if (length < 0 && errno == ERANGE) length = call(MOST_ATTRIBUTE_BYTES);
  return length;
}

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

// A FAT file system keeps the attributes themselves: the ones DOS tells by.
unsigned FatBitsOf(int fd) {
  __u32 attributes = 0;
  if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return 0;
  return attributes & (DOS_READ_ONLY | DOS_HIDDEN | DOS_SYSTEM);
}

}  // namespace

bool ReadDosAttributes(int fd, unsigned& bits) {
  bool read = DosAttributesRead(
      ReadWhole([&](size_t size) { return fgetxattr(fd, DOS_ATTRIBUTES, value, size); }), bits);
  bits |= FatBitsOf(fd);
  return read;
}

bool ReadDosAttributesAt(const char* host, unsigned& bits) {
  bool read = DosAttributesRead(
      ReadWhole([&](size_t size) { return getxattr(host, DOS_ATTRIBUTES, value, size); }), bits);
  struct statfs system {};
  if (statfs(host, &system) != 0 || system.f_type != MSDOS_SUPER_MAGIC) return read;
  int fd = open(host, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return read;
  bits |= FatBitsOf(fd);
  close(fd);
  return read;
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
  return ReadWhole([&](size_t size) { return flistxattr(fd, names, size); });
}

ssize_t ReadAttribute(int fd, const char* name, char*& read) {
  read = value;
  return ReadWhole([&](size_t size) { return fgetxattr(fd, name, value, size); });
}

}  // namespace platform::posix
