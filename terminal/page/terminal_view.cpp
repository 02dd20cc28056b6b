/*
 * Draws a byte stream as a scrollable monospaced terminal, as text rows or as hex rows, keeping no
 * layout but an index of where text rows start. AppendBytes and SetBytes extend or replace bytes_,
 * IndexTextRows extends rowStarts_ from scanned_ on, and paintEvent lays out only the visible rows
 * through LayoutRow, drawing every glyph in one run from caches that UpdateMetrics rebuilds per
 * font. During a flood the scroll bar is updated lazily through a short timer, while follow_ keeps
 * the view pinned to the end; any user action on the scroll bar first brings it up to date. A
 * selection is a pair of byte offsets, anchor_ and cursor_, mapped to cells row by row.
 */
#include "terminal/page/terminal_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "terminal/receive_buffer.h"

namespace {

constexpr char16_t kMiddleDot = 0x00B7;  // drawn for control bytes other than NUL, tab, CR, LF
constexpr char16_t kReplacement = 0xFFFD;

// Continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of a well-formed UTF-8 sequence at data[0..available), and
// its length; 0 when the bytes there are not one (then the lead byte is shown
// on its own as a replacement character).
int DecodeUtf8(const unsigned char* data, int32_t available, char32_t& codePoint) {
  const unsigned char lead = data[0];
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 could only begin overlong two-byte forms, and leads above F4 would exceed U+10FFFF;
  // both fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the row end is not decoded: its lead byte shows as a replacement, and
  // each continuation byte after it does too, since none is a valid lead.
  if (available < length) return 0;
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(data[i])) return 0;
    value = (value << 6) | (data[i] & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. Example: E0 80 80 decodes to 0,
  // below the 0x800 minimum, so it is refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

}  // namespace

CTerminalView::CTerminalView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // paintEvent fills every pixel it is asked for: nothing behind the
  // viewport needs painting first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The buffer's whole size once, so appends never reallocate past it.
  bytes_.reserve(CTerminalReceiveBuffer::kReceiveBufferSize);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Only scrolls the view did not make itself set follow_: at the bottom the view follows new
    // bytes, anywhere else it stays put.
    if (!adjustingScrollBar_) follow_ = value >= verticalScrollBar()->maximum();
  });
  // The filter lets user input on the scroll bar refresh a stale range first.
  verticalScrollBar()->installEventFilter(this);
  scrollBarSync_ = new QTimer(this);
  scrollBarSync_->setSingleShot(true);
  scrollBarSync_->setInterval(kScrollBarSyncMs);
  connect(scrollBarSync_, &QTimer::timeout, this, [this] { UpdateScrollBar(); });
  UpdateMetrics();
  UpdateScrollBar();
}

void CTerminalView::SetBytes(std::string_view bytes) {
  bytes_.assign(bytes);
  // The selection collapses to offset 0 and the row index restarts; follow_ is forced on only for
  // empty content, otherwise it keeps its value.
  anchor_ = cursor_ = 0;
  selecting_ = false;
  if (bytes_.empty()) follow_ = true;
  rowStarts_.assign(1, 0);
  scanned_ = 0;
  if (form_ == EDisplayForm::kText) IndexTextRows();
  UpdateScrollBar();
  viewport()->update();
}

void CTerminalView::AppendBytes(std::string_view bytes) {
  if (bytes.empty()) return;
  // Only the last row can grow on an append, so it is the first row that can change; rows above it
  // keep their starts.
  const int firstChanged = RowCount() - 1;
  bytes_.append(bytes);
  if (form_ == EDisplayForm::kText) IndexTextRows();
  // The range is refreshed only after kScrollBarSyncMs, so a burst of small appends costs one
  // update; meanwhile FirstVisibleRow ignores the stale bar while following.
  ScheduleScrollBarUpdate();
  // Rows below the view need no repaint while the user reads older ones.
  if (follow_ || firstChanged < FirstVisibleRow() + VisibleRows() + 1) viewport()->update();
}

