#pragma once
// CLindenDlg, the DTU program's configurator window: the shared window with
// the DTU's buttons, the configuration file's path box and "Browse..", and
// the five DTU setting pages in its frame, one shown at a time.
//
// Unlike the RTU program, choosing a configuration file ("Browse..") and
// loading it ("Load Config", the path box's file) are two steps, and "Save"
// first copies the "Mqtt set" page's server fields to the network page.

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QString>
#include <memory>

#include "dtu_configurator/dtu_profile.h"
#include "pages/common/configurator_window.h"
#include "pages/common/page_stack.h"
#include "pages/dtu/linden_page_set.h"

class CLindenDlg : public CConfiguratorWindow {
  Q_OBJECT

 public:
  enum EControlId {
    kReloadId = 1030,
    kSaveId = 1031,
    kLoadId = 1032,
    kFactoryId = 1036,
    kBrowseId = 1037,
    kPathId = 1038,
    kSaveConfigId = 1039,
    kRestartId = 1040,
    kLoadConfigId = 1045,
    kLogToggleId = 1117,
  };

  explicit CLindenDlg(QWidget* parent = nullptr);

  // UI thread, once the session exists.
  void AttachDtu(CConfigurator* core, CDtuProfile* profile, CFileDialogs* dialogs, CConfigFileButtons files,
                 QWidget* logWindow, CLogSink* logSink);

  CLindenPageSet& Pages() { return *pages_; }
  QLineEdit* PathBox() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }
  // A tree item's text: shows the log window and the page it names; any
  // other text shows no page.
  void ShowPage(const QString& treeText);
  // Every tree selection hides the basic settings page; only its own item shows it again.
  void HideBasicPage();
  // The setting page shown now; nullptr when none is.
  QWidget* ShownPage() const;

 protected:
  void OnButton(EConfigButton does) override;

 private:
  void OnSave();
  void OnBrowse();
  void OnLoadConfig();

  CConfigurator* core_ = nullptr;
  CDtuProfile* profile_ = nullptr;
  CFileDialogs* dialogs_ = nullptr;
  CConfigFileButtons files_;
  QWidget* logWindow_ = nullptr;

  CLindenPageSet* pages_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  std::unique_ptr<CPageStack> stack_;
};
