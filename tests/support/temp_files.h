/*
 * Each CTempDir makes a fresh folder under /tmp and deletes it, contents and all, when it goes out
 * of scope.
 */
#pragma once
// A scratch folder that removes itself, and whole-file helpers for tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CTempDir {
 public:
  explicit CTempDir(const char* prefix = "cfgtest") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    // mkdtemp fills in the six X characters in place and creates the folder; on failure the path
    // stays empty.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~CTempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
  // trunc drops any earlier contents, so afterwards the file holds exactly text.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
