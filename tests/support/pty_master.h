#pragma once
// The device end of a pseudo-terminal, played by the test itself: it reads
// what the program wrote and writes what a device would answer.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

class CPtyMaster {
 public:
  CPtyMaster() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0 && ptsname_r(fd_, name, sizeof name) == 0)
      path_ = name;
  }
  ~CPtyMaster() { Close(); }
  CPtyMaster(const CPtyMaster&) = delete;
  CPtyMaster& operator=(const CPtyMaster&) = delete;

  bool IsReady() const { return fd_ >= 0 && !path_.empty(); }
  const std::string& Path() const { return path_; }

  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads what the program wrote until `needle` shows up in all read so far
  // (true) or the time runs out (false). Everything read is kept in Seen().
  bool ReadUntil(const std::string& needle, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seen_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& Seen() const { return seen_; }
  void ForgetSeen() { seen_.clear(); }

  // The device goes away: the program's side reads end of line or EIO.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string path_;
  std::string seen_;
};
