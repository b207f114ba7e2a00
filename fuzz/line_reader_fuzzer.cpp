// fuzz/line_reader_fuzzer.cpp: a file of any bytes, read as the reply reader reads it,
// gives the lines (or the failure) of the byte-at-a-time model of the line rules.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/models.h"
#include "fuzz/scratch.h"
#include "services/line_input.h"
#include "tests/support/fake_platform.h"
#include "tests/support/service_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string path = (fuzzing::ScratchDirectory() / "LINES.TXT").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  model::LinesRead expected = model::ReadAllLines(bytes);
  std::vector<std::string> lines;
  fake::ResetHost().textStoreBytes = std::size_t{1} << 20;
  support::ServiceRun run = support::RunServices([&] {
    services::OpenForInput(support::AsText(path), 1);
    while (!services::AtEndOfFile(1)) lines.push_back(support::AsString(services::ReadLine(1)));
    services::CloseFile(1);
  });
  if (run.failure != expected.failure || lines != expected.lines) __builtin_trap();
  return 0;
}
