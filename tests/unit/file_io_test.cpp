// Whole-file reads: only a regular file is read, anything else is refused at
// once with a reason that says what is wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "support/temp_files.h"

namespace {

struct CBoundedRead {
  bool returned = false;
  CFileRead read;
};

// ReadFileUpTo on another thread, given `bound` to return. A read that hangs
// in opening a FIFO is freed by opening the FIFO here (read and write, which
// never blocks), so that a failing test still ends.
CBoundedRead ReadWithin(const std::string& path, std::chrono::milliseconds bound) {
  auto promise = std::make_shared<std::promise<CFileRead>>();
  std::future<CFileRead> future = promise->get_future();
  std::thread reader([path, promise] { promise->set_value(ReadFileUpTo(path, 1 << 20)); });
  CBoundedRead result;
  result.returned = future.wait_for(bound) == std::future_status::ready;
  int rescue = -1;
  if (!result.returned) rescue = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  reader.join();
  if (rescue >= 0) ::close(rescue);
  result.read = future.get();
  return result;
}

TEST(ReadFileUpTo, OnlyARegularFileIsReadAndTheRestRefusedAtOnce) {
  CTempDir dir;
  const std::string regular = dir.File("regular.cfg");
  WriteWholeFile(regular, "Sim No:  1\r\n");
  const std::string fifo = dir.File("fifo.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.File("folder.cfg");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  struct Case {
    const char* name;
    std::string path;
    bool opened;
    std::string error;  // exact; empty when opened
  };
  const Case cases[] = {
      {"regular file", regular, true, ""},
      {"FIFO: no writer to wait for", fifo, false, fifo + ": not a regular file"},
      {"character device, no stale errno", "/dev/null", false, "/dev/null: not a regular file"},
      {"directory", folder, false, folder + ": is a directory"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const CBoundedRead r = ReadWithin(c.path, std::chrono::seconds(2));
    EXPECT_TRUE(r.returned) << c.name << ": still blocked after 2 s";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.name;
    EXPECT_EQ(r.read.opened, c.opened) << c.name;
    EXPECT_EQ(r.read.error, c.error) << c.name;
    if (c.opened) {
      EXPECT_EQ(r.read.bytes, "Sim No:  1\r\n") << c.name;
      EXPECT_EQ(r.read.length, 12u) << c.name;
    } else {
      EXPECT_EQ(r.read.bytes, "") << c.name;
    }
  }
}

TEST(ReadFileUpTo, AMissingFileGivesTheSystemsReason) {
  CTempDir dir;
  const CFileRead r = ReadFileUpTo(dir.File("missing.cfg"), 100);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.error, dir.File("missing.cfg") + ": No such file or directory");
}

TEST(ReadFileUpTo, AFileAtTheLimitGivesOnlyItsLength) {
  CTempDir dir;
  WriteWholeFile(dir.File("big"), std::string(100, 'x'));
  const CFileRead atLimit = ReadFileUpTo(dir.File("big"), 100);
  EXPECT_TRUE(atLimit.opened);
  EXPECT_EQ(atLimit.length, 100u);
  EXPECT_EQ(atLimit.bytes, "");
  const CFileRead below = ReadFileUpTo(dir.File("big"), 101);
  EXPECT_EQ(below.bytes, std::string(100, 'x'));
}

}  // namespace
