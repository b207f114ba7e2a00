// platform/posix/arguments.cpp: the command line taken apart as a Unix command takes
// it: options, the end of the options and the one operand.
#include "platform/posix/arguments.h"

#include <string.h>

namespace platform::posix {
namespace {

RawBytes BytesOf(const char* argument) {
  size_t length = strlen(argument);
  // An argument is far below 2 GiB; the services cut a tail to one text anyway.
  return RawBytes{argument, static_cast<int>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length)};
}

}  // namespace

ParsedCommandLine ParseArguments(int argc, char** argv) {
  ParsedCommandLine parsed;
  if (argc == 2 && strcmp(argv[1], "/?") == 0) {
    parsed.asks = CommandLineAsks::Help;
    return parsed;
  }
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  int operands = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!optionsEnded && argument[0] == '-') {
      if (strcmp(argument, "--") == 0) {
        optionsEnded = true;
      } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
        help = true;
      } else if (strcmp(argument, "--version") == 0 || strcmp(argument, "-V") == 0) {
        version = true;
      } else {
        parsed.refusal = Refusal::UnknownOption;
        parsed.option = BytesOf(argument);
        parsed.tail = RawBytes{"", 0};
        return parsed;
      }
      continue;
    }
    if (operands++ == 0) parsed.tail = BytesOf(argument);
  }
  if (help) {
    parsed.asks = CommandLineAsks::Help;
  } else if (version) {
    parsed.asks = CommandLineAsks::Version;
  } else if (operands > 1) {
    parsed.refusal = Refusal::SeveralOperands;
  }
  if (parsed.asks != CommandLineAsks::Reply || parsed.refusal != Refusal::None)
    parsed.tail = RawBytes{"", 0};
  return parsed;
}

}  // namespace platform::posix
