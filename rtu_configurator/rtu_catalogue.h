#pragma once
// The RTU parameter catalogue: one static table naming every device
// parameter and device command (its AT command, replies, time-out, instances
// and show label), plus the value texts last read, written or loaded.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configurator/command_catalogue.h"

struct CRtuEntryDef {
  int key;
  const char* command;
  int instances;
  const char* labelName;
  const char* labelSuffix;
  int timeoutMs;
};

class CRtuCatalogue : public CCommandCatalogue {
 public:
  static constexpr int kMaxValueLength = 199;
  static constexpr int kLastParameterKey = 70;  // the parameter walk covers keys 0..70
  static constexpr int kFirstCommandKey = 72;   // keys from here are device commands
  static constexpr int kListingKey = 72;        // "AT+SHOW"
  static constexpr int kCacheTotalKey = 73;     // "Server save total length:", never sent
  static constexpr int kClockKey = 74;          // "AT+EXCCLK="
  static constexpr int kVersionKey = 75;
  static constexpr int kFactoryKey = 76;
  static constexpr int kRestartKey = 77;
  static constexpr int kSignalKey = 78;
  static constexpr int kProbeKey = 79;          // "AT" after "CONFIGURE PROGRAM"
  static constexpr int kDirectEntryKey = 80;    // "---", sent without line end

  CRtuCatalogue();

  // Table order, without the end entry.
  int EntryCount() const { return static_cast<int>(entries_.size()); }
  const CCommandEntry& Entry(int index) const { return entries_[index].command; }
  // Index in table order of the first entry with this key, or -1.
  int IndexOf(int key) const;

  const CCommandEntry* FindEntry(int key) const { return FindCommand(key); }
  // Empty text when the key has no entry or the instance is out of range.
  std::string GetValue(int key, int instance) const;
  // Stores at most the first 199 characters; nothing when the key has no entry.
  void SetValue(int key, int instance, const std::string& text);
  // The show label of instance (0-based) of the entry at a table index.
  std::string ShowLabel(int index, int instance) const;

  // Every parameter instance in the order the read and write actions visit
  // them: keys 0..70 ascending, instances ascending.
  const std::vector<std::pair<int, int>>& ParameterWalk() const { return walk_; }

  // Listing grammar shared by "AT+SHOW" and configuration files: stores each
  // recognised value, returns 1 if at least one value was stored.
  int ParseListing(const char* text, int length);

  // CCommandCatalogue
  const CCommandEntry* FindCommand(int key) const override;
  bool BuildCommand(int key, int instance, std::string& text) const override;
  int ParseReply(int key, const char* text, int length) override;

 private:
  struct Entry_ {
    CCommandEntry command;
    const char* labelName;
    const char* labelSuffix;
    std::vector<std::string> labels;  // precomputed show labels, one per instance
    std::vector<std::string> values;
  };
  void ParseLine(std::string_view line, int& result);

  std::vector<Entry_> entries_;
  std::vector<std::pair<int, int>> walk_;
  mutable std::mutex valuesMutex_;
};