void CTerminalView::SetForm(EDisplayForm form) {
  if (form == form_) return;
  form_ = form;
  // Switching form changes the column count, so the rows are rebuilt around the current top byte.
  UpdateMetrics();
  Relayout();
}

int CTerminalView::RowCount() const {
  if (form_ == EDisplayForm::kText) return static_cast<int>(rowStarts_.size());
  const auto size = static_cast<int32_t>(bytes_.size());
  // Hex rows hold columns_ bytes, rounded up, and an empty buffer still counts one row. Example:
  // 100 bytes at 16 columns give 7 rows.
  return std::max(1, (size + columns_ - 1) / columns_);
}

QString CTerminalView::VisibleText() const {
  QStringList rows;
  const int first = FirstVisibleRow();
  // Only whole visible rows; the partly shown bottom row is left out.
  const int last = std::min(RowCount(), first + VisibleRows());
  for (int row = first; row < last; ++row) rows.append(RowText(row));
  return rows.join(QLatin1Char('\n'));
}

QString CTerminalView::RowText(int row) const {
  if (row < 0 || row >= RowCount()) return QString();
  return LayoutRow(row).Text();
}

QString CTerminalView::CRowLayout::Text() const {
  QString text;
  text.reserve(static_cast<qsizetype>(chars.size()));
  for (const CRowChar& c : chars) text.append(QString::fromUcs4(&c.code, 1));
  return text;
}

void CTerminalView::ScrollToEnd() {
  follow_ = true;
  UpdateScrollBar();
  viewport()->update();
}

void CTerminalView::SetSelection(int32_t from, int32_t to) {
  const auto size = static_cast<int32_t>(bytes_.size());
  // anchor_ is the fixed end and cursor_ the moving end; either may be the smaller.
  anchor_ = std::clamp(from, 0, size);
  cursor_ = std::clamp(to, 0, size);
  viewport()->update();
}

void CTerminalView::SelectAll() { SetSelection(0, static_cast<int32_t>(bytes_.size())); }

void CTerminalView::ClearSelection() { SetSelection(cursor_, cursor_); }

int32_t CTerminalView::SelectionStart() const { return std::min(anchor_, cursor_); }

int32_t CTerminalView::SelectionEnd() const { return std::max(anchor_, cursor_); }

QString CTerminalView::SelectedText() const {
  const std::string_view slice =
      std::string_view(bytes_).substr(static_cast<std::size_t>(SelectionStart()),
                                      static_cast<std::size_t>(SelectionEnd() - SelectionStart()));
  // The selected bytes are rendered again through RenderHex or RenderText, not taken from the
  // drawn cells.
  if (form_ == EDisplayForm::kHex) return QString::fromLatin1(RenderHex(slice));
  return QString::fromUtf8(RenderText(slice));
}

void CTerminalView::CopySelection() const {
  if (!HasSelection()) return;
  QGuiApplication::clipboard()->setText(SelectedText());
}

// Callers must follow it with Relayout or UpdateScrollBar, since the row count can change with
// columns_ or line height.
void CTerminalView::UpdateMetrics() {
  const QFontMetrics metrics(font());
  rawFont_ = QRawFont::fromFont(font());
  lineHeight_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  cellWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  others_.clear();
  for (char32_t code = 0; code < 128; ++code) {
    ascii_[code] = CGlyph{};
    // Control characters and characters the raw font lacks keep index 0, which paintEvent draws
    // through drawText instead.
    if (code < 0x20 || code == 0x7F || !rawFont_.isValid() || !rawFont_.supportsCharacter(code)) continue;
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(QString(QChar(static_cast<char16_t>(code))));
    if (glyphs.size() == 1) ascii_[code].index = glyphs.front();
  }
  const int available = std::max(0, viewport()->width() - 2 * kMargin);
  int columns = available / cellWidth_;
  if (form_ == EDisplayForm::kHex) {
    // Each hex byte takes three cells: two digits and a space. Example: 700 pixels with 8-pixel
    // cells give 29 columns, cut to 24, three groups of eight.
    columns = available / (3 * cellWidth_);
    // Rows of whole groups of eight (or four) bytes read more easily.
    if (columns >= 16) {
      columns -= columns % 8;
    } else if (columns >= 8) {
      columns -= columns % 4;
    }
  }
  // At least one column, so the divisions by columns_ hold even for a zero-width viewport.
  columns_ = std::max(1, columns);
}

