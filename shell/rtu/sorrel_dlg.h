#pragma once
// The configurator window: the page frame that holds the setting pages, the
// two rows of configuration buttons, and the progress of an action that
// sends several commands. It is the configurator's view: calls from any
// thread are posted to the UI thread in order, log lines go on to the log
// window. The buttons act on the session's configurator; the configuration
// file buttons go through the program's file functions, so the DTU window
// can share this one.

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "configurator/configurator.h"
#include "configurator/seams.h"
#include "ui/file_dialogs.h"

// What the window does with configuration files.
struct CConfigFileButtons {
  std::function<std::string()> buildText;                 // the file's text; empty: nothing to save
  std::function<bool(const std::string& path)> save;      // writes it and says how it went
  std::function<bool(const std::string& path)> load;      // reads it and starts the apply step
  CFileDialogRequest saveDialog;
  CFileDialogRequest loadDialog;
};

class CSorrelDlg : public QWidget, public CConfiguratorView {
  Q_OBJECT

 public:
  // Button ids of the window.
  enum EButtonId {
    kReloadId = 1030,
    kSaveId = 1031,
    kLoadId = 1032,
    kDirectConfigId = 1033,
    kFactoryId = 1036,
    kSaveConfigId = 1039,
    kRestartId = 1040,
    kLogToggleId = 1041,
    kLoadConfigId = 1045,
    kFrameId = 1007,
  };

  explicit CSorrelDlg(QWidget* parent = nullptr);
  ~CSorrelDlg() override;

  // UI thread, once the session exists. The log window is shown and hidden
  // by "<<"/">>"; the sink receives the configurator's log lines.
  void Attach(CConfigurator* core, CFileDialogs* dialogs, CConfigFileButtons files, QWidget* logWindow,
              CLogSink* logSink);
  // The group box the setting pages live in.
  QGroupBox* Frame() const { return frame_; }
  QPushButton* Button(int id) const;

  // CConfiguratorView: any thread; posted.
  void OnLogCleared() override;
  void OnLogAppended(const std::string& text) override;
  void ApplyButtonMode(EButtonMode mode) override;
  void ShowCacheNote(const std::string& text) override;
  void EnableClockControls(bool enable) override;
  void ShowProgress(int done, int total) override;

  // UI-thread side of the two calls the pages take over.
  std::function<void(const std::string&)> onCacheNote;
  std::function<void(bool)> onClockControls;

 signals:
  // The tree may not be used while the configurator waits or works.
  void navigationLocked(bool locked);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetMode(EButtonMode mode);
  void OnReload();
  void OnSaveConfig();
  void OnLoadConfig();
  void OnLogToggle();
  void SyncLogWindow();

  CConfigurator* core_ = nullptr;
  CFileDialogs* dialogs_ = nullptr;
  CConfigFileButtons files_;
  QWidget* logWindow_ = nullptr;
  CLogSink* logSink_ = nullptr;

  QGroupBox* frame_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  QProgressBar* progress_ = nullptr;
  bool inReload_ = false;
};
