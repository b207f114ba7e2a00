// platform/posix/protection.h: what guards a file, given to the new file that replaces
// it: owner and group, permission bits, the access control list and the extended
// attributes, as they stand when the new file is about to take the name.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"

namespace platform::posix {

// Whether this run can make a file that keeps the owner of a file with `status`: only
// the superuser gives a file away, so anyone else must be its owner. AccessDenied
// otherwise, as DOS calls a file the user may not replace.
FileCondition CheckOwnerCanBeKept(const struct stat& status);

// What guarded the old file when it was given to the new one. A chmod, a chown or an
// attribute set since moves its change time, so that the new file is given it again.
struct Given {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  struct timespec changed {};
};

// Gives the new file on `to` what guards the file on `from` now, and tells it in
// `given`. A file that is read-only now (its owner's write bit, its DOS attributes)
// is not replaced: AccessDenied. Where the group cannot be kept (a user who is not in
// it), the group's bits become no wider than the others' bits, so that nobody reads
// the new file who could not read the old one; an access control list the new file
// got from its directory goes when the old file has none. The mode is set last, after
// every write, so that set-id bits stay.
FileCondition KeepProtection(int from, int to, Given& given);

// Whether what guards the file on `from` may have changed since it was given.
bool ProtectionChangedSince(int from, const Given& given);

}  // namespace platform::posix