// A non-ASCII character is measured once and cached; an advance above 1.5 cells makes it a
// two-cell character, anything else takes one cell.
CTerminalView::CGlyph CTerminalView::GlyphOf(char32_t code) const {
  if (code < 128) return ascii_[code];
  const auto known = others_.constFind(code);
  if (known != others_.constEnd()) return *known;
  // The cache stays small: a stream of ever new characters starts it afresh.
  if (others_.size() >= 4096) others_.clear();
  CGlyph glyph;
  const QString text = QString::fromUcs4(&code, 1);
  qreal advance = 0;
  if (rawFont_.isValid() && rawFont_.supportsCharacter(code)) {
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(text);
    if (glyphs.size() == 1) {
      glyph.index = glyphs.front();
      const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
      advance = advances.isEmpty() ? cellWidth_ : advances.front().x();
    }
  }
  if (glyph.index == 0) advance = QFontMetricsF(font()).horizontalAdvance(text);  // a fallback font's width
  glyph.cells = advance > 1.5 * cellWidth_ ? 2 : 1;
  others_.insert(code, glyph);
  return glyph;
}

void CTerminalView::Relayout() {
  // The byte at the top of the view is taken before the rows are rebuilt and mapped back to a row
  // afterwards, so the reader stays on the same text across a change of columns or form.
  const bool follow = follow_;
  const int32_t topByte = RowStart(std::min(FirstVisibleRow(), RowCount() - 1));
  if (form_ == EDisplayForm::kText) {
    rowStarts_.assign(1, 0);
    scanned_ = 0;
    IndexTextRows();
  }
  UpdateScrollBar();
  if (!follow) {
    // adjustingScrollBar_ keeps the valueChanged handler from recomputing follow_ on this
    // programmatic move.
    adjustingScrollBar_ = true;
    verticalScrollBar()->setValue(RowOfByte(topByte));
    adjustingScrollBar_ = false;
    follow_ = false;
  }
  viewport()->update();
}

// Rows are indexed incrementally: scanning resumes at scanned_ inside the last row. A row ends
// after a LF or once it holds columns_ bytes, so a row of multibyte characters shows fewer
// characters than columns_.
void CTerminalView::IndexTextRows() {
  const auto size = static_cast<int32_t>(bytes_.size());
  const char* data = bytes_.data();
  int32_t rowStart = rowStarts_.back();
  int32_t at = scanned_;
  while (at < size) {
    const int32_t limit = rowStart + columns_;  // the first byte that no longer fits
    const int32_t searchEnd = std::min(size, limit);
    if (at < searchEnd) {
      const void* lineFeed = std::memchr(data + at, '\n', static_cast<std::size_t>(searchEnd - at));
      if (lineFeed != nullptr) {
        // The row ends just after the LF, and the next row starts there.
        at = static_cast<int32_t>(static_cast<const char*>(lineFeed) - data) + 1;
        rowStart = at;
        rowStarts_.push_back(rowStart);
        continue;
      }
      at = searchEnd;
    }
    if (at < limit) break;  // the last row is not full yet
    if (limit >= size) break;  // full, but what follows it has not arrived
    // The row is full. A line end right behind it still belongs to it, so
    // that a line exactly as wide as the view leaves no empty row.
    int32_t next = limit;
    if (data[limit] == '\n') {
      next = limit + 1;
    } else if (data[limit] == '\r') {
      if (limit + 1 >= size) break;  // wait for the byte after the CR
      if (data[limit + 1] == '\n') next = limit + 2;
    }
    if (next == limit) {
      // Never split a UTF-8 sequence over two rows.
      int32_t back = limit;
      // Steps back over continuation bytes, at most three, the most a sequence has after its lead,
      // and never to the row's first byte. Example: with row start 0 and limit 10, bytes 9..11
      // being E4 B8 AD, back moves from 10 to 9, a lead byte, so the row ends at 9 and the next
      // starts with E4. If only continuation bytes are found, the row is cut at the limit.
      while (back > rowStart + 1 && back > limit - 3 && IsContinuation(static_cast<unsigned char>(data[back])))
        --back;
      if (!IsContinuation(static_cast<unsigned char>(data[back]))) next = back;
    }
    at = next;
    rowStart = next;
    rowStarts_.push_back(rowStart);
  }
  // scanned_ can stop short of the end, for example before a CR at the column limit that waits for
  // its next byte; the next append resumes there.
  scanned_ = at;
}

