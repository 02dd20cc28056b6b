// The command line programs' firmware download, in-process against the
// simulated device with its boot loader on one pseudo-terminal, on the short
// timing profile: the image arrives whole at the loader of either program,
// a loader that stops answering or never greets fails the run, and an image
// that cannot be sent is refused before a byte goes out.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "sim/at_device.h"
#include "sim/device_with_loader.h"
#include "sim/devsim.h"
#include "sim/dtu_fixture.h"
#include "sim/loader_personality.h"
#include "sim/rtu_fixture.h"
#include "support/temp_files.h"

namespace {

struct CCliResult {
  int code;
  std::string out;
  std::string err;
};

// 2.5 blocks of 4096 bytes, no two alike.
std::string TestImage() {
  std::string image(10240, '\0');
  // Each byte is (i * 7 + i / 256) & 0xFF. For example, i = 0 gives 0 and i = 256 gives (1792 + 1)
  // & 0xFF = 1. The 10240 bytes fill three frames of 4096, the last one half full, which is what
  // "block 3/3" and FramesReceived() == 3 expect.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return image;
}

// One program and entry combination. dtu picks both the DTU fixtures and the mistral program;
// requireBootAnnounce goes into the loader's options and is set only in the --boot cases.
struct CDownloadCase {
  const char* name;
  bool dtu;
  bool boot;         // --boot
  bool requireBootAnnounce;
};

class CliDownloadRig : public ::testing::Test {
 protected:
  // Builds the running firmware and the loader, joins them into one device behind a single
  // pseudo-terminal, then writes the test image. Both restart delays are 20 so the short profile's
  // waits stay short, and restartPokes reaches only the loader, where 0 makes it never greet.
  void Start(const CDownloadCase& c, int restartPokes = 3) {
    devsim::CAtDeviceOptions atOptions;
    atOptions.restartDelayMs = 20;
    firmware = std::make_unique<devsim::CAtDevice>(c.dtu ? devsim::DtuFixture() : devsim::RtuFixture(), atOptions);
    devsim::CLoaderOptions options;
    options.restartDelayMs = 20;
    options.restartPokes = restartPokes;
    options.requireBootAnnounce = c.requireBootAnnounce;
    loader = std::make_unique<devsim::CLoaderPersonality>(
        c.dtu ? devsim::ELoaderVariant::kDtu : devsim::ELoaderVariant::kRtu, dir.File("received.bin"), options);
    whole = std::make_unique<devsim::CDeviceWithLoader>(*firmware, *loader);
    sim = std::make_unique<devsim::CDevSim>(*whole);
    // A failed start returns from Start alone, and the test body then goes on; TearDown still
    // stops the simulator because sim was assigned before the check.
    ASSERT_TRUE(sim->Start()) << sim->LastError();
    image = dir.File("image.bin");
    WriteWholeFile(image, TestImage());
  }
  // sim is checked because a test can fail before Start has built it.
  void TearDown() override {
    if (sim) sim->Stop();
  }

  // The simulator's port goes in front of the words, so each test gives only its command; --boot
  // is appended last when the case asks for it. terminal sets errIsTerminal, which chooses between
  // one progress line per block and a line redrawn in place.
  CCliResult Run(const CDownloadCase& c, std::vector<std::string> words, bool terminal = false) {
    words.insert(words.begin(), {"--port", sim->DevicePath()});
    if (c.boot) words.push_back("--boot");
    std::ostringstream out;
    std::ostringstream err;
    CCliEnvironment env{out, err, CTimingProfile::Short(), &interrupted};
    env.errIsTerminal = terminal;
    const int code = RunCli(c.dtu ? CCliProgram::kMistral : CCliProgram::kQuarto, words, env);
    return {code, out.str(), err.str()};
  }

