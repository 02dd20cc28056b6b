/*
 * Maps each (key, instance) to the page fields registered for it and tracks which fields hold
 * unsaved edits. Register hooks each field's edited callback to OnEdited. OnEdited keeps a set of
 * edited fields and a count per page, and emits the signals when either of them changes. Reads use
 * the first registered field; writes reach all of them.
 */
#include "pages/common/field_router.h"

CFieldRouter::CFieldRouter(QObject* parent) : QObject(parent) {}

void CFieldRouter::Register(int key, int instance, CPageField* field, const QString& page) {
  if (!field) return;
  fields_[{key, instance}].push_back({field, page});
  // This replaces any earlier onEditedChanged of the field, so a field registered twice reports
  // only under the page of its last registration.
  field->onEditedChanged = [this, field, page](bool edited) { OnEdited(field, page, edited); };
}

std::vector<CFieldRouter::CEntry>* CFieldRouter::Entries(int key, int instance) {
  const auto it = fields_.find({key, instance});
  return it == fields_.end() ? nullptr : &it->second;
}

CPageField* CFieldRouter::Field(int key, int instance) const {
  const auto it = fields_.find({key, instance});
  return it == fields_.end() || it->second.empty() ? nullptr : it->second.front().field;
}

std::optional<std::string> CFieldRouter::ReadPageField(int key, int instance) {
  std::vector<CEntry>* entries = Entries(key, instance);
  if (!entries || entries->empty()) return std::nullopt;
  CPageField* field = entries->front().field;
  // With the option on, a field never given a value and not edited reads as an empty string
  // instead of what its control shows.
  if (untouchedReadsEmpty_ && !field->Given() && !field->Edited()) return std::string();
  return field->Read();
}

void CFieldRouter::WritePageField(int key, int instance, const std::string& value) {
  std::vector<CEntry>* entries = Entries(key, instance);
  // Keys with no registered field are ignored.
  if (!entries) return;
  for (CEntry& entry : *entries) entry.field->Give(value);
}

void CFieldRouter::FillPageFields(const std::vector<CFieldValue>& values) {
  for (const CFieldValue& v : values) {
    std::vector<CEntry>* entries = Entries(v.key, v.instance);
    if (!entries) continue;
    for (CEntry& entry : *entries) {
      // A field that already reads the value keeps its display and takes it as given.
      if (entry.field->Given() && entry.field->Read() == v.value) {
        entry.field->Accept(v.value);
      } else {
        entry.field->Give(v.value);
      }
    }
  }
}

void CFieldRouter::AcceptPageFields(const std::vector<CFieldValue>& values) {
  for (const CFieldValue& v : values) {
    std::vector<CEntry>* entries = Entries(v.key, v.instance);
    if (!entries) continue;
    for (CEntry& entry : *entries) entry.field->Accept(v.value);
  }
}

void CFieldRouter::OnEdited(CPageField* field, const QString& page, bool edited) {
  // insert and erase report whether the set actually changed, so reporting the same state twice
  // leaves the counts alone.
  const bool changed = edited ? edited_.insert(field).second : edited_.erase(field) > 0;
  if (!changed) return;
  int& onPage = editedPerPage_[page];
  const bool pageWas = onPage > 0;
  onPage += edited ? 1 : -1;
  // For example, a page going from 0 to 1 edits emits true; going from 1 to 2 emits only the total
  // count.
  if (pageWas != (onPage > 0)) emit pageUnsavedChanged(page, onPage > 0);
  emit unsavedCountChanged(UnsavedCount());
}
