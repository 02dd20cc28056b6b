#pragma once
// The setting pages as the configurator's worker sees them: every call,
// and every batch as a whole, is one blocking round trip to the UI thread,
// where the pages live. Once a stop is requested a call returns at once
// with no value, so a worker never waits for a window that is closing.

#include <optional>
#include <string>
#include <vector>

#include "base/blocking_dispatch.h"
#include "configurator/seams.h"

// TPages: the program's page interface (CPageFields or one derived from it,
// whose extra calls a derived dispatcher forwards the same way).
template <typename TPages = CPageFields>
class CDispatchedPageFields : public TPages {
 public:
  using CFieldValue = CPageFields::CFieldValue;
  using CFieldRef = CPageFields::CFieldRef;

  // `pages` lives on the UI thread and outlives every call made here.
  CDispatchedPageFields(TPages& pages, CBlockingDispatch& dispatch) : pages_(pages), dispatch_(dispatch) {}

  std::optional<std::string> ReadPageField(int key, int instance) override {
    CPageFields* pages = &pages_;
    std::optional<std::optional<std::string>> answer = dispatch_.Call<std::optional<std::string>>(
        [pages, key, instance] { return pages->ReadPageField(key, instance); });
    return answer ? *answer : std::nullopt;
  }
  void WritePageField(int key, int instance, const std::string& value) override {
    CPageFields* pages = &pages_;
    dispatch_.CallVoid([pages, key, instance, value] { pages->WritePageField(key, instance, value); });
  }
  void FillPageFields(const std::vector<CFieldValue>& values) override {
    CPageFields* pages = &pages_;
    dispatch_.CallVoid([pages, values] { pages->FillPageFields(values); });
  }
  std::vector<std::optional<std::string>> ReadPageFields(const std::vector<CFieldRef>& fields) override {
    CPageFields* pages = &pages_;
    using CTexts = std::vector<std::optional<std::string>>;
    std::optional<CTexts> answer = dispatch_.Call<CTexts>([pages, fields] { return pages->ReadPageFields(fields); });
    return answer ? std::move(*answer) : CTexts(fields.size());
  }
  void AcceptPageFields(const std::vector<CFieldValue>& values) override {
    CPageFields* pages = &pages_;
    dispatch_.CallVoid([pages, values] { pages->AcceptPageFields(values); });
  }

 protected:
  TPages& pages_;
  CBlockingDispatch& dispatch_;
};
