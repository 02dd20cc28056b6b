#pragma once
// The DTU program's parameter catalogue: everything the configurator knows
// about the DTU's parameters and device commands, as data.
//
//  - The command table (455 rows): how a key is sent and how long its answer
//    is waited for. The "AT" handshake row comes first, then the parameter
//    rows in value-store order, then the other device commands.
//  - The value store (449 rows, the end row last): one show label and one
//    value per parameter, in the fixed order in which the "AT+SHOW" listing
//    labels are tried and the configuration file lists its lines. Values
//    are kept in the form the device prints them and are per catalogue
//    instance (one per program), empty at the start.
//  - The serial format translation between device form ("8-NON-1") and page
//    form ("8N1").
//  - The page-field dispatch: for each parameter key the page field(s) that
//    show it and the value form by which they convert (valueform::).
//
// Keys 0..446 are parameters (87..446: twelve Modbus sensor families of 30
// members), 447 is unused, 448..455 are device commands, 456 marks the end
// row. Every operation accepts any key; a key without the row it needs is
// not an error (the operation yields nothing or does nothing).
//
// Threads: the constant tables never change after construction. The values
// are guarded by a mutex inside the catalogue, so the UI thread may read
// them while the worker stores a listing. SetShowParser is meant for set-up,
// before the worker starts sending; the exchange then calls ParseReply from
// the worker.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/command_catalogue.h"
#include "configurator/value_forms.h"

// The DTU pages, named by their dialog resources.
enum class EDtuPage : int32_t {
  kNone = 0,
  kBasic = 133,         // "Basic Setting"
  kNetwork = 134,       // "Network Setting"
  kSms = 138,           // "SMS Setting"
  kModbus = 139,        // "MODBUS Setting"
  kSensorRecord = 143,  // one of the 30 sensor record pages on the Modbus page
  kMqtt = 147,          // "Mqtt set"
};

// One page field that shows a parameter.
struct CDtuFieldBinding {
  EDtuPage page;
  int32_t record;     // sensor record 1..30 on EDtuPage::kSensorRecord, else 0
  int32_t controlId;  // resource id of the control on its page
  valueform::EValueForm form;
  // kCodedList: the entries with their device codes.
  std::span<const valueform::CCodedEntry> codes;
  // kIndex: the list entries; an entry's position is its value.
  std::span<const char* const> entries;
};

// One row of the value store as the listing and the file see it.
struct CDtuValueRowInfo {
  int32_t key;
  std::string_view label;  // empty only for the end row
};

class CDtuCatalogue : public CCommandCatalogue {
 public:
  // Keys with a meaning of their own.
  static constexpr int32_t kFirstParameterKey = 0;
  static constexpr int32_t kLastParameterKey = 446;
  static constexpr int32_t kSerialFormatKey = 5;
  static constexpr int32_t kWorkModeKey = 12;
  static constexpr int32_t kServerAddressKey = 14;
  static constexpr int32_t kServerPortKey = 15;
  static constexpr int32_t kExfunKey = 48;
  static constexpr int32_t kFirstSensorKey = 87;
  static constexpr int32_t kShowKey = 448;
  static constexpr int32_t kVersionKey = 449;
  static constexpr int32_t kSignalKey = 450;
  static constexpr int32_t kFactoryKey = 451;
  static constexpr int32_t kRestartKey = 452;
  static constexpr int32_t kHandshakeKey = 453;
  static constexpr int32_t kClockKey = 454;
  static constexpr int32_t kLanguageKey = 455;
  static constexpr int32_t kEndKey = 456;

  static constexpr int32_t kCommandRowCount = 455;
  static constexpr int32_t kValueRowCount = 449;  // the end row included
  static constexpr int32_t kSensorRecordCount = 30;
  static constexpr int32_t kSensorFamilyCount = 12;
  // A value is at most this many bytes; longer texts are cut.
  static constexpr std::size_t kValueLimit = 199;
  // A built command never exceeds this many characters.
  static constexpr std::size_t kCommandLimit = 254;

