#include "ui/word_entry.h"

#include "crossword/text.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The phrase of a row. It asks for one line at its natural width; in a
// narrower row it wraps at its blanks, and a word longer than the row is cut
// off, so a long phrase never widens the row past the sidebar's edge and the
// letter count and the remove button stay in view.
class PhraseLabel : public QLabel {
 public:
  using QLabel::QLabel;

  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const int width =
        fontMetrics().horizontalAdvance(text()) + 2 * margin() + margins.left() + margins.right() + 1;
    return QSize(width, heightForWidth(width));
  }
  QSize minimumSizeHint() const override { return QSize(1, QLabel::minimumSizeHint().height()); }
};

// "3 Across" for a numbered placed row, "?" otherwise.
QString badge_text(bool placed, int number, const QString& direction_label) {
  return (placed && number > 0) ? QString::number(number) + QLatin1Char(' ') + direction_label : QStringLiteral("?");
}

}  // namespace

WordEntry::WordEntry(const QString& display_text, int number, const QString& direction_label, bool placed,
                     const QString& clue, const Theme* theme, QWidget* parent)
    : QFrame(parent), _display_text(display_text), _placed(placed) {
  _theme = theme ? theme : &ThemeManager::instance()->current();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 5, 8, 5);
  outer->setSpacing(3);

  auto* top = new QHBoxLayout();
  top->setSpacing(6);

  _badge = new QLabel(badge_text(placed, number, direction_label));
  _badge->setFont(QFont(QStringLiteral("Quicksand"), 10, QFont::Bold));
  _badge->setFixedWidth(78);
  _badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(_badge);

  _sep = new QLabel(QStringLiteral("\u00B7"));
  _sep->setFont(QFont(QStringLiteral("Quicksand"), 12, QFont::Normal));
  _sep->setFixedWidth(10);
  _sep->setAlignment(Qt::AlignCenter);
  top->addWidget(_sep);

  _word_label = new PhraseLabel(display_text);
  _word_label->setFont(QFont(QStringLiteral("Quicksand"), 12, QFont::DemiBold));
  _word_label->setWordWrap(true);
  top->addWidget(_word_label);

  const qsizetype grid_len = text::length(QString(display_text).remove(QLatin1Char(' ')));
  _len_label = new QLabel(QLatin1Char('(') + QString::number(grid_len) + QLatin1Char(')'));
  _len_label->setFont(QFont(QStringLiteral("Quicksand"), 10));
  top->addWidget(_len_label);

  top->addStretch(1);
  _remove_btn = new QPushButton(QStringLiteral("x"));
  _remove_btn->setFixedSize(22, 22);
  _remove_btn->setFont(QFont(QStringLiteral("Quicksand"), 11, QFont::Bold));
  _remove_btn->setCursor(Qt::PointingHandCursor);
  connect(_remove_btn, &QPushButton::clicked, this, [this] { emit remove_clicked(_display_text); });
  top->addWidget(_remove_btn);

  outer->addLayout(top);

  _clue_input = new QLineEdit(clue);
  _clue_input->setPlaceholderText(placed ? QStringLiteral("Write a clue...")
                                         : QStringLiteral("Write a clue (will apply when placed)..."));
  _clue_input->setFont(QFont(QStringLiteral("Quicksand"), 10));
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

void WordEntry::set_badge(int number, const QString& direction_label) {
  const QString text = badge_text(_placed, number, direction_label);
  if (_badge->text() != text) _badge->setText(text);
}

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
