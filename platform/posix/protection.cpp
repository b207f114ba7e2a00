// platform/posix/protection.cpp: the new file guarded as the old one.
#include "platform/posix/protection.h"

#include <errno.h>
#include <string.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/attributes.h"
#include "platform/posix/conditions.h"

namespace platform::posix {
namespace {

constexpr char ACCESS_ACL[] = "system.posix_acl_access";

// An access control list as the host keeps it (system.posix_acl_access): a version
// word, then entries of a tag, permissions and an id.
constexpr size_t ACL_HEADER_BYTES = 4;
constexpr size_t ACL_ENTRY_BYTES = 8;
constexpr unsigned ACL_GROUP_OBJ = 0x04;
constexpr unsigned ACL_OTHER = 0x20;

unsigned short ReadShort(const char* at) {
  unsigned short value;
  memcpy(&value, at, sizeof value);
  return value;
}

// The owning group's entry made no wider than the others' entry.
void NarrowOwningGroup(char* acl, size_t size) {
  unsigned short other = 0;
  for (size_t at = ACL_HEADER_BYTES; at + ACL_ENTRY_BYTES <= size; at += ACL_ENTRY_BYTES) {
    if (ReadShort(acl + at) == ACL_OTHER) other = ReadShort(acl + at + 2);
  }
  for (size_t at = ACL_HEADER_BYTES; at + ACL_ENTRY_BYTES <= size; at += ACL_ENTRY_BYTES) {
    if (ReadShort(acl + at) != ACL_GROUP_OBJ) continue;
    unsigned short narrowed = ReadShort(acl + at + 2) & other;
    memcpy(acl + at + 2, &narrowed, sizeof narrowed);
  }
}

// Attributes that must come along, and those that come where the host lets this user
// set them.
bool KeptAttribute(const char* name) {
  return strncmp(name, "user.", 5) == 0 || strcmp(name, ACCESS_ACL) == 0;
}
bool AttributeIfAllowed(const char* name) {
  return strncmp(name, "security.", 9) == 0 || strncmp(name, "trusted.", 8) == 0;
}

// Every user attribute and the access control list, and the security and trusted ones
// where allowed. Without the old group, the list's owning-group entry is narrowed as
// the group's bits are.
FileCondition CopyAttributes(int from, int to, bool groupKept, bool& copiedAcl) {
  const char* names = nullptr;
  ssize_t length = ListAttributeNames(from, names);
  if (length < 0) return errno == ENOTSUP ? FileCondition::None : FileCondition::AccessDenied;
  for (const char* name = names; name < names + length; name += strlen(name) + 1) {
    bool kept = KeptAttribute(name);
    if (!kept && !AttributeIfAllowed(name)) continue;
    char* value = nullptr;
    ssize_t size = ReadAttribute(from, name, value);
    if (size < 0) {
      if (errno == ENODATA || !kept) continue;  // gone since the listing, or not ours to read
      return FileCondition::AccessDenied;
    }
    bool acl = strcmp(name, ACCESS_ACL) == 0;
    if (acl && !groupKept) NarrowOwningGroup(value, static_cast<size_t>(size));
    if (fsetxattr(to, name, value, static_cast<size_t>(size), 0) == 0) {
      copiedAcl = copiedAcl || acl;
      continue;
    }
    if (!kept) continue;
    return ConditionOfError(errno, FileStep::Creating);
  }
  return FileCondition::None;
}

}  // namespace

FileCondition CheckOwnerCanBeKept(const struct stat& status) {
  uid_t runner = geteuid();
  return runner == 0 || runner == status.st_uid ? FileCondition::None : FileCondition::AccessDenied;
}

FileCondition KeepProtection(int from, int to, Given& given) {
  struct stat status {};
  struct stat created {};
  if (fstat(from, &status) != 0 || fstat(to, &created) != 0)
    return ConditionOfError(errno, FileStep::Closing);
  given = Given{status.st_mode, status.st_uid, status.st_gid, status.st_ctim};
  // The file may have changed hands, or been made read-only, while the run worked.
  if (IsReadOnlyOpen(from, status)) return FileCondition::AccessDenied;
  FileCondition condition = CheckOwnerCanBeKept(status);
  if (condition != FileCondition::None) return condition;
  bool ownerDiffers = created.st_uid != status.st_uid;
  bool groupKept = created.st_gid == status.st_gid;
  bool ownershipChanged = ownerDiffers || !groupKept;
  if (ownershipChanged) {
    uid_t owner = ownerDiffers ? status.st_uid : static_cast<uid_t>(-1);
    if (fchown(to, owner, status.st_gid) == 0) {
      groupKept = true;
    } else if (ownerDiffers) {
      // The superuser, on a file system that may refuse the group but must take the owner.
      if (fchown(to, owner, static_cast<gid_t>(-1)) != 0)
        return ConditionOfError(errno, FileStep::Creating);
    } else if (errno != EPERM) {
      return ConditionOfError(errno, FileStep::Creating);
    }
  }
  bool hasAcl = false;
  condition = CopyAttributes(from, to, groupKept, hasAcl);
  if (condition != FileCondition::None) return condition;
  // What the directory's default list gave the new file, the old one never had.
  bool aclRemoved = false;
  if (!hasAcl) {
    aclRemoved = fremovexattr(to, ACCESS_ACL) == 0;
    if (!aclRemoved && errno != ENODATA && errno != ENOTSUP)
      return ConditionOfError(errno, FileStep::Creating);
  }
  // With an access control list the group's bits are its mask: the list's own entry
  // for the group was narrowed instead.
  mode_t mode = status.st_mode & 07777;
  if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
  if (!groupKept && !hasAcl) {
    mode_t narrowed = mode & S_IRWXG & ((mode & S_IRWXO) << 3);
    mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | narrowed;
  }
  // A file system with fixed bits (FAT) refuses any change: bits it made as wanted,
  // and that nothing above changed, are left alone.
  bool modeAsMade =
      !ownershipChanged && !hasAcl && !aclRemoved && (created.st_mode & 07777) == mode;
  if (!modeAsMade && fchmod(to, mode) != 0) return ConditionOfError(errno, FileStep::Creating);
  return FileCondition::None;
}

bool ProtectionChangedSince(int from, const Given& given) {
  struct stat status {};
  if (fstat(from, &status) != 0) return true;
  return status.st_mode != given.mode || status.st_uid != given.owner ||
         status.st_gid != given.group || status.st_ctim.tv_sec != given.changed.tv_sec ||
         status.st_ctim.tv_nsec != given.changed.tv_nsec;
}

}  // namespace platform::posix
