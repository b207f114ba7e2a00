// fuzz/models.h: independent models of what the program must do, for the fuzz
// targets to check the program against. Written from the rules, byte at a time, with
// nothing of the program's own code.
#pragma once

#include <string>
#include <vector>

namespace model {

struct LinesRead {
  std::vector<std::string> lines;
  int failure = 0;  // 5 for a line of more than 32,766 characters, 62 past the end
};

// The lines a reader gets that tests for the end before every line.
LinesRead ReadAllLines(const std::string& bytes);

// The whole job on a reply file's bytes.
struct Job {
  enum class End {
    Personalised,
    AlreadyPersonalised,
    AlreadyPersonalisedInLineFeeds,  // its first line a stamp line ended by LF alone
    MissingHeader,
    Failure
  } end = End::Failure;
  int failure = 0;
  std::string output;  // the personalised reply, for End::Personalised
};
Job Personalise(const std::string& bytes, const std::string& stampTime,
                const std::string& stampDate);

}  // namespace model
