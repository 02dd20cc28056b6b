#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string Reason(const std::string& path) { return path + ": " + std::strerror(errno); }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Why a stat'ed path is no file to read; empty for a regular file.
std::string NotRegularReason(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  return path + (S_ISDIR(st.st_mode) ? kIsDirectoryReason : kNotRegularFileReason);
}

}  // namespace

CFileRead ReadFileUpTo(const std::string& path, uint64_t limit) {
  CFileRead r;
  struct stat st {};
  // Refused before opening, so that a device is never opened at all.
  if (::stat(path.c_str(), &st) != 0) {
    r.error = Reason(path);
    return r;
  }
  r.error = NotRegularReason(path, st);
  if (!r.error.empty()) return r;
  // Non-blocking all the same: the path may have been replaced by a FIFO
  // since the stat, and a regular file reads alike either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.error = Reason(path);
    return r;
  }
  if (::fstat(fd, &st) != 0) {
    r.error = Reason(path);
    ::close(fd);
    return r;
  }
  r.error = NotRegularReason(path, st);
  if (!r.error.empty()) {
    ::close(fd);
    return r;
  }
  r.opened = true;
  r.length = static_cast<uint64_t>(st.st_size);
  if (r.length < limit) {
    r.bytes.resize(r.length);
    std::size_t got = 0;
    while (got < r.length) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.length - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = Reason(path);
        r.opened = false;
        break;
      }
      if (n == 0) break;  // shrank while reading: keep what was there
      got += static_cast<std::size_t>(n);
    }
    r.bytes.resize(got);
    r.length = got;
  }
  ::close(fd);
  return r;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  std::string dir = ".";
  std::string base = path;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
  std::string pattern = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = Reason(path);
    return false;
  }
  const std::string temp(name.data());
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  if (!ok) error = Reason(path);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Reason(path);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = Reason(path);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
