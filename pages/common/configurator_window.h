#pragma once
// The configurator window of both programs: the page frame that holds the
// setting pages, the two rows of configuration buttons (which buttons, their
// captions and ids are the program's table), the progress of an action that
// sends several commands and the count of unsaved edits. It is the
// configurator's view: calls from any thread are posted to the UI thread in
// order, log lines go on to the log window. The buttons act on the
// session's configurator; the configuration file buttons go through the
// program's file functions.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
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

// What a button of the configurator window does.
enum class EConfigButton {
  kReload,        // Reload, or cancel the wait ("Cansel")
  kDirectConfig,  // the direct-entry sequence
  kSave,
  kLoad,
  kFactory,
  kRestart,
  kSaveConfig,
  kLoadConfig,
  kLogToggle,  // "<<" / ">>": hides or shows the log window
};

struct CConfigButtonDef {
  int id;
  const char* caption;
  EConfigButton does;
  int row;  // 0: the action row, 1: the file row
};

class CConfiguratorWindow : public QWidget, public CConfiguratorView {
  Q_OBJECT

 public:
  static constexpr int kFrameId = 1007;

  CConfiguratorWindow(std::span<const CConfigButtonDef> buttons, QWidget* parent = nullptr);
  ~CConfiguratorWindow() override;

  // UI thread, once the session exists. The log window is shown and hidden
  // by "<<"/">>"; the sink receives the configurator's log lines.
  void Attach(CConfigurator* core, CFileDialogs* dialogs, CConfigFileButtons files, QWidget* logWindow,
              CLogSink* logSink);
  // The group box the setting pages live in.
  QGroupBox* Frame() const { return frame_; }
  QPushButton* Button(int id) const;
  QPushButton* Button(EConfigButton does) const;
  // A widget of the program's own in the file row, before the progress bar.
  void AddToFileRow(QWidget* widget);
  // "n unsaved changes" under the frame; hidden at 0.
  void SetUnsavedCount(int count);
  QLabel* UnsavedLabel() const { return unsaved_; }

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
  // What a button does; a program may do some of them its own way.
  virtual void OnButton(EConfigButton does);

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
  std::map<EConfigButton, QPushButton*> byAction_;
  QHBoxLayout* fileRow_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* unsaved_ = nullptr;
  bool inReload_ = false;
};
