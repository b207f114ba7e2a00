// platform/posix/arguments.h: the command line as a Unix command takes it.
#pragma once

#include "platform/platform.h"

namespace platform::posix {

// Options and operands apart: "--help" or "-h" asks for help, "--version" or "-V" for
// the version (help first), "/?" alone for help too; "--" ends the options, and any
// other argument that begins with '-' before it is an unknown option, which is refused
// whatever else the line holds. Otherwise exactly one operand is the reply's path
// (none: an empty tail), and several are refused. The bytes are argv's own.
enum class Refusal : unsigned char { None, UnknownOption, SeveralOperands };
struct ParsedCommandLine {
  CommandLineAsks asks = CommandLineAsks::Reply;
  RawBytes tail{"", 0};  // the one operand
  Refusal refusal = Refusal::None;
  RawBytes option{"", 0};  // the first unknown option
};
ParsedCommandLine ParseArguments(int argc, char** argv);

}  // namespace platform::posix
