// Firmware downloads end to end: the engine on a real serial channel and
// receive loop against the simulated boot loader over a pseudo-terminal, in
// both variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/byte_pattern.h"
#include "support/download_rig.h"
#include "support/log_lines.h"

namespace {

// Expected log lines for blocks from through to, both included and numbered from 1.
std::vector<std::string> OkLines(int from, int to) {
  std::vector<std::string> lines;
  for (int b = from; b <= to; ++b) lines.push_back("download " + std::to_string(b) + " block ok\r\n");
  return lines;
}

// Concatenates the groups of expected log lines in the order given.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each test builds its rig from Setup, so the variant is set before the test changes any other
// option.
class DownloadLoaderTest : public testing::TestWithParam<const CDownloadVariant*> {
 protected:
  CDownloadRigSetup Setup() const {
    CDownloadRigSetup setup;
    setup.variant = GetParam();
    return setup;
  }
};

// Names each instantiated test after its variant.
std::string VariantName(const testing::TestParamInfo<const CDownloadVariant*>& info) {
  return info.param->name;
}

TEST_P(DownloadLoaderTest, LargestImageArrivesByteExact) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  // 1048575 bytes is 255 full blocks of 4096 plus a last block of 4095, hence 256 blocks and a
  // progress range of 256.
  const std::string image = Pattern(1048575);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(image), "APP"), CDownloadEngine::kStarted);
  EXPECT_EQ(rig.page.Range(), 256);
  ASSERT_TRUE(rig.WaitIdle());

  EXPECT_EQ(rig.loader.ImagesCompleted(), 1);
  EXPECT_EQ(rig.loader.FileError(), "");
  const std::string received = rig.ReadReceived();
  ASSERT_EQ(received.size(), image.size());
  EXPECT_TRUE(received == image) << "first difference at "
                                 << std::mismatch(received.begin(), received.end(), image.begin()).first -
                                        received.begin();
  EXPECT_EQ(LogMessages(rig.engine.LogText()),
            Join({{"begin download  now \r\n"}, OkLines(1, 256), {"download success ok\r\n"}}));
  EXPECT_EQ(rig.loader.FramesReceived(), 256);
  EXPECT_EQ(rig.loader.FramesRefused(), 0);
  EXPECT_EQ(rig.page.Closes(), 1);
  EXPECT_FALSE(rig.page.DownloadingLook());
  EXPECT_EQ(rig.engine.State(), 0);

  // On the line: "P" pokes until the loader greeted, then its 0x06 answer.
  const std::string wire = rig.sim.HostBytes();
  const auto answer = wire.find('\x06');
  ASSERT_NE(answer, std::string::npos);
  // At least three pokes go out before the confirmation.
  EXPECT_GE(answer, 3u);
  EXPECT_EQ(wire.substr(0, answer), std::string(answer, 'P'));
  EXPECT_EQ(wire[answer + 1], '\x02');
  // Each full frame is 4101 bytes: 0x02, two length bytes, 4096 data bytes, the check and the end
  // byte. The last frame carries 4095 bytes, so it is 4100. The +1 is the 0x06 itself. Any resent
  // frame would make the line longer.
  EXPECT_EQ(wire.size(), answer + 1 + 255 * 4101 + 4100);
}

// The Download button blocks in the modal restart prompt, which returns a
// little after the loader's greeting closed it: by then block 1 may already
// wait for its acknowledgement, and nothing the button does afterwards may
// end that wait.
TEST_P(DownloadLoaderTest, DownloadButtonSendsEachBlockOnceHoweverLateThePromptReturns) {
  // The prompt returns at once or after a delay, and every delay tried stays well under a block's
  // time on the line.
  for (int returnDelayMs : {0, 1, 5, 50}) {
    SCOPED_TRACE("the prompt returns " + std::to_string(returnDelayMs) + " ms after its close");
    CDownloadRigSetup setup = Setup();
    // A block takes some 180 ms on the line, so block 1 is still on its way
    // when the prompt returns.
    setup.baud = 230400;
    CDownloadRig rig(setup);
    ASSERT_TRUE(rig.Started());
    rig.page.MakeRestartPromptModal(returnDelayMs);
    // Two full blocks, so a second send of block 1 would show in the wire length below.
    const std::string image = Pattern(2 * 4096, 17);

    rig.engine.PressDownloadButton(rig.WriteImage(image), "APP");
    EXPECT_EQ(rig.page.Prompts(), 1);
    EXPECT_EQ(rig.page.Closes(), 1);  // it returned because the greeting closed it
    ASSERT_TRUE(rig.WaitIdle());

    EXPECT_EQ(LogMessages(rig.engine.LogText()),
              Join({{"begin download  now \r\n"}, OkLines(1, 2), {"download success ok\r\n"}}));
    EXPECT_EQ(rig.loader.Greetings(), 1);
    EXPECT_EQ(rig.loader.FramesReceived(), 2);
    EXPECT_EQ(rig.loader.FramesRefused(), 0);
    EXPECT_EQ(rig.ReadReceived(), image);
    // On the line after the greeting's answer: the two frames, nothing else.
    const std::string wire = rig.sim.HostBytes();
    const auto answer = wire.find('\x06');
    ASSERT_NE(answer, std::string::npos);
    // A block sent twice would add another 4101 bytes.
    EXPECT_EQ(wire.size(), answer + 1 + 2 * 4101);
  }
}

