/*
 * Builds the bar across the top of the window and turns what the user does there into signals; it
 * changes no crossword data itself. Values set by the program travel the other way, through
 * setters that keep the toggles from reporting them as user actions. A theme choice makes a round
 * trip: the box asks ThemeManager for the theme, and the manager's theme_changed brings the new
 * record back to restyle the bar and select the matching entry. The constructor has to create all
 * widgets before the first styling pass, which dereferences them without checks.
 */
#include "ui/toolbar.h"

#include "common/text.h"
#include "ui/app_font.h"
#include "ui/dialog_provider.h"
#include "widgets/arrow_combo_box.h"
#include "widgets/eliding_label.h"
#include "widgets/fitting_line_edit.h"
#include "widgets/keycaps.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// Widgets are created without a parent and get one when their layout or the toolbar takes them in,
// so a widget left out of the row would be neither shown nor deleted with the bar.
AppToolbar::AppToolbar(QWidget* parent) : QToolBar(QStringLiteral("Toolbar"), parent) {
  setMovable(false);
  setFloatable(false);
  setFixedHeight(52);

  // The whole row is one widget with its own box layout, because QToolBar itself offers no stretch
  // items to share out free width.
  auto* container = new QWidget();
  auto* layout = new QHBoxLayout(container);
  layout->setContentsMargins(16, 4, 16, 4);
  layout->setSpacing(8);

  // Project title over the product name.
  auto* left_labels = new QWidget();
  auto* left_stack = new QVBoxLayout(left_labels);
  left_stack->setContentsMargins(0, 0, 0, 0);
  left_stack->setSpacing(0);
  _project_title_label = new ElidingLabel(QStringLiteral("Untitled"));
  _project_title_label->setObjectName(QStringLiteral("projectTitle"));
  // A title is free text; with automatic detection a name containing something like "<b>" could be
  // drawn as markup.
  _project_title_label->setTextFormat(Qt::PlainText);
  _project_title_label->setFont(ui_font(14, QFont::Bold));
  left_stack->addWidget(_project_title_label);
  _app_subtitle = new QLabel(QStringLiteral("Lorvi's Crosswords"));
  _app_subtitle->setObjectName(QStringLiteral("productName"));
  _app_subtitle->setTextFormat(Qt::PlainText);
  _app_subtitle->setFont(ui_font(8));
  left_stack->addWidget(_app_subtitle);
  layout->addWidget(left_labels);
  layout->addSpacing(12);

  _title_input = new FittingLineEdit();
  _title_input->setObjectName(QStringLiteral("crosswordTitle"));
  _title_input->setPlaceholderText(QStringLiteral("Name your crossword..."));
  // What a screen reader calls it; the placeholder is its description.
  _title_input->setAccessibleName(QStringLiteral("Crossword title"));
  _title_input->setFont(ui_font(11));
  // 30 pixels high, or as much higher as a title in a tall script (Myanmar,
  // Tibetan, Thai with its marks) needs, as the clue fields; keycaps drawn
  // whole. 190 pixels wide; it gives up some width rather than let the row
  // overflow when the fonts are set at a higher resolution than the design's.
  _title_input->set_least_height(30);
  keycaps::keep_in_face(*_title_input);
  _title_input->setMinimumWidth(120);
  _title_input->setMaximumWidth(190);
  _title_input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Typed, or set whole by assistive technology: the user's title either way.
  connect(_title_input, &FittingLineEdit::user_text_changed, this, &AppToolbar::title_changed);
  // Free width goes to the field first, up to its 190; the stretch after the
  // theme box takes the rest.
  layout->addWidget(_title_input, 1);

  _theme_combo = new ArrowComboBox();
  _theme_combo->setObjectName(QStringLiteral("themeBox"));
  _theme_combo->setFont(ui_font(11));
  // 140 wide where the longest theme name fits; wider where the platform's
  // point size draws it wider (room for padding, the arrow and the border).
  int name_width = 0;
  for (const Theme* theme : ALL_THEMES)
    name_width = std::max(name_width, QFontMetrics(_theme_combo->font()).horizontalAdvance(theme->name));
  // The sum mirrors the box's style sheet in _apply_theme: 10 pixels of padding on both sides, a
  // 20 pixel drop-down and two 1 pixel borders, plus 8 more. A 100 pixel name gives 150, while an
  // 80 pixel name gives 130 and so stays at 140. Change the style and this sum together.
  _theme_combo->setFixedSize(std::max(140, name_width + 2 * 10 + 20 + 2 + 8), 30);
  // The name is stored as item data as well as text, since selection and lookup both work on the
  // data.
  for (const Theme* theme : ALL_THEMES) _theme_combo->addItem(theme->name, theme->name);
  // activated fires for a user's choice and not for setCurrentIndex, so selecting the entry from
  // _on_theme_changed cannot start another theme change.
  connect(_theme_combo, &QComboBox::activated, this, &AppToolbar::_on_theme_selected);
  layout->addWidget(_theme_combo);

  layout->addStretch();

  const QFont command_font = ui_font(11, QFont::DemiBold);
  // Creates the button but does not place it: the caller adds it to the row, in the order in which
  // the buttons should appear. make_toggle does that for its own buttons.
  const auto make_command = [&](const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setFont(command_font);
    button->setFixedHeight(30);
    button->setCursor(Qt::PointingHandCursor);
    return button;
  };
  // The view toggles start on and report every change of state.
  const auto make_toggle = [&](const QString& text, const QString& name, void (AppToolbar::*toggled)(bool)) {
    auto* button = make_command(text, name);
    button->setCheckable(true);
    // Set before the connection below, so switching the button on here reports nothing.
    button->setChecked(true);
    // Connects signal to signal: the button's new state is passed on unchanged as the toolbar's
    // own signal.
    connect(button, &QPushButton::toggled, this, toggled);
    layout->addWidget(button);
    return button;
  };

  _numbers_btn = make_toggle(QStringLiteral("Numbers"), QStringLiteral("numbersToggle"), &AppToolbar::numbers_toggled);
  _grid_btn = make_toggle(QStringLiteral("Grid"), QStringLiteral("gridToggle"), &AppToolbar::grid_toggled);
  _preview_btn = make_toggle(QStringLiteral("Preview"), QStringLiteral("previewToggle"), &AppToolbar::preview_toggled);

  layout->addWidget(_make_divider());

  _shake_btn = make_command(QStringLiteral("\u21BB Shake Up"), QStringLiteral("shakeButton"));
  _shake_btn->setToolTip(QStringLiteral("Rearrange the crossword layout looking for a more balanced result"));
  // The lambda drops the checked flag that clicked carries, as the request needs no argument.
  connect(_shake_btn, &QPushButton::clicked, this, [this] { emit shake_requested(); });
  layout->addWidget(_shake_btn);
  _clear_btn = make_command(QStringLiteral("Clear All"), QStringLiteral("clearAllButton"));
  // Unlike the other commands, this one asks for confirmation before its signal goes out.
  connect(_clear_btn, &QPushButton::clicked, this, [this] { _on_clear_clicked(); });
  layout->addWidget(_clear_btn);

  layout->addWidget(_make_divider());

  _import_btn = make_command(QStringLiteral("Import CSV"), QStringLiteral("importButton"));
  connect(_import_btn, &QPushButton::clicked, this, [this] { emit import_requested(); });
  layout->addWidget(_import_btn);
  _export_btn = make_command(QStringLiteral("Export Crossword"), QStringLiteral("exportCrosswordButton"));
  connect(_export_btn, &QPushButton::clicked, this, [this] { emit export_requested(); });
  layout->addWidget(_export_btn);

  // Hands the container, and with it the whole row, to the toolbar.
  addWidget(container);

  // The manager emits on a change only, so the theme already in force has to be applied by hand.
  // This must stay after the last widget and divider are made.
  _on_theme_changed(ThemeManager::instance()->current());
  // With this object as receiver, Qt drops the connection when the toolbar is destroyed, although
  // the manager lives on.
  connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &AppToolbar::_on_theme_changed);
}

