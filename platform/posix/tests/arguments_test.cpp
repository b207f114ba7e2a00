// The command line as one tail: the arguments joined by one blank.
#include "platform/posix/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  platform::RawBytes tail =
      platform::posix::JoinArguments(static_cast<int>(argv.size()), argv.data());
  return std::string(tail.data, static_cast<std::size_t>(tail.length));
}

TEST(Arguments, JoinedByOneBlank) {
  EXPECT_EQ(Joined({"riveton"}), "");
  EXPECT_EQ(Joined({"riveton", "/home/ann/reply.msg"}), "/home/ann/reply.msg");
  EXPECT_EQ(Joined({"riveton", "two", "words"}), "two words");
  EXPECT_EQ(Joined({"riveton", "  padded ", ""}), "  padded  ");
  // Past the room a usual command line gets, and back within it.
  std::string word(3000, 'w');
  EXPECT_EQ(Joined({"riveton", word, word}), word + " " + word);
  EXPECT_EQ(Joined({"riveton", "a", "b"}), "a b");
}

}  // namespace