TEST_P(DownloadLoaderTest, BootTypeAsksForTheLoaderWithBFirst) {
  CDownloadRigSetup setup = Setup();
  // The loader now ignores pokes until it has seen "B", which makes the engine's "B" phase visible
  // on the line.
  setup.loader.requireBootAnnounce = true;
  CDownloadRig rig(setup);
  ASSERT_TRUE(rig.Started());
  const std::string image = Pattern(10000, 3);
  // With type "BOOT" the engine sends "B" before the "P" pokes, as the regex below checks.
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(image), "BOOT"), CDownloadEngine::kStarted);
  ASSERT_TRUE(rig.WaitIdle());
  // 10000 bytes makes three blocks: 4096, 4096 and 1808.
  EXPECT_EQ(rig.ReadReceived(), image);

  const std::string wire = rig.sim.HostBytes();
  const auto answer = wire.find('\x06');
  ASSERT_NE(answer, std::string::npos);
  const std::string handshake = wire.substr(0, answer);
  // "B" until the device printed "boot update", then "P" until the greeting.
  EXPECT_TRUE(std::regex_match(handshake, std::regex("B{4,}P+"))) << handshake;
  EXPECT_EQ(LogMessages(rig.engine.LogText()),
            Join({{"begin download  now \r\n"}, OkLines(1, 3), {"download success ok\r\n"}}));
}

TEST_P(DownloadLoaderTest, NegativeAcknowledgementOfBlockThreeStartsOverAndCompletes) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  // The refusal of block 3 makes the engine greet the loader again and start over from block 1.
  rig.loader.SetBlockFault(3, devsim::EBlockFault::kNegative);
  // 5 × 4096 + 100 bytes is six blocks, the last one 100 bytes long.
  const std::string image = Pattern(5 * 4096 + 100, 11);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(image), "APP"), CDownloadEngine::kStarted);
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.ReadReceived(), image);
  EXPECT_GE(rig.loader.Greetings(), 2);
  EXPECT_EQ(LogMessages(rig.engine.LogText()),
            Join({{"begin download  now \r\n"}, OkLines(1, 2), {"download 3 block error\r\n"},
                  OkLines(1, 6), {"download success ok\r\n"}}));
  // Progress shows 1 and 2, then 1 through 6 on the second pass, and 0 once finished. The refused
  // block 3 never reaches the progress.
  EXPECT_EQ(rig.page.Positions(), (std::vector<int>{1, 2, 1, 2, 3, 4, 5, 6, 0}));
}

TEST_P(DownloadLoaderTest, LoaderErrorTextDuringTheTransfer) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  const bool dtu = GetParam() == &CDownloadVariant::kDtu;
  // The two variants answer the same block with different error texts and react to them
  // differently.
  rig.loader.SetBlockFault(2, devsim::EBlockFault::kText, 1, dtu ? "err_input_1\r\n" : "err_flash\r\n");
  const std::string image = Pattern(3 * 4096, 5);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(image), "APP"), CDownloadEngine::kStarted);
  ASSERT_TRUE(rig.WaitIdle());
  const auto lines = LogMessages(rig.engine.LogText());
  if (dtu) {
    // Back to the handshake; the block's wait runs out and the download ends.
    EXPECT_EQ(lines, Join({{"begin download  now \r\n"}, OkLines(1, 1), {"download 2 block error\r\n"}}));
    EXPECT_EQ(rig.loader.ImagesCompleted(), 0);
  } else {
    // In RTU the text is taken as a refusal: the engine starts over from block 1 and finishes all
    // three blocks.
    EXPECT_EQ(lines, Join({{"begin download  now \r\n"}, OkLines(1, 1), {"download 2 block error\r\n"},
                           OkLines(1, 3), {"download success ok\r\n"}}));
    EXPECT_EQ(rig.ReadReceived(), image);
  }
}

TEST_P(DownloadLoaderTest, SilenceTimesOutFinishesAndGoesIdle) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  // Block 2 gets no answer at all, so only the acknowledgement wait can end the download.
  rig.loader.SetBlockFault(2, devsim::EBlockFault::kSilent);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(Pattern(3 * 4096)), "APP"),
            CDownloadEngine::kStarted);
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.engine.State(), 0);
  EXPECT_FALSE(rig.page.DownloadingLook());
  EXPECT_EQ(LogMessages(rig.engine.LogText()),
            Join({{"begin download  now \r\n"}, OkLines(1, 1), {"download 2 block error\r\n"}}));
  // Idle for good: nothing more goes out.
  const std::size_t sent = rig.sim.HostBytes().size();
  // Waits through 20 poke ticks, so that any timer still running would have sent bytes.
  ASSERT_TRUE(rig.WaitPokeTicks(20));
  EXPECT_EQ(rig.sim.HostBytes().size(), sent);
  EXPECT_EQ(rig.loader.ImagesCompleted(), 0);
}