// Surrounding white space is removed from the result but stays in the field, so a title made of
// blanks reads as empty.
QString AppToolbar::crossword_title() const { return text::strip(_title_input->text()); }

void AppToolbar::set_title(const QString& title) {
  // The program's text: the field reports no change of the user's.
  _title_input->setText(title);
}

// Just a truly empty title falls back to "Untitled"; one made of blanks is passed on as it is.
void AppToolbar::set_project_title(const QString& title) {
  _project_title_label->setText(title.isEmpty() ? QStringLiteral("Untitled") : title);
}

// The blockers keep setChecked from emitting toggled, so restoring a state is not mistaken for a
// click. The caller must therefore bring the views into the same state itself. Signals resume when
// the blockers go out of scope.
void AppToolbar::set_initial_state(bool show_numbers, bool grid_mode, bool preview_visible) {
  const QSignalBlocker numbers(_numbers_btn), grid(_grid_btn), preview(_preview_btn);
  _numbers_btn->setChecked(show_numbers);
  _grid_btn->setChecked(grid_mode);
  _preview_btn->setChecked(preview_visible);
}

void AppToolbar::set_export_available(bool available) { _export_btn->setEnabled(available); }

// Stores the bare pointer, so the provider has to stay alive as long as Clear All can be clicked.
// Null selects the default provider, which is looked up at the time of the click.
void AppToolbar::set_dialog_provider(DialogProvider* dialogs) { _dialogs = dialogs; }

void AppToolbar::_on_theme_selected(int index) {
  const QString name = _theme_combo->itemData(index).toString();
  // An index without an item yields no data and hence an empty name, which is dropped here.
  if (name.isEmpty()) return;
  // Nothing is restyled directly: if the theme really changes, theme_changed leads back to
  // _on_theme_changed.
  ThemeManager::instance()->set_theme_by_name(name);
}

