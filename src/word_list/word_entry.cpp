#include "word_list/word_entry.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "widgets/keycaps.h"
#include "widgets/modal_block.h"
#include "widgets/plain_tooltip.h"
#include "word_list/row_look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>

// Room the row's layout keeps for a part the row draws itself: sized as a
// widget of that part would ask (a label as wide as its text, the remove
// button 22 x 22), and placed as the layout would place such a widget.
class WordEntry::PartRoom : public QLayoutItem {
 public:
  PartRoom(QSize minimum, QSize hint, QSize maximum) : _min(minimum), _hint(hint), _max(maximum) {}

  void set_sizes(QSize minimum, QSize hint, QSize maximum) {
    _min = minimum;
    _hint = hint;
    _max = maximum;
  }
  QSize sizeHint() const override { return _hint; }
  QSize minimumSize() const override { return _min; }
  QSize maximumSize() const override { return _max; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return false; }
  QRect geometry() const override { return _rect; }
  void setGeometry(const QRect& rect) override {
    // A part no bigger than its maximum, centred in the room it is given.
    const QSize size = rect.size().boundedTo(_max);
    _rect = QRect(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2,
                  size.width(), size.height());
  }

 private:
  QSize _min;
  QSize _hint;
  QSize _max;
  QRect _rect;
};

namespace {

// The start of the row's accessible name; the spoken label follows.
const QString REMOVE_PREFIX = QStringLiteral("Remove ");

// The row as a screen reader sees it: a button that removes its word. Its
// Press is refused while a modal dialog blocks the row's window, as a click
// is.
class RowAccessible : public QAccessibleWidget {
 public:
  explicit RowAccessible(WordEntry* row) : QAccessibleWidget(row, QAccessible::Button) {}

  QStringList actionNames() const override {
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
  }
  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::pressAction()) {
      if (!blocked_by_modal(widget())) static_cast<WordEntry*>(widget())->press_remove();
    } else {
      QAccessibleWidget::doAction(action);
    }
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == QAccessibleActionInterface::pressAction()) return {QStringLiteral("Delete"), QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(action);
  }
  // The name from the row as it is now, also before a renumbering has
  // reached its accessible name (see WordEntry::set_badge).
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return REMOVE_PREFIX + static_cast<WordEntry*>(widget())->spoken_label();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* row_accessible(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String(WordEntry::staticMetaObject.className()) || !object || !object->isWidgetType())
    return nullptr;
  return new RowAccessible(static_cast<WordEntry*>(object));
}

// "3 Across" for a numbered placed row, "?" otherwise.
QString badge_text_of(bool placed, int number, const QString& direction_label) {
  return (placed && number > 0) ? QString::number(number) + QLatin1Char(' ') + direction_label : QStringLiteral("?");
}

// What an empty clue field shows.
QString placeholder_of(bool placed) {
  return placed ? QStringLiteral("Write a clue...") : QStringLiteral("Write a clue (will apply when placed)...");
}

const QString SEP_TEXT = QStringLiteral("\u00B7");
const QString REMOVE_TEXT = QStringLiteral("x");
constexpr int SEP_WIDTH = 10;
constexpr int BADGE_WIDTH = 78;
constexpr int BUTTON_SIZE = 22;
constexpr int UNLIMITED = QWIDGETSIZE_MAX;

// The alignment flags a one-line text label draws its text with.
int text_flags(const QString& text, Qt::Alignment alignment) {
  const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  return int(QStyle::visualAlignment(direction, alignment)) | Qt::TextExpandTabs |
         (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
}

// The size a one-line text label asks for, given `width` to lay its text out in.
QSize text_size(const QFont& font, const QString& text, Qt::Alignment alignment, int width) {
  const int flags = text_flags(text, alignment) & ~(Qt::AlignVCenter | Qt::AlignHCenter);
  return QFontMetrics(font).boundingRect(0, 0, width, 2000, flags, text).size();
}

// The height a one-line label of the dot would ask for.
int sep_height(const QFont& font) {
  return QFontMetrics(font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignCenter, SEP_TEXT).height();
}

// The badge's room: its fixed width, as high as its text. The heights are
// kept by font and text: a new layout gives rows the numbers that other rows
// had, and measuring the text was most of the time a renumbering of
// thousands of rows took. (Rows live on the window's thread alone.)
QSize badge_size(const QFont& font, const QString& text) {
  static QFont measured_with;
  static QHash<QString, int> heights;
  constexpr qsizetype MAX_KEPT = 100000;
  if (font != measured_with || heights.size() >= MAX_KEPT) {
    heights.clear();
    measured_with = font;
  }
  auto found = heights.constFind(text);
  if (found == heights.constEnd())
    found = heights.insert(text, text_size(font, text, Qt::AlignRight | Qt::AlignVCenter, BADGE_WIDTH).height());
  return {BADGE_WIDTH, *found};
}

}  // namespace

