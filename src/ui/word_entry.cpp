#include "ui/word_entry.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "ui/eliding_label.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

WordEntry::WordEntry(const QString& display_text, int number, const QString& direction_label, bool placed,
                     const QString& clue, const Theme* theme, QWidget* parent)
    : QFrame(parent), _display_text(display_text), _placed(placed) {
  _theme = theme ? theme : &ThemeManager::instance()->current();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 5, 8, 5);
  outer->setSpacing(3);

  auto* top = new QHBoxLayout();
  top->setSpacing(6);

  const QString badge_text = (placed && number > 0)
                                 ? QString::number(number) + QLatin1Char(' ') + direction_label
                                 : QStringLiteral("?");
  _badge = new QLabel(badge_text);
  _badge->setFont(ui_font(10, QFont::Bold));
  _badge->setFixedWidth(78);
  _badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(_badge);

  _sep = new QLabel(QStringLiteral("\u00B7"));
  _sep->setFont(ui_font(12, QFont::Normal));
  _sep->setFixedWidth(10);
  _sep->setAlignment(Qt::AlignCenter);
  top->addWidget(_sep);

  // A phrase longer than the row ends in "…", so the letter count and the
  // remove button stay in view; the whole phrase is then its tool tip.
  _word_label = new ElidingLabel(display_text);
  _word_label->setTextFormat(Qt::PlainText);
  _word_label->setFont(ui_font(12, QFont::DemiBold));
  top->addWidget(_word_label);

  const qsizetype grid_len = text::length(QString(display_text).remove(QLatin1Char(' ')));
  _len_label = new QLabel(QLatin1Char('(') + QString::number(grid_len) + QLatin1Char(')'));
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
}

WordEntry::~WordEntry() {
  // The clue field outlives this part of the row while the base class
  // deletes its children; it must not reach the row's signals by then.
  _clue_input->disconnect(this);
  _remove_btn->disconnect(this);
}

QString WordEntry::clue_text() const { return text::strip(_clue_input->text()); }

void WordEntry::update_theme(const Theme& theme) { _apply_theme(theme); }

void WordEntry::_apply_theme(const Theme& theme) {
  _theme = &theme;
  const QString& bg = _placed ? theme.chip_bg : theme.chip_unplaced_bg;
  const QString& fg = _placed ? theme.chip_text : theme.chip_unplaced_text;

  setStyleSheet(QStringLiteral("WordEntry { background-color: %1; border-radius: 8px; border: 1px solid %2; }")
                    .arg(bg, theme.cell_border));
  _badge->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.accent));
  _sep->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.text_secondary));
  _word_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
  _len_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.text_secondary));
  _remove_btn->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 11px; }"
                     " QPushButton:hover { background-color: %2; color: %3; }")
          .arg(theme.text_secondary, theme.accent, theme.accent_text));
  if (_placed) {
    _clue_input->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 5px; padding: 0 6px; }"
                       " QLineEdit:focus { border-color: %4; }")
            .arg(theme.grid_bg, theme.text_primary, theme.cell_border, theme.accent));
  } else {
    _clue_input->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: transparent; color: %1; border: 1px dashed %2;"
                       " border-radius: 5px; padding: 0 6px; }"
                       " QLineEdit:focus { border-color: %3; color: %4; }")
            .arg(theme.text_secondary, theme.cell_border, theme.accent, theme.text_primary));
  }
}