  // The show parser, run on the text received with an OK reply to
  // "AT+SHOW"; nonzero means success.
  using ReplyParser = std::function<int32_t(std::string_view received)>;

  CDtuCatalogue();
  CDtuCatalogue(const CDtuCatalogue&) = delete;
  CDtuCatalogue& operator=(const CDtuCatalogue&) = delete;

  // --- command table -------------------------------------------------------
  // The first command row with the key, nullptr when there is none. Every
  // row has one instance, "\r\nOK\r\n" and "\r\nERROR\r\n" as its replies,
  // and its device time-out (the timing profile scales it).
  const CCommandEntry* FindEntry(int32_t key) const;
  std::span<const CCommandEntry> CommandRows() const { return commandRows_; }
  // Installs the show parser for "AT+SHOW". Until one is installed an OK
  // reply to "AT+SHOW" counts as a failure, since nothing was stored.
  void SetShowParser(ReplyParser parser);

  // --- value store ---------------------------------------------------------
  // The stored value in page form: for key 5 the page form of the first
  // translation pair whose device form equals it, any other value as stored.
  // None when the key has no value row (device commands but 454, the end
  // row, unused keys).
  std::optional<std::string> GetValue(int32_t key) const;
  // Stores a page-form text: cut to its first 199 bytes, for key 5 turned
  // into the device form of the first pair whose page form equals it (any
  // other text unchanged). Does nothing when the key has no value row.
  void SetValue(int32_t key, std::string_view text);
  // The stored value exactly as held (device form), for the file writer and
  // for putting a value back after a failed write.
  std::optional<std::string> GetDeviceValue(int32_t key) const;
  // Stores a device-form text as it is (cut to 199 bytes, no translation):
  // what the listing parser and the file loader store.
  void StoreDeviceValue(int32_t key, std::string_view text);
  bool HasValueRow(int32_t key) const;
  // All values in device form, aligned with ValueRows(), taken under one lock.
  std::vector<std::string> SnapshotValues() const;

  // The command text, then the value in page form and "\r\n" when the key
  // has a value row ("\r\n" right after the command text for an empty value),
  // the command text and "\r\n" when it has none ("AT+SHOW\r\n"); empty when
  // the key has no command row.
  std::string BuildCommand(int32_t key) const;

  // --- the exchange's view (CCommandCatalogue); instance is always 0 ------
  const CCommandEntry* FindCommand(int key) const override;
  bool BuildCommand(int key, int instance, std::string& text) const override;
  int ParseReply(int key, const char* text, int length) override;

  // --- constant tables -----------------------------------------------------
  // The 449 value rows in store order, the end row (key 456, empty label) last.
  static std::span<const CDtuValueRowInfo> ValueRows();
  // The first value row (store order, end row skipped) whose show label is a
  // prefix of the line; nullptr when none is.
  static const CDtuValueRowInfo* MatchShowLabel(std::string_view line);
  // The show label of a key's value row; empty when it has none.
  static std::string_view LabelOf(int32_t key);
  // The page fields of a key: none for key 48, for keys above 446 and for
  // unused keys; two for keys 14 and 15 (network page first: it is the one
  // read back; the "Mqtt set" page second).
  static std::span<const CDtuFieldBinding> FieldsOf(int32_t key);
  // The 16 serial format pairs of key 5, in search order.
  static std::span<const valueform::CFormatPair> SerialFormatTable();
  // The work modes the program knows (key 12), alike in device and page form.
  static std::span<const char* const> WorkModeNames();

 private:
  // Row of `key` in the value store, -1 when it has none.
  static int32_t ValueRowOf(int32_t key);

  std::vector<CCommandEntry> commandRows_;
  std::array<int16_t, kEndKey + 1> commandIndex_;  // key -> row of commandRows_, -1 none
  ReplyParser showParser_;

  mutable std::mutex valuesMutex_;
  std::vector<std::string> values_;  // aligned with ValueRows()
};