WordEntry::WordEntry(const QString& display_text, int number, const QString& direction_label, bool placed,
                     const QString& clue, const Theme* theme, QWidget* parent)
    : _display_text(display_text), _placed(placed) {
  static const bool accessible_rows = [] {
    QAccessible::installFactory(&row_accessible);
    return true;
  }();
  Q_UNUSED(accessible_rows);
  _theme = theme ? theme : &ThemeManager::instance()->current();
  // The border is drawn as the row's look gives it (see paintEvent); the
  // frame only keeps the contents clear of it.
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(RowLook::of(*_theme)->row_frame_width());
  // The remove button's hover look and cursor follow the mouse. In the focus
  // chain the row stands where a remove button would: Shift+Tab from the
  // clue field reaches it, and Delete or Space removes the phrase.
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);

  // The rows share one badge font while it stays the same: telling shared
  // fonts apart takes nothing, which the badge sizes' cache does for each
  // row of a renumbering.
  static QFont shared_badge_font;
  _badge_font = ui_font(10, QFont::Bold).resolve(font());
  if (_badge_font == shared_badge_font)
    _badge_font = shared_badge_font;
  else
    shared_badge_font = _badge_font;
  _phrase_font = ui_font(12, QFont::DemiBold).resolve(font());
  _count_font = ui_font(10).resolve(font());
  _button_font = ui_font(11, QFont::Bold).resolve(font());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 5, 8, 5);
  outer->setSpacing(3);

  auto* top = new QHBoxLayout();
  top->setSpacing(6);

  _badge_text = badge_text_of(placed, number, direction_label);
  const QSize badge = badge_size(_badge_font, _badge_text);
  _badge_room = new PartRoom(badge, badge, {BADGE_WIDTH, UNLIMITED});
  top->addItem(_badge_room);

  // The dot between the badge and the phrase goes in the room kept for it
  // here. A layout puts no spacing after a spacer item, so the room
  // includes it.
  _sep_item = new QSpacerItem(SEP_WIDTH + top->spacing(), sep_height(ui_font(12, QFont::Normal).resolve(font())),
                              QSizePolicy::Fixed, QSizePolicy::Minimum);
  top->addItem(_sep_item);

  // A phrase longer than the row ends in "…", so the letter count and the
  // remove button stay in view; the whole phrase is then its tool tip. It
  // may shrink to one letter and the ellipsis.
  const QSize phrase = text_size(_phrase_font, display_text, Qt::AlignLeft | Qt::AlignVCenter, 2000);
  const int least = std::min(phrase.width(), QFontMetrics(_phrase_font).horizontalAdvance(QStringLiteral("Mm\u2026")));
  _phrase_room = new PartRoom({least, phrase.height()}, phrase, {UNLIMITED, UNLIMITED});
  top->addItem(_phrase_room);

  const qsizetype grid_len = text::length(QString(display_text).remove(QLatin1Char(' ')));
  _count_text = QLatin1Char('(') + QString::number(grid_len) + QLatin1Char(')');
  const QSize count = text_size(_count_font, _count_text, Qt::AlignLeft | Qt::AlignVCenter, 2000);
  _count_room = new PartRoom(count, count, {UNLIMITED, UNLIMITED});
  top->addItem(_count_room);

  top->addStretch(1);
  const QSize button(BUTTON_SIZE, BUTTON_SIZE);
  _button_room = new PartRoom(button, button, button);
  top->addItem(_button_room);

  outer->addLayout(top);

  _clue_input = new FittingLineEdit(clue);
  _clue_input->setCursorPosition(0);
  _clue_input->setPlaceholderText(placeholder_of(placed));
  _clue_input->setFont(ui_font(10));
  // 26 pixels high, or as much higher as a clue in a tall script (Myanmar,
  // Tibetan) needs; the row follows.
  _clue_input->set_least_height(26);
  connect(_clue_input, &QLineEdit::editingFinished, this, [this] { emit clue_changed(); });
  connect(_clue_input, &QLineEdit::textChanged, this, [this] { _clue_edited = true; });
  // A clue set whole by assistive technology into a field that is not being
  // edited has no editing to finish: it is the user's clue at once. Set into
  // the field being edited, it is stored when the field is left, as typing.
  connect(_clue_input, &FittingLineEdit::text_set_through_accessibility, this, [this] {
    if (!_clue_has_focus()) emit clue_changed();
  });
  outer->addWidget(_clue_input);
  keycaps::keep_in_face(*_clue_input);
  // The mouse may go from the remove button straight into the clue field,
  // which the row hears of from the field only.
  _clue_input->installEventFilter(this);

  setAccessibleDescription(QStringLiteral("Press Delete to remove the word"));
  _update_accessible_name();
  _apply_theme(*_theme);
  if (parent) setParent(parent);
}

