// Arbitrary loader reads through the download engine's receive path, in every
// state and both variants, with pokes, empty reads, starts and stops mixed
// in; and the loader reply buffer on its own with its bounds checked.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "download/download_engine.h"
#include "download/loader_reply_buffer.h"

namespace {

class CSinkPort : public CBytePort {
 public:
  bool IsOpen() const override { return true; }
  int WriteData(const void*, int length) override { return length; }
};

class CNullPage : public CDownloadView, public CPrompts {
 public:
  void OnLogCleared() override {}
  void OnLogAppended(const std::string&) override {}
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void ShowDownloadingLook(bool) override {}
  void ShowMessage(const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return true; }
  void ShowRestartPrompt(CPromptTicket, const std::string&, const std::string&) override {}
  void CloseRestartPrompt(CPromptTicket) override {}
};

std::string ImagePath() {
  static const std::string path = [] {
    std::string p = "/tmp/download_receive_fuzz_" + std::to_string(getpid()) + ".bin";
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::string image(3 * 4096 + 17, '\x5A');
      std::fwrite(image.data(), 1, image.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

CTimingProfile FuzzTiming() {
  CTimingProfile t = CTimingProfile::Short();
  // Short waits so that time-outs, the stop step and the idle nap all run too.
  t.ackWaitMs = t.dtuAckWaitMs = 5;
  t.transferIdleWaitMs = 5;
  return t;
}

void FuzzReplyBuffer(const uint8_t* data, size_t size) {
  CLoaderReplyBuffer buffer;
  size_t i = 0;
  while (i < size) {
    // A chunk length of up to 8191, so reads longer than the buffer occur.
    size_t chunk = data[i++];
    if (i < size) chunk = (chunk << 5) | (data[i++] & 0x1F);
    chunk = std::min(chunk, size - i);
    buffer.Append(reinterpret_cast<const char*>(data + i), chunk);
    if (buffer.Fill() > CLoaderReplyBuffer::kCapacity) __builtin_trap();
    const auto text = buffer.Text();
    if (text.find('\0') != std::string::npos) __builtin_trap();
    // The end of the last read is always held (NUL bytes as blanks).
    const size_t tail = std::min(chunk, text.size());
    for (size_t k = 0; k < tail; ++k) {
      char expected = static_cast<char>(data[i + chunk - tail + k]);
      if (expected == '\0') expected = ' ';
      if (text[text.size() - tail + k] != expected) __builtin_trap();
    }
    i += chunk;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CSinkPort port;
  static CNullPage page;
  static const CTimingProfile timing = FuzzTiming();
  static CDownloadEngine rtu(CDownloadVariant::kRtu, port, page, page, timing);
  static CDownloadEngine dtu(CDownloadVariant::kDtu, port, page, page, timing);
  if (size < 1) return 0;
  if (data[0] & 0x80) {
    FuzzReplyBuffer(data + 1, size - 1);
    return 0;
  }
  CDownloadEngine& engine = (data[0] & 1) ? dtu : rtu;
  engine.StopDownload();
  engine.StartDownload(ImagePath(), (data[0] & 2) ? "BOOT" : "APP");
  // Operations: a byte names one, reads carry a length byte and their bytes.
  size_t i = 1;
  while (i < size) {
    const uint8_t op = data[i++];
    switch (op % 8) {
      case 0:
        engine.PokeStep();
        break;
      case 1:
        engine.Receive(nullptr, 0);
        break;
      case 2:
        if (op == 2) engine.StopDownload();
        break;
      case 3:
        if (op == 3 && !engine.IsDownloading()) engine.StartDownload(ImagePath(), "APP");
        break;
      default: {
        size_t n = i < size ? data[i++] : 0;
        // Some reads longer than the loader reply buffer.
        if (op % 8 == 7 && i < size) n = (n << 8) | data[i++];
        n = std::min(n, size - i);
        engine.Receive(reinterpret_cast<const char*>(data + i), static_cast<int>(n));
        i += n;
        break;
      }
    }
    const int32_t state = engine.State();
    if (state < 0 || state > 5) __builtin_trap();
  }
  engine.StopDownload();
  if (engine.State() != 0 || engine.IsDownloading()) __builtin_trap();
  return 0;
}