void CTerminalView::ScheduleScrollBarUpdate() {
  scrollBarStale_ = true;
  if (!scrollBarSync_->isActive()) scrollBarSync_->start();
}

// The range is rows minus one page, so the maximum shows the last full page; adjustingScrollBar_
// keeps these changes from touching follow_ and from repainting through scrollContentsBy.
void CTerminalView::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  scrollBarStale_ = false;
  adjustingScrollBar_ = true;
  bar->setSingleStep(1);
  bar->setPageStep(VisibleRows());
  bar->setRange(0, std::max(0, RowCount() - VisibleRows()));
  if (follow_) bar->setValue(bar->maximum());
  adjustingScrollBar_ = false;
}

int CTerminalView::VisibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }

int CTerminalView::FirstVisibleRow() const {
  // While following, the rows at the end, whatever a stale scroll bar says.
  if (follow_) return std::max(0, RowCount() - VisibleRows());
  // Clamped so that a value left over from a larger range still names an existing row.
  return std::min(verticalScrollBar()->value(), RowCount() - 1);
}

int32_t CTerminalView::RowStart(int row) const {
  if (form_ == EDisplayForm::kText) return rowStarts_[static_cast<std::size_t>(row)];
  return std::min(static_cast<int32_t>(bytes_.size()), row * columns_);
}

int32_t CTerminalView::RowEnd(int row) const {
  const auto size = static_cast<int32_t>(bytes_.size());
  if (form_ == EDisplayForm::kText) {
    const auto next = static_cast<std::size_t>(row) + 1;
    return next < rowStarts_.size() ? rowStarts_[next] : size;
  }
  return std::min(size, (row + 1) * columns_);
}

// For text, this is the last row starting at or before offset. Example: starts {0, 12, 30} and
// offset 20 give row 1.
int CTerminalView::RowOfByte(int32_t offset) const {
  if (form_ == EDisplayForm::kHex) return std::min(offset / columns_, RowCount() - 1);
  const auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), offset);
  return std::max(0, static_cast<int>(it - rowStarts_.begin()) - 1);
}

// Rows are laid out on demand each time they are painted or hit-tested; each character records its
// first byte and its first cell.
CTerminalView::CRowLayout CTerminalView::LayoutRow(int row) const {
  CRowLayout layout;
  const int32_t start = RowStart(row);
  int32_t end = RowEnd(row);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
  int32_t cell = 0;
  if (form_ == EDisplayForm::kHex) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A byte's two digits and its space all point at that byte, so hit-testing and selection work
    // on whole bytes.
    layout.chars.reserve(static_cast<std::size_t>(end - start) * 3);
    for (int32_t i = start; i < end; ++i) {
      layout.chars.push_back({static_cast<char32_t>(kDigits[data[i] >> 4]), i, cell++});
      layout.chars.push_back({static_cast<char32_t>(kDigits[data[i] & 0x0F]), i, cell++});
      layout.chars.push_back({U' ', i, cell++});
    }
    layout.endByte = end;
    layout.endCell = cell;
    return layout;
  }
  // The line end is not drawn: LF and a CR before it.
  if (end > start && data[end - 1] == '\n') {
    --end;
    if (end > start && data[end - 1] == '\r') --end;
  }
  layout.chars.reserve(static_cast<std::size_t>(end - start));
  for (int32_t i = start; i < end;) {
    const unsigned char byte = data[i];
    if (byte < 0x80) {
      if (byte == '\r') {  // a CR on its own moves nothing on screen
        ++i;
        continue;
      }
      char32_t shown = byte;
      // NUL shows as '#', tab as a single space cell, and other controls as a middle dot.
      if (byte == 0) {
        shown = U'#';
      } else if (byte == '\t') {
        shown = U' ';
      } else if (byte < 0x20 || byte == 0x7F) {
        shown = kMiddleDot;
      }
      layout.chars.push_back({shown, i, cell});
      cell += GlyphOf(shown).cells;
      ++i;
      continue;
    }
    char32_t code = 0;
    // Decoding is bounded by the row end, so a sequence is never read past it.
    int length = DecodeUtf8(data + i, end - i, code);
    if (length == 0) {
      code = kReplacement;
      length = 1;
    }
    layout.chars.push_back({code, i, cell});
    cell += GlyphOf(code).cells;
    i += length;
  }
  layout.endByte = end;
  layout.endCell = cell;
  return layout;
}

