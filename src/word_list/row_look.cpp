/*
 * Lets any number of row frames and clue fields share one set of style sheet rules per theme. A
 * hidden widget carries the sheet and holds the patterns: two row frames and four line edits. A
 * row has its frame painted by a pattern, while a clue field takes the RowLook as its style, and
 * the overridden style calls hand its questions to a pattern's style. The property set in
 * style_field links a field to its pattern.
 */
#include "word_list/row_look.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>

// A row's frame, drawn as a frame under the rules would draw itself: its
// background, then its border.
class RowLook::RowPattern : public QFrame {
 public:
  using QFrame::QFrame;

  // The pattern supplies the rules and colours; its own size is replaced by `rect`, in the
  // coordinates of the caller's painter.
  void draw(QPainter& painter, const QRect& rect) {
    QStyleOption background;
    background.initFrom(this);
    background.rect = rect;
    style()->drawPrimitive(QStyle::PE_Widget, &background, &painter, this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    frame.rect = rect;
    style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
  }
};

namespace {

// Marks a field as styled here and holds its placed flag; a widget without it gets the plain proxy
// behaviour.
const char* const PLACED_PROPERTY = "lorviPlacedRow";

// The looks made so far, one per theme record; deleted as the application
// ends, while widgets may still be deleted.
QHash<const Theme*, RowLook*>& looks() {
  static QHash<const Theme*, RowLook*> made;
  return made;
}

void delete_looks() {
  // Copied out and cleared first, so the table holds no pointer to a look already deleted.
  const QList<RowLook*> all = looks().values();
  looks().clear();
  qDeleteAll(all);
}

// The focused colours apply under two selectors: `:focus` serves drawing with a focused option,
// and the second name serves the pattern whose palette is copied, as a hidden pattern never has
// the focus.
QString field_rules(const QString& name, const QString& focused_name, const QString& plain, const QString& focused) {
  return QStringLiteral(" QLineEdit#%1, QLineEdit#%2 { %3 } QLineEdit#%1:focus, QLineEdit#%2 { %4 }")
      .arg(name, focused_name, plain, focused);
}

}  // namespace

RowLook* RowLook::of(const Theme& theme) {
  // Keyed by the theme's address, not its contents: the record must stay in place, and changing it
  // later does not rebuild its look.
  RowLook*& look = looks()[&theme];
  if (!look) {
    // The lookup above has already inserted a null entry, so a size of 1 means the first look; a
    // second theme makes it 2 and registers nothing more.
    if (looks().size() == 1) qAddPostRoutine(delete_looks);
    look = new RowLook(theme);
  }
  return look;
}

QString RowLook::style_rules(const Theme& theme) {
  const QString frame = QStringLiteral("background-color: %1; border-radius: 8px; border: 1px solid %2;");
  return QStringLiteral("QFrame#rowPlaced { %1 } QFrame#rowUnplaced { %2 }")
             .arg(frame.arg(theme.chip_bg, theme.cell_border), frame.arg(theme.chip_unplaced_bg, theme.cell_border)) +
         field_rules(QStringLiteral("cluePlaced"), QStringLiteral("cluePlacedFocused"),
                     QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
                                    " padding: 0 6px;")
                         .arg(theme.grid_bg, theme.text_primary, theme.cell_border),
                     QStringLiteral("border-color: %1;").arg(theme.accent)) +
         field_rules(QStringLiteral("clueUnplaced"), QStringLiteral("clueUnplacedFocused"),
                     QStringLiteral("background-color: transparent; color: %1; border: 1px dashed %2;"
                                    " border-radius: 5px; padding: 0 6px;")
                         .arg(theme.text_secondary, theme.cell_border),
                     QStringLiteral("border-color: %1; color: %2;").arg(theme.accent, theme.text_primary));
}

RowLook::RowLook(const Theme& theme) {
  _patterns = new QWidget();
  _patterns->setObjectName(QStringLiteral("rowLookPatterns"));
  _patterns->setStyleSheet(style_rules(theme));
  const auto frame = [this](const QString& name) {
    auto* f = new RowPattern(_patterns);
    f->setObjectName(name);
    // A widget is normally polished when first shown, which these never are; without this the
    // palette and frame width would not yet follow the sheet.
    f->ensurePolished();
    return f;
  };
  _row_placed = frame(QStringLiteral("rowPlaced"));
  _row_unplaced = frame(QStringLiteral("rowUnplaced"));
  const auto field = [this](const QString& name) {
    auto* f = new QLineEdit(_patterns);
    f->setObjectName(name);
    f->ensurePolished();
    return f;
  };
  _fields[1][0] = field(QStringLiteral("cluePlaced"));
  _fields[1][1] = field(QStringLiteral("cluePlacedFocused"));
  _fields[0][0] = field(QStringLiteral("clueUnplaced"));
  _fields[0][1] = field(QStringLiteral("clueUnplacedFocused"));
}

RowLook::~RowLook() { delete _patterns; }

// The placed pattern answers for both kinds of row, since style_rules gives both the same 1px
// border.
int RowLook::row_frame_width() const { return _row_placed->frameWidth(); }

void RowLook::draw_row_frame(QPainter& painter, const QRect& rect, bool placed) const {
  (placed ? _row_placed : _row_unplaced)->draw(painter, rect);
}

void RowLook::style_field(QLineEdit* field, bool placed) {
  // Set before the style: setStyle can make the field ask for measures at once, and _pattern_for
  // finds the pattern by this property.
  field->setProperty(PLACED_PROPERTY, placed);
  if (field->style() != this) field->setStyle(this);
  // A line edit draws its text from its own palette, outside the calls redirected here, so the
  // colours are copied for the present focus state.
  field->setPalette(_pattern(placed, field->hasFocus())->palette());
}

QLineEdit* RowLook::_pattern(bool placed, bool focused) const { return _fields[placed ? 1 : 0][focused ? 1 : 0]; }

QLineEdit* RowLook::_pattern_for(const QWidget* field) const {
  if (!field) return nullptr;
  const QVariant placed = field->property(PLACED_PROPERTY);
  if (!placed.isValid()) return nullptr;
  // The focused look is in the option's state, as the rules' ":focus".
  return _pattern(placed.toBool(), false);
}

void RowLook::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  if (QLineEdit* pattern = _pattern_for(widget)) {
    // The pattern is passed in place of the field because the sheet's rules are found by widget;
    // `option` still brings the field's own rectangle and state.
    pattern->style()->drawPrimitive(element, option, painter, pattern);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect RowLook::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
  // Layout questions go to the same pattern as drawing, so the text area matches the border and
  // padding drawn.
  if (QLineEdit* pattern = _pattern_for(widget)) return pattern->style()->subElementRect(element, option, pattern);
  return QProxyStyle::subElementRect(element, option, widget);
}

QSize RowLook::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                const QWidget* widget) const {
  if (QLineEdit* pattern = _pattern_for(widget)) return pattern->style()->sizeFromContents(type, option, size, pattern);
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int RowLook::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (QLineEdit* pattern = _pattern_for(widget)) return pattern->style()->pixelMetric(metric, option, pattern);
  return QProxyStyle::pixelMetric(metric, option, widget);
}