// No is the default button, and any answer other than Yes leaves everything as it was. Even after
// Yes the words are not removed here; the receiver of clear_requested has to do that.
void AppToolbar::_on_clear_clicked() {
  DialogProvider& dialogs = _dialogs ? *_dialogs : default_dialog_provider();
  const auto answer =
      dialogs.question(this, QStringLiteral("Clear All"), QStringLiteral("Remove all words and start fresh?"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer == QMessageBox::Yes) emit clear_requested();
}

// Runs for changes made anywhere in the program, not just in this box, which is why the box's
// selection is brought into line here as well.
void AppToolbar::_on_theme_changed(const Theme& theme) {
  _apply_theme(theme);
  const QSignalBlocker blocker(_theme_combo);
  // findData returns -1 when no entry carries the name; the old selection then stays, where
  // setting -1 would empty the box.
  if (const int index = _theme_combo->findData(theme.name); index >= 0) _theme_combo->setCurrentIndex(index);
}

QFrame* AppToolbar::_make_divider() {
  auto* divider = new QFrame();
  divider->setObjectName(QStringLiteral("toolbarDivider"));
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);
  divider->setFixedHeight(24);
  divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Remembered so that _apply_theme can recolour it. A divider made after the constructor's
  // styling pass would stay unstyled until the next theme change. The caller still has to put it
  // into the layout.
  _dividers.append(divider);
  return divider;
}

// The style strings are filled by the several-argument form of arg(), where %1 stands for the
// first value and a repeated marker receives the same value again. When adding a colour, keep the
// markers and the argument list in step.
void AppToolbar::_apply_theme(const Theme& t) {
  setStyleSheet(QStringLiteral("QToolBar { background-color: %1; border-bottom: 1px solid %2; spacing: 0; }")
                    .arg(t.panel_bg, t.cell_border));
  _project_title_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.text_primary));
  _app_subtitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.text_secondary));
  _title_input->setStyleSheet(
      QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px; "
                     "padding: 0 10px; }\n"
                     "QLineEdit:focus { border-color: %4; }")
          .arg(t.grid_bg, t.text_primary, t.cell_border, t.accent));
  // The 10 pixel side padding, the 20 pixel drop-down and the border also enter the fixed width
  // worked out in the constructor.
  _theme_combo->setStyleSheet(
      QStringLiteral("QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px; "
                     "padding: 3px 10px; }\n"
                     "QComboBox::drop-down { border: none; width: 20px; }\n"
                     "QComboBox QAbstractItemView { background-color: %4; color: %2; border: 1px solid %3; "
                     "selection-background-color: %5; selection-color: %6; }")
          .arg(t.grid_bg, t.text_primary, t.cell_border, t.panel_bg, t.accent, t.accent_text));
  _export_btn->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 7px; "
                     "padding: 4px 14px; }\n"
                     "QPushButton:hover { background-color: %3; }\n"
                     // A disabled button must not look clickable.
                     "QPushButton:disabled { background-color: %4; color: %5; border: 1px solid %6; }")
          .arg(t.accent, t.accent_text, t.accent_hover, t.chip_bg, t.text_secondary, t.cell_border));
  // The accent serves as text and border colour at rest and as the fill under the mouse, where the
  // text switches to accent_text to stay readable on it.
  const QString outline = QStringLiteral(
                              "QPushButton { background-color: transparent; color: %1; border: 1.5px solid %1; "
                              "border-radius: 7px; padding: 4px 14px; }\n"
                              "QPushButton:hover { background-color: %1; color: %2; }")
                              .arg(t.accent, t.accent_text);
  _import_btn->setStyleSheet(outline);
  _shake_btn->setStyleSheet(outline);
  // The hover text and border use a fixed colour that does not follow the theme; the fill stays at
  // chip_bg.
  _clear_btn->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1.5px solid %3; border-radius: 7px; "
                     "padding: 4px 14px; }\n"
                     "QPushButton:hover { background-color: %1; color: #B45309; border-color: #B45309; }")
          .arg(t.chip_bg, t.text_secondary, t.cell_border));
  // The hover rule sets nothing but the border, so a checked button keeps its accent fill under
  // the mouse and an unchecked one keeps its chip fill.
  const QString toggle =
      QStringLiteral(
          "QPushButton { background-color: %1; color: %2; border: 1.5px solid %3; border-radius: 7px; "
          "padding: 4px 14px; }\n"
          "QPushButton:checked { background-color: %4; color: %5; border-color: %4; }\n"
          "QPushButton:hover { border-color: %4; }")
          .arg(t.chip_bg, t.text_primary, t.cell_border, t.accent, t.accent_text);
  _numbers_btn->setStyleSheet(toggle);
  _grid_btn->setStyleSheet(toggle);
  _preview_btn->setStyleSheet(toggle);
  const QString divider = QStringLiteral("background-color: %1; border: none;").arg(t.cell_border);
  // Covers the dividers registered so far by _make_divider, drawn in the same colour as the bar's
  // bottom border.
  for (QFrame* frame : _dividers) frame->setStyleSheet(divider);
}