// Maps a viewport point to the byte at the nearest character boundary; below the last row it gives
// the buffer's end.
int32_t CTerminalView::ByteAt(const QPoint& point) const {
  const int row = FirstVisibleRow() + std::max(0, point.y()) / lineHeight_;
  if (row >= RowCount()) return static_cast<int32_t>(bytes_.size());
  const CRowLayout layout = LayoutRow(row);
  // The character boundary nearest to x, in half cells.
  const int x2 = 2 * (point.x() - kMargin) / cellWidth_;
  for (std::size_t i = 0; i < layout.chars.size(); ++i) {
    const int32_t next = i + 1 < layout.chars.size() ? layout.chars[i + 1].cell : layout.endCell;
    if (x2 < layout.chars[i].cell + next) return layout.chars[i].byte;
  }
  // Past the last character, the row's end byte, which lies before any line end.
  return layout.endByte;
}

void CTerminalView::ExtendSelectionTo(const QPoint& point) {
  // Dragging past the top or bottom edge scrolls a row at a time.
  if (scrollBarStale_) UpdateScrollBar();
  QScrollBar* bar = verticalScrollBar();
  if (point.y() < 0) {
    bar->setValue(bar->value() - 1);
  } else if (point.y() > viewport()->height()) {
    bar->setValue(bar->value() + 1);
  }
  // Clamped into the viewport so ByteAt maps it to the top or bottom visible row.
  const QPoint inside(point.x(), std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
  cursor_ = ByteAt(inside);
  viewport()->update();
}

void CTerminalView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.fillRect(event->rect(), colours.base());
  painter.setFont(font());
  const QColor textColour = colours.text().color();
  const QColor selectedColour = colours.highlightedText().color();
  const int32_t selectionStart = SelectionStart();
  const int32_t selectionEnd = SelectionEnd();
  const int first = FirstVisibleRow();
  // One extra row covers a partly visible bottom row; only rows meeting the exposed rect are laid
  // out.
  const int last = std::min(RowCount(), first + VisibleRows() + 1);
  // Every glyph of the view in one run: one call into the paint engine.
  QList<quint32> glyphs;
  QList<QPointF> positions;
  QRegion selected;
  struct CFallback {
    QPoint at;
    char32_t code;
  };
  std::vector<CFallback> fallbacks;
  for (int row = first; row < last; ++row) {
    const int top = (row - first) * lineHeight_;
    if (!event->rect().intersects(QRect(0, top, viewport()->width(), lineHeight_))) continue;
    const CRowLayout layout = LayoutRow(row);
    const int baseline = top + ascent_;
    const int32_t from = std::max(selectionStart, RowStart(row));
    const int32_t to = std::min(selectionEnd, RowEnd(row));
    if (from < to) {
      // firstCell is the first character at or after from, and endCell is the first at or after
      // to; a selection reaching past the last character runs to endCell.
      int32_t firstCell = layout.endCell;
      int32_t endCell = layout.endCell;
      for (const CRowChar& c : layout.chars) {
        if (c.byte >= from && firstCell == layout.endCell) firstCell = c.cell;
        if (c.byte >= to) {
          endCell = c.cell;
          break;
        }
      }
      if (to > layout.endByte) ++endCell;  // a selected line end shows as one more cell
      const QRect cells(kMargin + firstCell * cellWidth_, top, (endCell - firstCell) * cellWidth_, lineHeight_);
      painter.fillRect(cells, colours.highlight());
      // The selected cells are collected so the glyphs can be drawn a second time in the
      // highlighted-text colour.
      selected += cells;
    }
    for (const CRowChar& c : layout.chars) {
      // Spaces, tabs and hex separators draw nothing over the filled background.
      if (c.code == U' ') continue;
      const CGlyph glyph = GlyphOf(c.code);
      const QPoint at(kMargin + c.cell * cellWidth_, baseline);
      // Index 0 means the raw font has no single glyph for this character.
      if (glyph.index != 0) {
        glyphs.append(glyph.index);
        positions.append(at);
      } else {
        fallbacks.push_back({at, c.code});
      }
    }
  }
  if (!glyphs.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.setPen(textColour);
    painter.drawGlyphRun(QPointF(0, 0), run);
    if (!selected.isEmpty()) {
      painter.save();
      painter.setClipRegion(selected);
      painter.setPen(selectedColour);
      // The same run drawn again, clipped to the selection, recolours the selected glyphs without
      // splitting the run.
      painter.drawGlyphRun(QPointF(0, 0), run);
      painter.restore();
    }
  }
  // Characters the view's font lacks: the text engine finds a font for them.
  for (const CFallback& c : fallbacks) {
    // A fallback character counts as selected when the top-left corner of its cell lies in the
    // selected region.
    painter.setPen(selected.contains(QPoint(c.at.x(), c.at.y() - ascent_)) ? selectedColour : textColour);
    painter.drawText(c.at, QString::fromUcs4(&c.code, 1));
  }
  ++paints_;
  paintedSize_ = static_cast<int32_t>(bytes_.size());
}