WordEntry::~WordEntry() {
  // The clue field outlives this part of the row while the base class
  // deletes its children; it must not reach the row's signals by then.
  _clue_input->disconnect(this);
}

QString WordEntry::clue_text() const { return text::strip(_clue_input->text()); }

QString WordEntry::shown_phrase() const {
  return QFontMetrics(_phrase_font).elidedText(_display_text, Qt::ElideRight, phrase_rect().width());
}

QRect WordEntry::phrase_rect() const { return _phrase_room->geometry(); }

QRect WordEntry::count_rect() const { return _count_room->geometry(); }

QRect WordEntry::remove_button_rect() const { return _button_room->geometry(); }

void WordEntry::update_theme(const Theme& theme) { _apply_theme(theme); }

void WordEntry::set_badge(int number, const QString& direction_label) {
  const QString text = badge_text_of(_placed, number, direction_label);
  if (_badge_text == text) return;
  _badge_text = text;
  const QSize badge = badge_size(_badge_font, _badge_text);
  if (badge != _badge_room->sizeHint()) {
    _badge_room->set_sizes(badge, badge, {BADGE_WIDTH, UNLIMITED});
    _badge_room->invalidate();
    layout()->invalidate();
    // The list's item for the row forgets the sizes it keeps.
    updateGeometry();
  }
  // The accessible names follow on the next turns of the event loop (see
  // update_spoken_names): giving ten thousand rows their names takes the
  // window a good part of a tenth of a second. A focused row's are given
  // at once.
  _names_stale = true;
  if (hasFocus() || _clue_input->hasFocus()) _update_accessible_name();
  // A row scrolled out of sight is painted afresh when it comes back into
  // view; asked to paint now, it would cost the window's next painting a
  // look at every row listed after it, and a Shake renumbers them all.
  if (_in_sight()) update();
}

void WordEntry::set_placed(bool placed) {
  if (_placed == placed) return;
  _placed = placed;
  _clue_input->setPlaceholderText(placeholder_of(placed));
  RowLook::of(*_theme)->style_field(_clue_input, _placed);
  set_badge(0, QString());  // "?" until a number is given
  // The spoken label says whether the word is placed: named at once when
  // the row has the focus, as a renumbering is.
  _names_stale = true;
  if (hasFocus() || _clue_input->hasFocus()) _update_accessible_name();
  if (_in_sight()) update();
}

bool WordEntry::_in_sight() const {
  QRect area = rect();
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    area = area.translated(w->pos()) & w->parentWidget()->rect();
    if (area.isEmpty()) return false;
  }
  return true;
}

bool WordEntry::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Only a shortened phrase has a tool tip: the whole phrase.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QRect phrase = phrase_rect();
    if (phrase.contains(help->pos()) && shown_phrase() != _display_text) {
      QToolTip::showText(help->globalPos(), plain_tooltip(_display_text), this, phrase);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QFrame::event(event);
}

bool WordEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _clue_input) {
    if (event->type() == QEvent::Enter) _set_hovered(false);
    if (event->type() == QEvent::FocusIn) update_spoken_names();
    // The field's colours follow its focus.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
      RowLook::of(*_theme)->style_field(_clue_input, _placed);
    // Without the focus the field shows its clue from the start; the
    // keyboard brings the caret in at the end (a click puts it where it
    // falls). Only the window's coming and going keeps the caret.
    const auto reason = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut
                            ? static_cast<QFocusEvent*>(event)->reason()
                            : Qt::OtherFocusReason;
    const bool kept = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    if (event->type() == QEvent::FocusIn && !kept && reason != Qt::MouseFocusReason) _clue_input->end(false);
    if (event->type() == QEvent::FocusOut && !kept) _clue_input->setCursorPosition(0);
  }
  return QFrame::eventFilter(watched, event);
}

