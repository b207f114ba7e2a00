// tests/support/temp_dir.h: a fresh directory for one test, removed afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

// Owns one directory on disk: the constructor makes it and the destructor removes it with all it
// holds. Copying is deleted because two owners would both remove it.
class TempDir {
 public:
  // Digits only: the program looks names up without regard to case, so no two test
  // directories may differ by case alone.
  TempDir() {
    // Shared by all objects in the process and atomic, so threads get different numbers; the
    // process id separates test programs that run at the same time.
    static std::atomic<unsigned> serial{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "riveton-test-" + std::to_string(getpid()) + "-" +
                         std::to_string(serial++) + "-" + std::to_string(random() % 1000000);
      std::filesystem::path path = std::filesystem::temp_directory_path() / name;
      // mkdir fails when the name exists, so success proves that the directory is new. Any failure
      // leads to another name, up to 100 times.
      if (mkdir(path.c_str(), 0700) == 0) {
        path_ = path;
        return;
      }
    }
    throw std::runtime_error("no temporary directory");
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken away its own rights to the directory, and without them the entries
    // could not be removed. Errors are ignored, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << bytes;
  }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.push_back(entry.path().filename());
    // directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace support