  CTempDir dir{"clitest"};
  std::string image;
  std::unique_ptr<devsim::CAtDevice> firmware;
  std::unique_ptr<devsim::CLoaderPersonality> loader;
  std::unique_ptr<devsim::CDeviceWithLoader> whole;
  std::unique_ptr<devsim::CDevSim> sim;
  std::atomic<bool> interrupted{false};
};

class CliDownload : public CliDownloadRig, public ::testing::WithParamInterface<CDownloadCase> {};

TEST_P(CliDownload, TheImageArrivesWhole) {
  Start(GetParam());
  const CCliResult r = Run(GetParam(), {"flash", image});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Please restart device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("download success"), std::string::npos) << r.err;
  // Away from a terminal, a progress line per block; the last one complete.
  EXPECT_NE(r.err.find("flash [####################] 100%  block 3/3\n"), std::string::npos) << r.err;
  EXPECT_EQ(loader->ImagesCompleted(), 1);
  // The whole image must arrive byte for byte and exactly once.
  EXPECT_EQ(loader->LastImage(), TestImage());
  EXPECT_EQ(loader->FramesReceived(), 3);
}

TEST_P(CliDownload, ALoaderThatStopsAnsweringFailsTheRun) {
  Start(GetParam());
  // Block 2 gets no answer, so the download stops partway: exit 1 and no image completed.
  loader->SetBlockFault(2, devsim::EBlockFault::kSilent);
  const CCliResult r = Run(GetParam(), {"flash", image});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the download failed"), std::string::npos) << r.err;
  EXPECT_EQ(loader->ImagesCompleted(), 0);
}

TEST_P(CliDownload, ALoaderThatNeverGreetsEndsTheWait) {
  // With no restart pokes the loader never greets, and --wait 1 bounds the wait to one second, so
  // no frame may be sent.
  Start(GetParam(), /*restartPokes=*/0);
  const CCliResult r = Run(GetParam(), {"--wait", "1", "flash", image});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("'s loader did not answer within 1 s"), std::string::npos) << r.err;
  EXPECT_EQ(loader->FramesReceived(), 0);
}

// Both programs, each with and without --boot; the test names come from the name field.
INSTANTIATE_TEST_SUITE_P(Programs, CliDownload,
                         ::testing::Values(CDownloadCase{"Rtu", false, false, false},
                                           CDownloadCase{"Dtu", true, false, false},
                                           CDownloadCase{"RtuBoot", false, true, true},
                                           CDownloadCase{"DtuBoot", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliDownloadRig, OnATerminalTheProgressLineIsRedrawnInPlace) {
  const CDownloadCase rtu{"Rtu", false, false, false};
  Start(rtu);
  const CCliResult r = Run(rtu, {"flash", image}, /*terminal=*/true);
  ASSERT_EQ(r.code, 0) << r.err;
  // Up one line and clear below, then the line again; the finished line stays.
  const std::string redraw = "\x1b[1A\r\x1b[J";
  EXPECT_NE(r.err.find(redraw + "flash ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(redraw + "quarto-cli: download success\nflash [####################] 100%  block 3/3\n"),
            std::string::npos)
      << r.err;
  // The output ends on a line end, so the finished progress line is not left open.
  EXPECT_EQ(r.err.substr(r.err.size() - 1), "\n");
}

struct CBadImage {
  const char* name;
  // An empty content with exists true gives a zero-byte file, which differs from the Missing case
  // where no file is written at all.
  std::string content;  // written to the image file
  bool exists;          // false: no file at all
  const char* message;
};

class CliDownloadBadImage : public CliDownloadRig, public ::testing::WithParamInterface<CBadImage> {};

// Exit 2 and an empty HostBytes show that the image is judged before the port is used.
TEST_P(CliDownloadBadImage, IsRefusedBeforeAnythingIsSent) {
  const CDownloadCase rtu{"Rtu", false, false, false};
  Start(rtu);
  const std::string path = dir.File("bad.bin");
  if (GetParam().exists) WriteWholeFile(path, GetParam().content);
  const CCliResult r = Run(rtu, {"flash", path});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(path + GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(sim->HostBytes(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Images, CliDownloadBadImage,
    ::testing::Values(CBadImage{"Missing", "", false, ": No such file or directory"},
                      CBadImage{"Empty", "", true, ": an image holds 1 to 1048575 bytes, this one 0"},
                      CBadImage{"TooLong", std::string(1048576, 'x'), true,
                                ": an image holds 1 to 1048575 bytes, this one 1048576"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
