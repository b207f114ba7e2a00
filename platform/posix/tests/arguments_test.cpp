// The command line as a Unix command takes it: options apart from operands, "--", and
// what is refused.
#include "platform/posix/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CommandLineAsks;
using platform::posix::Refusal;

// Runs ParseArguments over a table of command lines and compares what it asks for, what it
// refuses, the tail and the option with the expected values. Parse builds an argv from plain
// strings and copies the result into this struct, whose strings own their bytes. The same struct
// holds the expected half of each row, so the two sides are compared field by field.
struct Parsed {
  CommandLineAsks asks;
  Refusal refusal;
  std::string tail;
  std::string option;
};

Parsed Parse(std::vector<std::string> arguments) {
  // The program name takes argv[0], as in a real command line. It has to go in before the pointers
  // are collected, because inserting moves the strings.
  arguments.insert(arguments.begin(), "riveton");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  platform::posix::ParsedCommandLine parsed =
      platform::posix::ParseArguments(static_cast<int>(argv.size()), argv.data());
  // The parser gives text as a pointer and a length; it is copied here, while `arguments`, which
  // the pointers may lead into, is still alive.
  return Parsed{parsed.asks, parsed.refusal,
                std::string(parsed.tail.data, static_cast<std::size_t>(parsed.tail.length)),
                std::string(parsed.option.data, static_cast<std::size_t>(parsed.option.length))};
}

TEST(Arguments, OptionsOperandsAndWhatIsRefused) {
  const CommandLineAsks REPLY = CommandLineAsks::Reply;
  const CommandLineAsks HELP = CommandLineAsks::Help;
  const CommandLineAsks VERSION = CommandLineAsks::Version;
  const Refusal NONE = Refusal::None;
  const Refusal UNKNOWN = Refusal::UnknownOption;
  const Refusal SEVERAL = Refusal::SeveralOperands;
  struct Case {
    std::vector<std::string> arguments;
    Parsed parsed;
  };
  // Each row gives the arguments, then asks, refusal, tail and option. The rows also fix what
  // wins: help over version in either form, and an unknown option over help. A refused line
  // expects Reply with an empty tail, and the option is filled only for UnknownOption.
  const Case cases[] = {
      {{}, {REPLY, NONE, "", ""}},
      {{""}, {REPLY, NONE, "", ""}},  // an empty operand: no reply named
      {{"/home/ann/REPLY.MSG"}, {REPLY, NONE, "/home/ann/REPLY.MSG", ""}},
      {{"My Mail/REPLY.MSG"}, {REPLY, NONE, "My Mail/REPLY.MSG", ""}},
      {{"--help"}, {HELP, NONE, "", ""}},
      {{"-h"}, {HELP, NONE, "", ""}},
      {{"/?"}, {HELP, NONE, "", ""}},
      {{"--version"}, {VERSION, NONE, "", ""}},
      {{"-V"}, {VERSION, NONE, "", ""}},
      {{"-V", "--help"}, {HELP, NONE, "", ""}},
      {{"--help", "REPLY.MSG"}, {HELP, NONE, "", ""}},
      {{"--", "--help"}, {REPLY, NONE, "--help", ""}},  // after "--", a name
      {{"--", "-x"}, {REPLY, NONE, "-x", ""}},
      {{"--", "/?"}, {REPLY, NONE, "/?", ""}},
      {{"--", "--"}, {REPLY, NONE, "--", ""}},  // the second "--" is an operand
      {{"-x"}, {REPLY, UNKNOWN, "", "-x"}},
      {{"--verbose", "REPLY.MSG"}, {REPLY, UNKNOWN, "", "--verbose"}},
      {{"REPLY.MSG", "-v"}, {REPLY, UNKNOWN, "", "-v"}},
      {{"--help", "-hV"}, {REPLY, UNKNOWN, "", "-hV"}},
      {{"-"}, {REPLY, UNKNOWN, "", "-"}},
      {{"a", "b"}, {REPLY, SEVERAL, "", ""}},
      {{"My", "Mail/REPLY.MSG"}, {REPLY, SEVERAL, "", ""}},
      {{"", ""}, {REPLY, SEVERAL, "", ""}},
      {{"/?", "x"}, {REPLY, SEVERAL, "", ""}},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep empty arguments and spaces visible in a failure: two empty operands show as
    // [][], and [My][Mail/REPLY.MSG] differs from [My Mail/REPLY.MSG].
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    Parsed parsed = Parse(c.arguments);
    // EXPECT rather than ASSERT lets the other fields and the remaining rows be checked after a
    // mismatch.
    EXPECT_EQ(parsed.asks, c.parsed.asks);
    EXPECT_EQ(parsed.refusal, c.parsed.refusal);
    EXPECT_EQ(parsed.tail, c.parsed.tail);
    EXPECT_EQ(parsed.option, c.parsed.option);
  }
}

}  // namespace
