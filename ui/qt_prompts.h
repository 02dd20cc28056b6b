#pragma once
// The core's prompts as modal message boxes. The restart prompt is closed
// from the receive loop through its ticket: the close is decided on the UI
// thread and reaches the box of that ticket, as if OK had been pressed, and
// no other. Messages and questions asked from a core thread run their box
// on the UI thread through the blocking dispatch, so a stop releases the
// waiting thread at once; CloseAll then takes the boxes down.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <set>
#include <string>

#include "base/blocking_dispatch.h"
#include "base/prompts.h"

class CQtPrompts : public CPrompts {
 public:
  CQtPrompts(QWidget* parent, CBlockingDispatch& dispatch, CUiQueue& queue);
  ~CQtPrompts() override;

  void ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) override;
  void CloseRestartPrompt(CPromptTicket ticket) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  bool Confirm(const std::string& text, const std::string& caption) override;

  // UI thread: the window the boxes are centred on (made after the prompts).
  void SetParent(QWidget* parent) { parent_ = parent; }
  // UI thread: closes every box this object has open (the window is closing).
  void CloseAll();
  // UI thread: the boxes open now, newest last (for tests and CloseAll).
  int OpenBoxes() const { return static_cast<int>(open_.size()); }

 private:
  // UI thread; the box's button as QMessageBox::StandardButton.
  int RunBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption,
             QMessageBox::StandardButtons buttons);

  QPointer<QWidget> parent_;
  CBlockingDispatch& dispatch_;
  CUiQueue& queue_;
  CRestartPromptGate gate_;
  QPointer<QMessageBox> restartBox_;  // the open restart prompt
  std::set<QMessageBox*> open_;
};
