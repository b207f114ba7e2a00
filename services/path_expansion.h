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

// A path as a service is given it, before it is expanded. Any text is one, its letters
// raised. A path the user typed (the command tail) also carries its bytes as typed, in
// the host's spelling of names: a host with long names expands those, letters as typed,
// so that where names tell case apart the spelling typed is looked for first.
struct GivenPath {
  Text text;   // a to z raised as it is expanded; as the screen shows a typed path
  Text typed;  // a typed path's own bytes, in the host's spelling of names
  bool isTyped = false;

  constexpr GivenPath(Text path) : text(path) {}  // any text is a path
  constexpr GivenPath(Text raised, Text asTyped) : text(raised), typed(asTyped), isTyped(true) {}
};

// What the expansion needs of the platform; the services' own context asks it.
struct PathContext {
  platform::FileNameRules rules;
  char currentDrive;
  bool (*currentDirectory)(char drive, char* target, int capacity, int& length);
};

// 64 for a name that is not a valid name (or a wildcard where none is allowed), 68
// when a relative name's drive has no current directory; `place` names the caller.
FullPath ExpandPath(GivenPath path, Wildcards wildcards, const char* place);
FullPath ExpandPathIn(const PathContext& context, Text name, Wildcards wildcards, const char* place,
                      NameCase nameCase = NameCase::Raised);

// Two full paths name the same file (names compared without regard to case).
bool SameFullPath(Text a, Text b);

}  // namespace services
