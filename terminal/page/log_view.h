#pragma once
// The log window's text: an append-only mirror of a time-stamped log. The
// log's pieces arrive from any thread and are only posted here; on the UI
// thread they wait in a queue that a short single-shot timer drains, so a
// flood of lines costs one insertion and one repaint per batch and never
// holds the event loop for long. The view follows the end only while the
// user is at the end.

#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <string>

#include "base/log_text.h"

class CLogView : public QPlainTextEdit, public CLogSink {
  Q_OBJECT

 public:
  // How long lines gather before they are shown together.
  static constexpr int kBatchMs = 50;
  // Most characters inserted in one turn of the event loop; the rest waits
  // for the next turn, so input and painting are not held up by a flood.
  static constexpr int kChunkChars = 32 * 1024;

  explicit CLogView(QWidget* parent = nullptr);

  // CLogSink, any thread: posted, never run here.
  void OnLogCleared() override;
  void OnLogAppended(const std::string& text) override;

  // UI thread. Empties the display only: the log itself is unchanged, and
  // the next line shows it again in full, followed by that line.
  void ClearDisplay();
  // Shows everything queued now instead of at the next timer turn.
  void FlushPending();
  int PendingChars() const { return static_cast<int>(pending_.size()) - pendingPos_; }

  // The log's line breaks (CR LF, or a lone CR or LF) as the view's.
  static QString ToDisplayText(const std::string& text);

 private:
  void TakeCleared();
  void TakeAppended(const QString& text);
  void DrainChunk();
  void InsertAtEnd(const QString& text);

  QTimer drainTimer_;
  // Text received and not yet shown, from pendingPos_ on.
  QString pending_;
  int pendingPos_ = 0;
  // After ClearDisplay: what was on display, shown again with the next line.
  QString held_;
  bool holding_ = false;
};
