#pragma once
// CSorrelGprsDlg, the RTU's data centres page: five centres (protocol,
// serial port, cache, offline storage, main and backup address with port),
// two DNS servers, the number of centres in use, the hidden local port, and
// the red note with the device's total cache size.

#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "pages/common/control_table.h"

class CSorrelGprsDlg : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCentreCount = 5;

  CSorrelGprsDlg(CFieldRouter& router, const QString& pageName, QWidget* parent = nullptr);

  // "Note: All cache sizes add no more than <total>", shown from the first complete read on.
  void ShowCacheNote(const std::string& text);
  QLabel* CacheNote() const { return note_; }
  // The control with resource id `id`, in whichever part of the page it sits.
  QWidget* Control(int id) const;

 private:
  std::vector<CControlSet> parts_;
  QLabel* note_ = nullptr;
};
