#pragma once
// The page fields of one program, by catalogue key and instance: the pages
// register their fields here and the configurator reads and writes them
// through it (on the UI thread; the worker goes through a dispatch). It also
// keeps count of the fields that hold unsaved edits, per page and in all.
//
// One (key, instance) may have several fields (a parameter shown on two
// pages): writing fills all of them, reading takes the first registered.

#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "configurator/seams.h"
#include "pages/common/page_field.h"

class CFieldRouter : public QObject, public CPageFields {
  Q_OBJECT

 public:
  explicit CFieldRouter(QObject* parent = nullptr);

  // `page` names the page for the unsaved-edit marks. The field must outlive the router's use of it.
  void Register(int key, int instance, CPageField* field, const QString& page);
  // A field that was never given a value and was not touched has no value
  // to write (so a Save before any read sends nothing). Off: such a field
  // reads what its control shows.
  void SetUntouchedReadsEmpty(bool on) { untouchedReadsEmpty_ = on; }

  CPageField* Field(int key, int instance) const;
  int UnsavedCount() const { return static_cast<int>(edited_.size()); }

  // CPageFields, UI thread.
  std::optional<std::string> ReadPageField(int key, int instance) override;
  void WritePageField(int key, int instance, const std::string& value) override;
  void FillPageFields(const std::vector<CFieldValue>& values) override;
  void AcceptPageFields(const std::vector<CFieldValue>& values) override;

 signals:
  void unsavedCountChanged(int count);
  void pageUnsavedChanged(const QString& page, bool unsaved);

 private:
  struct CEntry {
    CPageField* field;
    QString page;
  };
  void OnEdited(CPageField* field, const QString& page, bool edited);
  std::vector<CEntry>* Entries(int key, int instance);

  std::map<std::pair<int, int>, std::vector<CEntry>> fields_;
  std::set<CPageField*> edited_;
  std::map<QString, int> editedPerPage_;
  bool untouchedReadsEmpty_ = false;
};
