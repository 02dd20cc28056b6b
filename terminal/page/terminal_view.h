#pragma once
// The debug terminal's receive area: a view drawn straight from a copy of
// the receive buffer, never a text document. In hexadecimal form a full
// buffer is 1.5 MB of text without a line break, which a text edit would lay
// out again on every append; this view draws only the rows on screen.
//
// Rows: in text form a row ends after a line feed (a CR before it is not
// drawn) or when it holds as many bytes as the view has columns; in hex form
// every row holds the same number of bytes, as many as fit the width. The
// vertical scroll bar counts rows. Memory: the bytes (at most the receive
// buffer's size) and, in text form only, the start of every row, extended
// as bytes arrive and rebuilt when the form or the width changes.
//
// The view follows the newest bytes unless the user scrolled away from the
// end; scrolling back to the end follows again. Selection and copy work on
// the bytes: what is copied is the selected bytes in the form shown.
//
// UI thread only. The owner hands new bytes at its own pace (the page does
// it at most about 30 times a second); each hand-over schedules one repaint.

#include <QAbstractScrollArea>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal_render.h"

class CTerminalView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CTerminalView(QWidget* parent = nullptr);

  // Replaces everything shown (after a restart, a Clear or a redraw).
  void SetBytes(std::string_view bytes);
  // Bytes that arrived after those shown.
  void AppendBytes(std::string_view bytes);
  void SetForm(EDisplayForm form);
  EDisplayForm Form() const { return form_; }
  const std::string& Bytes() const { return bytes_; }

  // Rows as laid out now, and the bytes each hex row holds (or the most a
  // text row holds).
  int RowCount() const;
  int BytesPerRow() const { return columns_; }
  // The rows on screen in the shown form, one line each (for tests and
  // accessibility).
  QString VisibleText() const;
  // The text of one row as drawn.
  QString RowText(int row) const;
  bool IsFollowingEnd() const { return follow_; }
  // Scrolls to the newest bytes and follows them again.
  void ScrollToEnd();

  // Selection in byte offsets [from, to) of the bytes shown.
  void SetSelection(int32_t from, int32_t to);
  void SelectAll();
  void ClearSelection();
  int32_t SelectionStart() const;
  int32_t SelectionEnd() const;
  bool HasSelection() const { return SelectionStart() != SelectionEnd(); }
  // The selected bytes in the shown form: hexadecimal as "41 00 42 ",
  // text as the bytes themselves (NUL as "#").
  QString SelectedText() const;
  void CopySelection() const;

  // How often the viewport was painted, and how many bytes the last paint
  // drew from (for the benchmark's display lag).
  uint64_t PaintCount() const { return paints_; }
  int32_t PaintedSize() const { return paintedSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // One row as drawn: each character with the byte where it starts and the
  // cell (column) where it is drawn, then the row's end. Every character
  // takes one cell, or two when the font draws it wide (CJK).
  struct CRowChar {
    char32_t code;
    int32_t byte;
    int32_t cell;
  };
  struct CRowLayout {
    std::vector<CRowChar> chars;
    int32_t endByte = 0;  // before the line end that is not drawn
    int32_t endCell = 0;
    QString Text() const;
  };
  // How the view's font draws a character: its glyph (0: another font must
  // draw it, through the text engine) and how many cells it takes.
  struct CGlyph {
    quint32 index = 0;
    int cells = 1;
  };

  void UpdateMetrics();
  // Rebuilds the row index from the bytes (form or width changed), keeping
  // the byte at the top of the view on screen unless following the end.
  void Relayout();
  // Extends the text form's row index over bytes that arrived.
  void IndexTextRows();
  // Sets the scroll bar's range (and, while following, its value) from the
  // rows. While bytes arrive this happens at most every kScrollBarSyncMs
  // (a scroll bar that changes 30 times a second is repainted for nobody),
  // and at once before the user touches the scroll bar.
  void UpdateScrollBar();
  void ScheduleScrollBarUpdate();
  int VisibleRows() const;
  int FirstVisibleRow() const;
  int32_t RowStart(int row) const;
  int32_t RowEnd(int row) const;  // past the row's last byte, line feed included
  int RowOfByte(int32_t offset) const;
  CRowLayout LayoutRow(int row) const;
  CGlyph GlyphOf(char32_t code) const;
  int32_t ByteAt(const QPoint& point) const;
  void ExtendSelectionTo(const QPoint& point);

  std::string bytes_;
  EDisplayForm form_ = EDisplayForm::kText;
  int columns_ = 16;
  // Text form: where each row starts; scanned_ is how far the last row has
  // been looked at for a line feed or the width limit.
  std::vector<int32_t> rowStarts_{0};
  int32_t scanned_ = 0;

  // Glyphs are placed by hand, so that drawing never runs the text shaper:
  // the printable ASCII characters from a table, others from a cache.
  QRawFont rawFont_;
  std::array<CGlyph, 128> ascii_{};
  mutable QHash<char32_t, CGlyph> others_;
  int cellWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  static constexpr int kMargin = 3;

  static constexpr int kScrollBarSyncMs = 200;
  bool follow_ = true;
  bool adjustingScrollBar_ = false;
  bool scrollBarStale_ = false;
  QTimer* scrollBarSync_ = nullptr;

  int32_t anchor_ = 0;  // selection: where the drag began
  int32_t cursor_ = 0;  // and where it is now
  bool selecting_ = false;

  uint64_t paints_ = 0;
  int32_t paintedSize_ = 0;
};
