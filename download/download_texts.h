#pragma once
// The download page's own texts, byte for byte as the user and the loader see them.

struct CDownloadTexts {
  // Loader texts searched for in the reply buffer.
  static constexpr const char* kBootAnnounce = "boot update";
  static constexpr const char* kLoaderError = "err_";

  // The program type that asks the device's firmware to enter its loader.
  static constexpr const char* kBootProgramType = "BOOT";

  // Download log lines (the log adds the time prefix).
  static constexpr const char* kBegin = "begin download  now \r\n";
  static constexpr const char* kBlockOk = "download %d block ok\r\n";
  static constexpr const char* kBlockError = "download %d block error\r\n";
  static constexpr const char* kSuccess = "download success ok\r\n";

  // Messages and captions.
  static constexpr const char* kTipsCaption = "Tips";
  static constexpr const char* kOpenPort = "Please open port";
  static constexpr const char* kSelectFile = "Please select file";
  static constexpr const char* kFileLengthCaption = "File length error";
  static constexpr const char* kRestartDevice = "Please restart device";
  // A file that cannot be read: one of these, the path, ": " and the reason,
  // the system's text or one of the two below.
  static constexpr const char* kCannotOpenFile = "Cannot open the file: ";
  static constexpr const char* kCannotReadFile = "Cannot read the file: ";
  static constexpr const char* kNotRegularFile = "not a regular file";
  static constexpr const char* kFileShrank = "the file became shorter while it was read";
};