void WordEntry::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  RowLook::of(*_theme)->draw_row_frame(painter, rect(), _placed);
  const auto draw = [&painter](const QFont& font, const QColor& colour, const QRect& room, int flags,
                               const QString& text) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(room, flags, text);
  };

  draw(_badge_font, QColor(_theme->accent), _badge_room->geometry(),
       text_flags(_badge_text, Qt::AlignRight | Qt::AlignVCenter), _badge_text);

  QRect sep = _sep_item->geometry();
  sep.setWidth(SEP_WIDTH);
  draw(ui_font(12, QFont::Normal).resolve(font()), QColor(_theme->text_secondary), sep, Qt::AlignCenter, SEP_TEXT);

  const QColor phrase_colour(_placed ? _theme->chip_text : _theme->chip_unplaced_text);
  const QString shown = shown_phrase();
  if (shown == _display_text)
    draw(_phrase_font, phrase_colour, phrase_rect(), text_flags(_display_text, Qt::AlignLeft | Qt::AlignVCenter),
         _display_text);
  else
    draw(_phrase_font, phrase_colour, phrase_rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

  draw(_count_font, QColor(_theme->text_secondary), count_rect(),
       text_flags(_count_text, Qt::AlignLeft | Qt::AlignVCenter), _count_text);

  // The remove button: its glyph, on a circle of the accent colour while
  // the mouse is over it or the row has the keyboard's focus. The circle is
  // the outline of a 22 x 22 box with corners of radius 11, filled smooth.
  const QRect button = remove_button_rect();
  const bool lit = _hovered || hasFocus();
  if (lit) {
    const QRectF box(button);
    const qreal r = BUTTON_SIZE / 2.0;
    QPainterPath circle;
    circle.moveTo(box.x() + r, box.y());
    circle.lineTo(box.right() - r, box.y());
    circle.arcTo(box.right() - 2 * r, box.y(), 2 * r, 2 * r, 90, -90);
    circle.lineTo(box.right(), box.bottom() - r);
    circle.arcTo(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r, 0, -90);
    circle.lineTo(box.x() + r, box.bottom());
    circle.arcTo(box.x(), box.bottom() - 2 * r, 2 * r, 2 * r, 270, -90);
    circle.lineTo(box.x(), box.y() + r);
    circle.arcTo(box.x(), box.y(), 2 * r, 2 * r, 180, -90);
    circle.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(circle, QColor(_theme->accent));
    painter.setRenderHint(QPainter::Antialiasing, false);
  }
  draw(_button_font, QColor(lit ? _theme->accent_text : _theme->text_secondary), button,
       Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextShowMnemonic, REMOVE_TEXT);
}

void WordEntry::mouseMoveEvent(QMouseEvent* event) {
  _set_hovered(remove_button_rect().contains(event->position().toPoint()));
  QFrame::mouseMoveEvent(event);
}

void WordEntry::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && remove_button_rect().contains(event->position().toPoint())) {
    _pressed = true;
    event->accept();
    return;
  }
  QFrame::mousePressEvent(event);
}

void WordEntry::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _pressed) {
    // A click: pressed and released over the button.
    _pressed = false;
    event->accept();
    if (remove_button_rect().contains(event->position().toPoint())) emit remove_clicked(_display_text);
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void WordEntry::enterEvent(QEnterEvent* event) {
  // Also when the row comes under a still pointer: when the row that was
  // there goes, the row now under the pointer is told so.
  _set_hovered(remove_button_rect().contains(event->position().toPoint()));
  QFrame::enterEvent(event);
}

void WordEntry::leaveEvent(QEvent* event) {
  _set_hovered(false);
  QFrame::leaveEvent(event);
}

void WordEntry::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Space) {
    if (!event->isAutoRepeat()) emit remove_clicked(_display_text);
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}

void WordEntry::focusInEvent(QFocusEvent* event) {
  update_spoken_names();
  update(remove_button_rect());
  QFrame::focusInEvent(event);
}

void WordEntry::focusOutEvent(QFocusEvent* event) {
  update(remove_button_rect());
  QFrame::focusOutEvent(event);
}

void WordEntry::_set_hovered(bool hovered) {
  if (_hovered == hovered) return;
  _hovered = hovered;
  // The pointing hand over the button only.
  if (hovered)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
  update(remove_button_rect());
}

QString WordEntry::spoken_label() const {
  QString word = _display_text + QLatin1Char(' ') + _count_text;
  if (!_placed) return word + QStringLiteral(", not placed");
  if (_badge_text == QLatin1String("?")) return word;
  return _badge_text + QLatin1Char(' ') + word;
}

void WordEntry::set_clue(const QString& clue) {
  _clue_input->setText(clue);
  if (!_clue_has_focus()) _clue_input->setCursorPosition(0);
}

void WordEntry::show_stored_clue(const QString& clue) {
  if (clue_text() != text::strip(clue)) set_clue(clue);
}

bool WordEntry::_clue_has_focus() const { return _clue_input->window()->focusWidget() == _clue_input; }

void WordEntry::press_remove() { emit remove_clicked(_display_text); }

bool WordEntry::take_clue_edited() { return std::exchange(_clue_edited, false); }

void WordEntry::update_spoken_names() {
  if (_names_stale) _update_accessible_name();
}

void WordEntry::_update_accessible_name() {
  _names_stale = false;
  const QString label = spoken_label();
  setAccessibleName(REMOVE_PREFIX + label);
  _clue_input->setAccessibleName(QStringLiteral("Clue for ") + label);
}

void WordEntry::_apply_theme(const Theme& theme) {
  _theme = &theme;
  RowLook::of(theme)->style_field(_clue_input, _placed);
  update();
}
