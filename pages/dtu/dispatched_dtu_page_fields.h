#pragma once
// The DTU pages as the configurator's worker sees them: the page calls and
// batches through the blocking dispatch, and the server-field copy of
// "Save" the same way.

#include "dtu_configurator/dtu_profile.h"
#include "ui/dispatched_page_fields.h"

class CDispatchedDtuPageFields : public CDispatchedPageFields<CDtuPageFields> {
 public:
  using CDispatchedPageFields<CDtuPageFields>::CDispatchedPageFields;

  void CopyMqttServerFields() override {
    CDtuPageFields* pages = &pages_;
    dispatch_.CallVoid([pages] { pages->CopyMqttServerFields(); });
  }
};
