#pragma once
// What the AT exchange needs to know about a command: its text, the replies
// that end it, how long to wait, and whether a parser judges an OK reply.
// The RTU and the DTU catalogues both provide this view of their tables.

#include <string>

struct CCommandEntry {
  int key = 0;
  const char* command = "";   // e.g. "AT+APN"; parameters end without "="
  const char* okText = "";    // "\r\nOK\r\n" for nearly every entry
  const char* errorText = "";
  int timeoutMs = 0;
  bool hasReplyParser = false;
  int instances = 1;
};

class CCommandCatalogue {
 public:
  virtual ~CCommandCatalogue() = default;
  // The first entry with this key, or nullptr.
  virtual const CCommandEntry* FindCommand(int key) const = 0;
  // The text to send for (key, instance), CR LF included; false and an empty
  // text when there is no such entry or instance.
  virtual bool BuildCommand(int key, int instance, std::string& text) const = 0;
  // Runs the entry's reply parser over an OK reply; 1 on success, 0 otherwise.
  virtual int ParseReply(int key, const char* text, int length) = 0;
};