TEST_P(DownloadLoaderTest, CancelDuringAnAcknowledgementWaitStopsAtOnce) {
  CDownloadRigSetup setup = Setup();
  // With 60 s waits in both variants, only the cancel can end the wait within the test.
  setup.timing.ackWaitMs = setup.timing.dtuAckWaitMs = 60000;
  CDownloadRig rig(setup);
  ASSERT_TRUE(rig.Started());
  rig.loader.SetBlockFault(2, devsim::EBlockFault::kSilent);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(Pattern(3 * 4096)), "APP"),
            CDownloadEngine::kStarted);
  // Two frames received means block 2 is out and its unanswered wait has begun.
  ASSERT_TRUE(CDownloadRig::WaitUntil([&] { return rig.loader.FramesReceived() == 2; }));

  rig.engine.PressDownloadButton("", "APP");  // the button reads "Cancel" now
  EXPECT_FALSE(rig.engine.IsDownloading());
  EXPECT_EQ(rig.engine.State(), 0);
  EXPECT_FALSE(rig.page.DownloadingLook());
  const std::string log = rig.engine.LogText();
  const std::size_t sent = rig.sim.HostBytes().size();

  ASSERT_TRUE(rig.WaitPokeTicks(30));
  // Neither the log nor the line changes after the cancel, so nothing of the download keeps
  // running.
  EXPECT_EQ(rig.engine.LogText(), log);
  EXPECT_EQ(rig.sim.HostBytes().size(), sent);
  EXPECT_EQ(LogMessages(log), Join({{"begin download  now \r\n"}, OkLines(1, 1)}));
  EXPECT_TRUE(rig.page.Messages().empty());
}

TEST_P(DownloadLoaderTest, PortClosedByTheProgramMidTransfer) {
  CDownloadRigSetup setup = Setup();
  // Long waits make sure StopDownload, not a timeout, ends the transfer.
  setup.timing.ackWaitMs = setup.timing.dtuAckWaitMs = 60000;
  CDownloadRig rig(setup);
  ASSERT_TRUE(rig.Started());
  // 200 blocks keep the transfer running when the port is closed.
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(Pattern(200 * 4096)), "APP"),
            CDownloadEngine::kStarted);
  ASSERT_TRUE(CDownloadRig::WaitUntil([&] { return rig.loader.FramesReceived() >= 3; }));
  // What the main window does when the user closes the port.
  rig.serial.ClosePort();
  rig.engine.StopDownload();
  EXPECT_EQ(rig.engine.State(), 0);
  const std::string log = rig.engine.LogText();
  ASSERT_TRUE(rig.WaitPokeTicks(30));
  EXPECT_EQ(rig.engine.LogText(), log);
  // Stopping adds no block error line.
  EXPECT_EQ(LogMessages(log).back().find("block error"), std::string::npos);
  EXPECT_EQ(rig.loader.ImagesCompleted(), 0);
  // A new download on the closed port is refused.
  EXPECT_EQ(rig.engine.StartDownload(rig.WriteImage("x"), "APP"), CDownloadEngine::kPortNotOpen);
  EXPECT_EQ(rig.page.Messages().back(), "Tips|Please open port");
}

TEST_P(DownloadLoaderTest, PortClosedUnderATransferThatIsNotStopped) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(Pattern(200 * 4096)), "APP"),
            CDownloadEngine::kStarted);
  ASSERT_TRUE(CDownloadRig::WaitUntil([&] { return rig.loader.FramesReceived() >= 3; }));
  rig.serial.ClosePort();
  // Writes are skipped, the block's wait runs out, the download ends.
  ASSERT_TRUE(rig.WaitIdle());
  const auto lines = LogMessages(rig.engine.LogText());
  ASSERT_FALSE(lines.empty());
  // Which block fails depends on timing, hence the regex.
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(download \d+ block error\r\n)"))) << lines.back();
  EXPECT_EQ(rig.loader.ImagesCompleted(), 0);
}

TEST_P(DownloadLoaderTest, LineHungUpByTheDeviceMidTransfer) {
  CDownloadRig rig(Setup());
  ASSERT_TRUE(rig.Started());
  // The device hangs up about 2000 bytes into the fourth frame.
  rig.sim.HangUpAfter(3 * 4101 + 2000);
  ASSERT_EQ(rig.engine.StartDownload(rig.WriteImage(Pattern(20 * 4096)), "APP"),
            CDownloadEngine::kStarted);
  ASSERT_TRUE(rig.WaitIdle());
  const auto lines = LogMessages(rig.engine.LogText());
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(download \d+ block error\r\n)"))) << lines.back();
  // A hang-up must never be reported as success.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "download success ok\r\n"), 0);
}

// Every test runs once for each variant.
INSTANTIATE_TEST_SUITE_P(Variants, DownloadLoaderTest,
                         testing::Values(&CDownloadVariant::kRtu, &CDownloadVariant::kDtu), VariantName);

}  // namespace
