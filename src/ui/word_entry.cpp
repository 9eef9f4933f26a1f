#include "ui/word_entry.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "ui/eliding_label.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "3 Across" for a numbered placed row, "?" otherwise.
QString badge_text(bool placed, int number, const QString& direction_label) {
  return (placed && number > 0) ? QString::number(number) + QLatin1Char(' ') + direction_label : QStringLiteral("?");
}

const QString SEP_TEXT = QStringLiteral("\u00B7");
constexpr int SEP_WIDTH = 10;

QFont sep_font() { return ui_font(12, QFont::Normal); }

// The height a one-line label of the dot would ask for.
int sep_height() {
  return QFontMetrics(sep_font()).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignCenter, SEP_TEXT).height();
}

}  // namespace

WordEntry::WordEntry(const QString& display_text, int number, const QString& direction_label, bool placed,
                     const QString& clue, const Theme* theme, QWidget* parent)
    : _display_text(display_text), _placed(placed), _styled_by_list(parent != nullptr) {
  _theme = theme ? theme : &ThemeManager::instance()->current();
  setProperty("placed", placed);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 5, 8, 5);
  outer->setSpacing(3);

  auto* top = new QHBoxLayout();
  top->setSpacing(6);

  _badge = new QLabel(badge_text(placed, number, direction_label));
  _badge->setProperty("role", QStringLiteral("badge"));
  _badge->setFont(ui_font(10, QFont::Bold));
  _badge->setFixedWidth(78);
  _badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(_badge);

  // The dot between the badge and the phrase is drawn by the row itself in
  // the room kept for it here: one widget fewer per row. A layout puts no
  // spacing after a spacer item, so the room includes it.
  _sep_item = new QSpacerItem(SEP_WIDTH + top->spacing(), sep_height(), QSizePolicy::Fixed, QSizePolicy::Minimum);
  top->addItem(_sep_item);

  // A phrase longer than the row ends in "…", so the letter count and the
  // remove button stay in view; the whole phrase is then its tool tip.
  _word_label = new ElidingLabel(display_text);
  _word_label->setTextFormat(Qt::PlainText);
  _word_label->setProperty("role", QStringLiteral("phrase"));
  _word_label->setFont(ui_font(12, QFont::DemiBold));
  top->addWidget(_word_label);

  const qsizetype grid_len = text::length(QString(display_text).remove(QLatin1Char(' ')));
  _len_label = new QLabel(QLatin1Char('(') + QString::number(grid_len) + QLatin1Char(')'));
  _len_label->setProperty("role", QStringLiteral("count"));
  _len_label->setFont(ui_font(10));
  top->addWidget(_len_label);

  top->addStretch(1);
  _remove_btn = new QPushButton(QStringLiteral("x"));
  _remove_btn->setFixedSize(22, 22);
  _remove_btn->setFont(ui_font(11, QFont::Bold));
  _remove_btn->setCursor(Qt::PointingHandCursor);
  connect(_remove_btn, &QPushButton::clicked, this, [this] { emit remove_clicked(_display_text); });
  top->addWidget(_remove_btn);

  outer->addLayout(top);

  _clue_input = new QLineEdit(clue);
  _clue_input->setPlaceholderText(placed ? QStringLiteral("Write a clue...")
                                         : QStringLiteral("Write a clue (will apply when placed)..."));
  _clue_input->setFont(ui_font(10));
  _clue_input->setFixedHeight(26);
  connect(_clue_input, &QLineEdit::editingFinished, this, [this] { emit clue_changed(); });
  outer->addWidget(_clue_input);

  _apply_theme(*_theme);

  // The row is built and polished on its own, away from the list's style
  // sheet, and then polished once for the sheet as it joins the list: built
  // inside the list, each of its parts would have the sheet matched when it
  // joined the row and again when it was first shown.
  if (parent) {
    ensurePolished();
    setParent(parent);
  }
}

WordEntry::~WordEntry() {
  // The clue field outlives this part of the row while the base class
  // deletes its children; it must not reach the row's signals by then.
  _clue_input->disconnect(this);
  _remove_btn->disconnect(this);
}

QString WordEntry::clue_text() const { return text::strip(_clue_input->text()); }

QRect WordEntry::remove_button_rect() const { return _remove_btn->geometry(); }

void WordEntry::update_theme(const Theme& theme) { _apply_theme(theme); }

void WordEntry::set_badge(int number, const QString& direction_label) {
  const QString text = badge_text(_placed, number, direction_label);
  if (_badge->text() != text) _badge->setText(text);
}

QString WordEntry::style_rules(const Theme& theme) {
  // Rows tell placed from not placed by their "placed" property, and their
  // parts by their "role" property.
  return QStringLiteral(
             "WordEntry[placed=\"true\"] { background-color: %1; border-radius: 8px; border: 1px solid %3; }"
             " WordEntry[placed=\"false\"] { background-color: %2; border-radius: 8px; border: 1px solid %3; }"
             " WordEntry QLabel[role=\"badge\"] { color: %4; background: transparent; }"
             " WordEntry[placed=\"true\"] QLabel[role=\"phrase\"] { color: %6; background: transparent; }"
             " WordEntry[placed=\"false\"] QLabel[role=\"phrase\"] { color: %7; background: transparent; }"
             " WordEntry QLabel[role=\"count\"] { color: %5; background: transparent; }"
             " WordEntry QPushButton { color: %5; background: transparent; border: none; border-radius: 11px; }"
             " WordEntry QPushButton:hover { background-color: %4; color: %8; }")
             .arg(theme.chip_bg, theme.chip_unplaced_bg, theme.cell_border, theme.accent, theme.text_secondary,
                  theme.chip_text, theme.chip_unplaced_text, theme.accent_text) +
         QStringLiteral(
             " WordEntry[placed=\"true\"] QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
             " border-radius: 5px; padding: 0 6px; }"
             " WordEntry[placed=\"true\"] QLineEdit:focus { border-color: %4; }"
             " WordEntry[placed=\"false\"] QLineEdit { background-color: transparent; color: %5;"
             " border: 1px dashed %3; border-radius: 5px; padding: 0 6px; }"
             " WordEntry[placed=\"false\"] QLineEdit:focus { border-color: %4; color: %2; }")
             .arg(theme.grid_bg, theme.text_primary, theme.cell_border, theme.accent, theme.text_secondary);
}

void WordEntry::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setFont(sep_font());
  painter.setPen(QColor(_theme->text_secondary));
  QRect room = _sep_item->geometry();
  room.setWidth(SEP_WIDTH);
  painter.drawText(room, Qt::AlignCenter, SEP_TEXT);
}

void WordEntry::_apply_theme(const Theme& theme) {
  _theme = &theme;
  update();
  // A row inside a list is styled by the list's one style sheet; a row on
  // its own carries the rules itself.
  if (!_styled_by_list) setStyleSheet(style_rules(theme));
}
