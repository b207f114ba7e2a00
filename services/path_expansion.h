// services/path_expansion.h: a typed file name made into a full path.
//
// A full path has a drive, a colon and names separated by backslashes, every letter
// typed raised to capitals: "C:\MAIL\REPLY.MSG". `.` and `..` are resolved. Two name
// forms: DOS's eight-plus-three names, and the long names of hosts that have them.
#pragma once

#include "platform/platform.h"
#include "services/error_numbers.h"
#include "services/text.h"

namespace services {

struct FullPath {
  Text text;          // the full path; a NUL follows its last byte
  int lastNameStart;  // index of the last name's first byte
  bool hasWildcard;   // * or ? in the last name
  // It ends in a separator, or is a root: it names a directory, never a file.
  bool namesDirectory;
};

enum class Wildcards : unsigned char { Refused, AllowedInLastName };

// Long names are raised to capitals, or kept as given (a path as typed on the command
// line, for a host whose names tell case apart).
enum class NameCase : unsigned char { Raised, AsGiven };

// Where a name comes from: any text, whose letters are raised; or the command tail,
// which on a host with long names is expanded from the tail as typed, so that a host
// whose names tell case apart looks for that spelling first.
enum class NameFrom : unsigned char { Text, CommandTail };

// What the expansion needs of the platform; the services' own context asks it.
struct PathContext {
  platform::FileNameRules rules;
  char currentDrive;
  bool (*currentDirectory)(char drive, char* target, int capacity, int& length);
};

// 64 for a name that is not a valid name (or a wildcard where none is allowed), 68
// when a relative name's drive has no current directory; `place` names the caller.
FullPath ExpandPath(Text name, Wildcards wildcards, const char* place,
                    NameFrom from = NameFrom::Text);
FullPath ExpandPathIn(const PathContext& context, Text name, Wildcards wildcards, const char* place,
                      NameCase nameCase = NameCase::Raised);

// Two full paths name the same file (names compared without regard to case).
bool SameFullPath(Text a, Text b);

}  // namespace services
