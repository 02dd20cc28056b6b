#include "ui/qt_prompts.h"

#include <QEventLoop>

CQtPrompts::CQtPrompts(QWidget* parent, CBlockingDispatch& dispatch, CUiQueue& queue)
    : parent_(parent), dispatch_(dispatch), queue_(queue) {}

CQtPrompts::~CQtPrompts() { CloseAll(); }

int CQtPrompts::RunBox(QMessageBox::Icon icon, const std::string& text, const std::string& caption,
                       QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons, parent_);
  open_.insert(&box);
  const int result = box.exec();
  open_.erase(&box);
  return result;
}

void CQtPrompts::ShowRestartPrompt(CPromptTicket ticket, const std::string& text, const std::string& caption) {
  if (!gate_.BeginShow(ticket)) return;  // the device answered before the box could open
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, parent_);
  restartBox_ = &box;
  open_.insert(&box);
  box.exec();
  open_.erase(&box);
  restartBox_ = nullptr;
  gate_.EndShow(ticket);
}

void CQtPrompts::CloseRestartPrompt(CPromptTicket ticket) {
  // Decided on the UI thread, where the box opens and closes: a close that
  // arrives before the box is remembered for its ticket only.
  queue_.Post([this, ticket] {
    if (gate_.Close(ticket) == CRestartPromptGate::kCloseOpenBox && restartBox_) restartBox_->done(QMessageBox::Ok);
  });
}

void CQtPrompts::ShowMessage(const std::string& text, const std::string& caption) {
  dispatch_.CallVoid([this, text, caption] { RunBox(QMessageBox::Information, text, caption, QMessageBox::Ok); });
}

bool CQtPrompts::Confirm(const std::string& text, const std::string& caption) {
  return dispatch_
      .Call<bool>([this, text, caption] {
        return RunBox(QMessageBox::Question, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
      })
      .value_or(false);
}

void CQtPrompts::CloseAll() {
  // done() ends each box's own loop; the copy, since ending one changes the set.
  const std::set<QMessageBox*> boxes = open_;
  for (QMessageBox* box : boxes) box->done(QMessageBox::Cancel);
}