void CTerminalView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const int columns = columns_;
  UpdateMetrics();
  // Only a change of columns_ rebuilds the rows; a height change alone adjusts page size and
  // range.
  if (columns != columns_) {
    Relayout();
  } else {
    UpdateScrollBar();
  }
}

void CTerminalView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateMetrics();
    Relayout();
  }
}

void CTerminalView::scrollContentsBy(int, int) {
  // The scroll bar catching up with rows already on screen changes nothing.
  if (!adjustingScrollBar_) viewport()->update();
}

bool CTerminalView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && scrollBarStale_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        UpdateScrollBar();  // the user acts on the scroll bar as it really is
        break;
      default:
        break;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void CTerminalView::keyPressEvent(QKeyEvent* event) {
  if (scrollBarStale_) UpdateScrollBar();
  // Ctrl+Home sets the bar to 0, which ends following through valueChanged unless all rows fit;
  // Ctrl+End turns following back on.
  if (event == QKeySequence::Copy) {
    CopySelection();
  } else if (event == QKeySequence::SelectAll) {
    SelectAll();
  } else if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier)) {
    ScrollToEnd();
  } else if (event->key() == Qt::Key_Home && (event->modifiers() & Qt::ControlModifier)) {
    verticalScrollBar()->setValue(0);
  } else {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void CTerminalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const int32_t at = ByteAt(event->position().toPoint());
  // Shift keeps the anchor, so the click extends the existing selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
  cursor_ = at;
  selecting_ = true;
  viewport()->update();
}

void CTerminalView::mouseMoveEvent(QMouseEvent* event) {
  if (selecting_ && (event->buttons() & Qt::LeftButton)) ExtendSelectionTo(event->position().toPoint());
}

void CTerminalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  ExtendSelectionTo(event->position().toPoint());
  selecting_ = false;
}

void CTerminalView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // Copy is enabled only with a selection and Select All only with bytes; the shortcuts are shown
  // here and handled in keyPressEvent.
  QAction* copy = menu.addAction(tr("Copy"), this, [this] { CopySelection(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  QAction* all = menu.addAction(tr("Select All"), this, [this] { SelectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!bytes_.empty());
  menu.exec(event->globalPos());
}
