#include "terminal/page/log_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "ui/qt_ui_queue.h"

CLogView::CLogView(QWidget* parent) : QPlainTextEdit(parent) {
  // The log is the core's; typing into the mirror would only make it lie.
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // An undo stack would keep a second copy of every line ever shown.
  setUndoRedoEnabled(false);
  // No block limit: the core empties the log at its own size bound, and a
  // limit here would drop lines the log still holds.
  drainTimer_.setSingleShot(true);
  connect(&drainTimer_, &QTimer::timeout, this, &CLogView::DrainChunk);
}

QString CLogView::ToDisplayText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void CLogView::OnLogCleared() {
  PostToUi(this, [this] { TakeCleared(); });
}

void CLogView::OnLogAppended(const std::string& text) {
  // Converted on the calling thread: the UI thread only inserts.
  PostToUi(this, [this, shown = ToDisplayText(text)] { TakeAppended(shown); });
}

void CLogView::TakeCleared() {
  drainTimer_.stop();
  pending_.clear();
  pendingPos_ = 0;
  held_.clear();
  holding_ = false;
  clear();
}

void CLogView::TakeAppended(const QString& text) {
  if (text.isEmpty()) return;
  if (holding_) {
    held_.append(QStringView(pending_).mid(pendingPos_));
    pending_ = std::move(held_);
    pendingPos_ = 0;
    held_.clear();
    holding_ = false;
  } else if (pendingPos_ > 0 && pendingPos_ >= pending_.size() / 2) {
    // Shown text leaves the queue once it is half the queue: amortised
    // constant cost per character however long a flood lasts.
    pending_.remove(0, pendingPos_);
    pendingPos_ = 0;
  }
  pending_ += text;
  if (!drainTimer_.isActive()) drainTimer_.start(kBatchMs);
}

void CLogView::ClearDisplay() {
  // Lines not shown yet belong to the earlier log too.
  if (!holding_) {
    held_ = toPlainText();
    held_.append(QStringView(pending_).mid(pendingPos_));
  }
  holding_ = true;
  drainTimer_.stop();
  pending_.clear();
  pendingPos_ = 0;
  clear();
}

void CLogView::FlushPending() {
  drainTimer_.stop();
  if (PendingChars() > 0) InsertAtEnd(QStringView(pending_).mid(pendingPos_).toString());
  pending_.clear();
  pendingPos_ = 0;
}

void CLogView::DrainChunk() {
  if (PendingChars() == 0) return;
  int take = std::min(kChunkChars, PendingChars());
  if (take < PendingChars() && pending_.at(pendingPos_ + take - 1).isHighSurrogate()) --take;
  InsertAtEnd(QStringView(pending_).mid(pendingPos_, take).toString());
  pendingPos_ += take;
  if (pendingPos_ == pending_.size()) {
    pending_.clear();
    pendingPos_ = 0;
  } else {
    // Another turn of the event loop first, then the next chunk.
    drainTimer_.start(0);
  }
}

void CLogView::InsertAtEnd(const QString& text) {
  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  // The scroll bar counts wrapped lines, and an earlier block laid out for
  // the first time during the insertion changes its count: a reader who
  // scrolled away is kept on the block they were reading, not on a number.
  const QTextBlock top = firstVisibleBlock();
  const int topNumber = top.blockNumber();
  const int lineInTop = bar->value() - top.firstLineNumber();
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  if (atEnd) {
    bar->setValue(bar->maximum());
  } else {
    bar->setValue(document()->findBlockByNumber(topNumber).firstLineNumber() + lineInTop);
  }
}
