// tests/support/users.cpp: users made for a test.
#include "tests/support/users.h"

#include <pwd.h>
#include <unistd.h>

#include "tests/support/process.h"

namespace support {

bool MadeUser(const std::string& name, User& user) {
  if (geteuid() != 0) return false;
  // Tests that run at the same time may make the same user: the one that loses the
  // race finds it made, or meets the user database's lock and tries again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (const passwd* entry = getpwnam(name.c_str())) {
      user = User{name, entry->pw_uid, entry->pw_gid};
      return true;
    }
    Succeeds({"useradd", "-M", "-U", "-s", "/usr/sbin/nologin", name});
    usleep(50000);
  }
  return false;
}

std::vector<std::string> AsUser(const User& user) {
  return {"setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
          "--clear-groups"};
}

bool SucceedsAs(const User& user, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = AsUser(user);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Succeeds(command);
}

}  // namespace support
