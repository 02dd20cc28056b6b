#pragma once
// Open and save file dialogs as a seam: the windows ask through this, the
// program answers with Qt's dialogs, tests answer with a path of their own.
// UI thread only. An empty path means the user cancelled.

#include <QFileDialog>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

struct CFileDialogRequest {
  std::string title;
  std::string filter;       // Qt filter text, e.g. "Firmware (*.bin)"
  std::string defaultName;  // save dialogs: the proposed file name
  std::string defaultSuffix;
};

class CFileDialogs {
 public:
  virtual ~CFileDialogs() = default;
  virtual std::string AskOpenPath(QWidget* parent, const CFileDialogRequest& request) = 0;
  // Save dialogs ask before replacing an existing file.
  virtual std::string AskSavePath(QWidget* parent, const CFileDialogRequest& request) = 0;
};

class CQtFileDialogs : public CFileDialogs {
 public:
  std::string AskOpenPath(QWidget* parent, const CFileDialogRequest& r) override {
    return QFileDialog::getOpenFileName(parent, QString::fromStdString(r.title), QString(),
                                        QString::fromStdString(r.filter))
        .toStdString();
  }
  std::string AskSavePath(QWidget* parent, const CFileDialogRequest& r) override {
    QFileDialog dialog(parent, QString::fromStdString(r.title), QString::fromStdString(r.defaultName),
                       QString::fromStdString(r.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(r.defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().front().toStdString();
  }
};

// Test double: answers with the queued paths (empty when none is left) and
// records what was asked.
class CScriptedFileDialogs : public CFileDialogs {
 public:
  void Queue(const std::string& path) { answers_.push_back(path); }
  std::string AskOpenPath(QWidget*, const CFileDialogRequest& r) override { return Answer(r); }
  std::string AskSavePath(QWidget*, const CFileDialogRequest& r) override { return Answer(r); }
  const std::vector<CFileDialogRequest>& Asked() const { return asked_; }

 private:
  std::string Answer(const CFileDialogRequest& r) {
    asked_.push_back(r);
    if (answers_.empty()) return std::string();
    std::string path = answers_.front();
    answers_.pop_front();
    return path;
  }
  std::deque<std::string> answers_;
  std::vector<CFileDialogRequest> asked_;
};
