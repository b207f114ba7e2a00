// tests/support/users.h: users of this machine made for a test, and commands run as
// them, for the cases where someone else acts beside a run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user of that name, made (useradd -M, with a group of its own) when missing. Only
// root can make one: false otherwise, or when the machine has no useradd.
bool MadeUser(const std::string& name, User& user);

// The words that run a command as the user, with the user's own group alone.
std::vector<std::string> AsUser(const User& user);

// Runs the command as the user and waits: true when it exits with status 0.
bool SucceedsAs(const User& user, const std::vector<std::string>& arguments);

}  // namespace support
