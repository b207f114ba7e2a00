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

// Gives the new file on `to` what guards the file on `from` now. Where the group
// cannot be kept (a user who is not in it), the group's bits become no wider than the
// others' bits, so that nobody reads the new file who could not read the old one; an
// access control list the new file got from its directory goes when the old file has
// none. The mode is set last, after every write, so that set-id bits stay.
FileCondition KeepProtection(int from, int to);

}  // namespace platform::posix
