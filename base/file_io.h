#pragma once
// Whole-file reads with a size limit and writes that never leave a truncated
// file behind (a temporary file beside the target, then a rename).

#include <cstdint>
#include <string>

// The reasons given, after "<path>", for a path that names no regular file.
inline constexpr char kNotRegularFileReason[] = ": not a regular file";
inline constexpr char kIsDirectoryReason[] = ": is a directory";

struct CFileRead {
  bool opened = false;
  std::string error;     // why not opened or not read: "<path>: <reason>"
  uint64_t length = 0;   // the file's length
  std::string bytes;     // the content, read only when length < the limit
};

// Reads the file unless it has `limit` bytes or more (then only its length).
// Only a regular file is read: a FIFO, a device or a socket is refused without
// waiting for it (opening a FIFO for reading would block until a writer came,
// and opening a device may disturb it).
CFileRead ReadFileUpTo(const std::string& path, uint64_t limit);

// Replaces `path` with `text`; false with the system's reason on failure, in
// which case the old file (if any) is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);
