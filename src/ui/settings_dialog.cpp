/*
 * Builds the modal settings window: a list on the left picks one of three pages in a stack. The
 * pages are filled from the SessionManager while they are built, and each control stores its value
 * there as soon as it changes, so closing the dialog has nothing left to commit. Controls get
 * their initial state before their signals are connected; the other way round, opening the dialog
 * would store values and schedule a write. The session is used without a null check and has to
 * outlive the dialog.
 */
#include "ui/settings_dialog.h"

#include "ui/app_font.h"
#include "ui/dialog_provider.h"
#include "ui/session.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

// Holds characters outside ASCII, so it has to be decoded as UTF-8. Literals that do not end in a
// line break join into one long line, as in the disclaimer, and the label wraps it.
const char* const LICENSE_TEXT =
    "Lorvi's Crosswords\n"
    "A desktop crossword builder.\n"
    "Copyright (C) Lorvi's Crosswords. All rights reserved.\n"
    "\n"
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
    "\n"
    "Third-Party Libraries and Typefaces\n"
    "───────────────────────────────────\n"
    "\n"
    "Qt GUI\n"
    "  Copyright (C) The Qt Company Ltd. and other contributors\n"
    "  Licence: GNU Lesser General Public License v3 (LGPL-3.0)\n"
    "  https://www.qt.io\n"
    "\n"
    "Qt Framework\n"
    "  Copyright (C) The Qt Company Ltd. and other contributors\n"
    "  Licence: GNU Lesser General Public License v3 (LGPL-3.0)\n"
    "  https://www.qt.io\n"
    "\n"
    "Qt Widgets\n"
    "  Copyright (C) The Qt Company Ltd. and other contributors\n"
    "  Licence: GNU Lesser General Public License v3 (LGPL-3.0)\n"
    "  https://www.qt.io\n"
    "\n"
    "SQLite\n"
    "  The authors of SQLite have dedicated its code to the public domain\n"
    "  Licence: Public domain (no licence required)\n"
    "  https://www.sqlite.org\n"
    "\n"
    "nlohmann/json\n"
    "  Copyright (c) 2013-2022 Niels Lohmann\n"
    "  Licence: MIT License (MIT)\n"
    "  https://github.com/nlohmann/json\n"
    "\n"
    "Quicksand Typeface\n"
    "  Copyright 2011 The Quicksand Project Authors, designed by Andrew Paglinawan\n"
    "  Licence: SIL Open Font Licence 1.1 (OFL-1.1)\n"
    "  https://github.com/andrew-paglinawan/QuicksandFamily\n"
    "\n"
    "━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━\n"
    "\n"
    "Disclaimer\n"
    "──────────\n"
    "This software is provided \"as is\", without warranty of any kind, express or implied. In no event shall the "
    "authors be liable for any claim, damages or other liability arising from the use of this software or of the "
    "crosswords made with it.\n"
    "\n"
    "For licensing enquiries, please contact support@lorviscrosswords.example\n";

// The platform may name a desktop folder that does not exist, so the folder is checked and the
// home folder takes its place.
QString user_desktop_folder() {
  QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

// The order matters: the style sheet's paddings and borders apply to widgets made by _build_ui(),
// and the size hint read last has to reflect both steps.
SettingsDialog::SettingsDialog(SessionManager* session, QWidget* parent) : QDialog(parent), _session(session) {
  setWindowTitle(QStringLiteral("Settings"));
  setMinimumSize(660, 500);
  resize(680, 520);
  setModal(true);
  _build_ui();
  _apply_theme();
  // Larger type than the layout was drawn for (e.g. a higher font
  // resolution) widens the window rather than cutting labels short.
  const QSize needed = minimumSizeHint();
  // Takes the larger value per direction: a hint of 720 by 480 gives a window of 720 by 520.
  resize(std::max(680, needed.width()), std::max(520, needed.height()));
}

// Lays out the page list and the stack side by side above the button row. Layouts created without
// a parent are taken over when they are added to another layout.
void SettingsDialog::_build_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  _nav = new QListWidget(this);
  _nav->setFixedWidth(160);
  // Keeps the list out of the Tab order, so the keyboard moves among the controls of the page.
  _nav->setFocusPolicy(Qt::NoFocus);
  _nav->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _nav->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A label wider than the list continues on a second line rather than
  // being cut short.
  _nav->setWordWrap(true);
  _nav->setTextElideMode(Qt::ElideNone);
  // The order of these labels has to match the order in which the pages are added to the stack
  // below, because the row number serves as the page index.
  for (const char* label : {"General", "Export Defaults", "About & Licenses"}) {
    auto* item = new QListWidgetItem(QString::fromUtf8(label));
    item->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Width and height repeat the list's fixed width and the min-height of 48px in the style
    // sheet; change them together.
    item->setSizeHint(QSize(160, 48));
    // The style sheet's font rules for list rows are not applied to the
    // row text by Qt, so the rows carry their font themselves.
    item->setFont(ui_font(11));
    _nav->addItem(item);
  }
  // Selected before anything is connected, so no signal reaches the handlers; the bold font is
  // therefore applied by a direct call below. The stack needs no such call, as it shows the first
  // page added.
  _nav->setCurrentRow(0);
  // The selected row's label is bold.
  const auto embolden_current = [this](int current) {
    // The signal passes only the new row, so all rows are set again, which also returns the
    // previous one to normal weight.
    for (int row = 0; row < _nav->count(); ++row)
      _nav->item(row)->setFont(ui_font(11, row == current ? QFont::Bold : QFont::Normal));
  };
  embolden_current(_nav->currentRow());
  connect(_nav, &QListWidget::currentRowChanged, this, embolden_current);

  _stack = new QStackedWidget(this);
  _stack->addWidget(_build_general_tab());
  _stack->addWidget(_build_export_tab());
  _stack->addWidget(_build_about_tab());

  // The row number goes straight in as page index, without a lookup.
  connect(_nav, &QListWidget::currentRowChanged, _stack, &QStackedWidget::setCurrentIndex);

  body->addWidget(_nav, 0);
  body->addWidget(_stack, 1);
  root->addLayout(body, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(16, 10, 16, 16);
  buttons->addStretch();
  _close_btn = new QPushButton(QStringLiteral("Close"), this);
  _close_btn->setFont(ui_font(11, QFont::DemiBold));
  _close_btn->setFixedHeight(32);
  _close_btn->setCursor(Qt::PointingHandCursor);
  // Accepting only closes the dialog, since the preferences have been stored along the way.
  connect(_close_btn, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(_close_btn);
  root->addLayout(buttons, 0);
}

// Returns a page without a parent; adding it to the stack in _build_ui() gives it an owner. The
// same holds for the other two page builders.
QWidget* SettingsDialog::_build_general_tab() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);

  // Theme
  auto* theme_group = new QGroupBox(QStringLiteral("Theme"), page);
  auto* theme_row = new QHBoxLayout(theme_group);
  theme_row->setSpacing(8);
  // "Dark" is used when the stored theme is missing or not a text, and matches the value in the
  // session defaults.
  const QString stored_name = _session->get_string("theme", QStringLiteral("Dark"));
  for (const Theme* theme : ALL_THEMES) {
    auto* button = new QRadioButton(theme->name, theme_group);
    button->setFont(ui_font(11));
    // A stored name that matches no theme leaves all buttons unchecked until the user picks one.
    button->setChecked(theme->name == stored_name);
    const QString name = theme->name;
    // The name is captured by value because the handler runs long after this loop has ended.
    connect(button, &QRadioButton::toggled, this, [this, name](bool checked) { _on_theme_changed(checked, name); });
    theme_row->addWidget(button);
  }
  theme_row->addStretch();
  layout->addWidget(theme_group);

  // View defaults
  const auto add_check = [this](QCheckBox*& box, const QString& label, const char* key, bool default_value,
                                QWidget* group, QBoxLayout* group_layout) {
    // The box parameter is a reference to the member pointer, so this assignment is what fills
    // _cb_numbers and its fellows.
    box = new QCheckBox(label, group);
    box->setFont(ui_font(11));
    // A stored value that is not a boolean, such as 1 or "true", shows the default passed in and
    // stays in the tree until the box is toggled.
    box->setChecked(_session->get_bool(key, default_value));
    const std::string path = key;
    connect(box, &QCheckBox::toggled, this, [this, path](bool on) { _session->set(path, on); });
    group_layout->addWidget(box);
  };

  auto* view_group = new QGroupBox(QStringLiteral("View Defaults"), page);
  auto* view_layout = new QVBoxLayout(view_group);
  view_layout->setSpacing(8);
  add_check(_cb_numbers, QStringLiteral("Show clue numbers by default"), "view.show_numbers", true, view_group,
            view_layout);
  add_check(_cb_grid, QStringLiteral("Grid mode by default (black squares)"), "view.grid_mode", true, view_group,
            view_layout);
  add_check(_cb_preview, QStringLiteral("Show clues preview by default"), "view.preview_visible", true, view_group,
            view_layout);
  // The session defaults have no entry for this key, so the false given here decides until the
  // file holds a value or the user toggles the box.
  add_check(_cb_shade_empty, QStringLiteral("Shade empty grid cells (shows slight distinction from white cells)"),
            "view.shade_empty_cells", false, view_group, view_layout);
  layout->addWidget(view_group);

  // Window
  auto* window_group = new QGroupBox(QStringLiteral("Window"), page);
  auto* window_layout = new QVBoxLayout(window_group);
  add_check(_cb_win_size, QStringLiteral("Remember window size on next launch"), "settings.remember_window_size", true,
            window_group, window_layout);
  layout->addWidget(window_group);

  layout->addStretch();
  return page;
}

// Choosing a theme makes two buttons report: the one switched off arrives with false and is
// ignored, the one switched on stores its name and passes it to the theme manager. Without the
// test, the old name would be stored as well.
void SettingsDialog::_on_theme_changed(bool checked, const QString& name) {
  if (!checked) return;
  _session->set("theme", name);
  ThemeManager::instance()->set_theme_by_name(name);
}

// The format and orientation choices share one helper that reads, shows and stores a text
// preference; the folder is a free text field with a button that fills it.
QWidget* SettingsDialog::_build_export_tab() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);

  // A pair of exclusive choices stored as one text preference.
  const auto add_pair = [this, page, layout](const QString& title, const char* key, const char* default_value,
                                             QRadioButton*& first, const QString& first_label, const char* first_value,
                                             QRadioButton*& second, const QString& second_label,
                                             const char* second_value) {
    // Radio buttons exclude one another among those with the same parent, so each pair has a group
    // box of its own. In a shared one, choosing PNG would clear Portrait.
    auto* group = new QGroupBox(title, page);
    auto* row = new QHBoxLayout(group);
    const std::string path = key;
    // A stored value that is not a text matches neither button.
    const Json* found = _session->find(SessionManager::split_path(path));
    QString stored = QString::fromUtf8(default_value);
    // Three cases: a missing key keeps the default, a text is taken as it is, and anything else
    // becomes an empty string. For the format, no entry checks PDF, "png" checks PNG, and 5 or
    // "svg" checks neither.
    if (found) stored = found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
    // Carries the addresses of the member pointers, because the buttons do not exist yet and the
    // loop has to assign them.
    for (auto [button, label, value] :
         {std::tuple{&first, first_label, first_value}, std::tuple{&second, second_label, second_value}}) {
      *button = new QRadioButton(label, group);
      (*button)->setFont(ui_font(11));
      (*button)->setChecked(stored == QString::fromUtf8(value));
    }
    // A second loop, so that both buttons have their state before either can store anything. The
    // pointers are copied here, which is right only now that they are set.
    for (auto [button, value] : {std::pair{first, first_value}, std::pair{second, second_value}}) {
      // Copied into a string that the handler owns, so it does not depend on the pointer passed to
      // the helper.
      const std::string stored_value = value;
      connect(button, &QRadioButton::toggled, this, [this, path, stored_value](bool on) {
        // The button being switched off reports too; ignoring it makes a click store just the new
        // choice.
        if (on) _session->set(path, stored_value);
      });
    }
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch();
    layout->addWidget(group);
  };

  // The lower-case texts are what is stored and compared, and have to agree with those in the
  // session defaults; the upper-case ones are labels only.
  add_pair(QStringLiteral("Default Format"), "settings.export_format", "pdf", _rb_pdf, QStringLiteral("PDF"), "pdf",
           _rb_png, QStringLiteral("PNG"), "png");
  add_pair(QStringLiteral("Default Orientation"), "settings.export_orientation", "portrait", _rb_portrait,
           QStringLiteral("Portrait"), "portrait", _rb_landscape, QStringLiteral("Landscape"), "landscape");

  auto* folder_group = new QGroupBox(QStringLiteral("Default Export Folder"), page);
  auto* folder_row = new QHBoxLayout(folder_group);
  _folder_edit = new QLineEdit(folder_group);
  _folder_edit->setFont(ui_font(11));
  _folder_edit->setPlaceholderText(QStringLiteral("Leave blank to ask each time…"));
  _folder_edit->setText(_session->get_string("settings.export_folder"));
  // Runs at each keystroke, but each call restarts the save timer, so the file is written only
  // once typing has paused for the save delay.
  connect(_folder_edit, &QLineEdit::textChanged, this,
          [this](const QString& text) { _session->set("settings.export_folder", text); });
  auto* browse = new QPushButton(QStringLiteral("Browse…"), folder_group);
  browse->setFont(ui_font(11));
  browse->setFixedHeight(30);
  browse->setCursor(Qt::PointingHandCursor);
  connect(browse, &QPushButton::clicked, this, &SettingsDialog::_browse_folder);
  folder_row->addWidget(_folder_edit);
  folder_row->addWidget(browse);
  layout->addWidget(folder_group);

  layout->addStretch();
  return page;
}

// Only the pointer is kept, so the provider has to live as long as the dialog may use it. Null
// brings back the default provider.
void SettingsDialog::set_dialog_provider(DialogProvider* dialogs) { _dialog_provider = dialogs; }

void SettingsDialog::_browse_folder() {
  const QString current = _folder_edit->text();
  // Starts from the folder in the field, or from the desktop when the field is blank.
  const QString start = current.isEmpty() ? user_desktop_folder() : current;
  DialogProvider& dialogs = _dialog_provider ? *_dialog_provider : default_dialog_provider();
  const QString chosen = dialogs.get_existing_directory(this, QStringLiteral("Select Export Folder"), start);
  // An empty answer means no folder was chosen; the field and the stored preference stay as they
  // are.
  if (chosen.isEmpty()) return;
  // Changing the field fires textChanged, whose handler stores the folder, so no call to the
  // session is needed here.
  _folder_edit->setText(chosen);
}

// Shows the licence text in a label inside a scroll area. The page margins are zero so that the
// scroll bar sits at the edge, and the inner widget brings its own.
QWidget* SettingsDialog::_build_about_tab() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea(page);
  // Makes the inner widget follow the width of the view, which the label needs in order to wrap
  // its long lines instead of running out sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);

  auto* inner = new QWidget();
  auto* inner_layout = new QVBoxLayout(inner);
  inner_layout->setContentsMargins(20, 20, 20, 20);

  auto* label = new QLabel(inner);
  // Fixed to plain text, so that the label does not guess the format and the line breaks and
  // indentation stay as written.
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromUtf8(LICENSE_TEXT));
  label->setFont(ui_font(10));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  inner_layout->addWidget(label);
  inner_layout->addStretch();
  // Set after the inner layout exists, as Qt requires for the contents to show. The scroll area
  // owns the widget from here on.
  scroll->setWidget(inner);
  layout->addWidget(scroll);
  return page;
}

// Assembles one style sheet from the theme's colours and sets it on the dialog, from where it
// reaches the child widgets. Where two rules are equally specific the later one wins, so the
// general QWidget rule has to stay ahead of those for single widget types.
void SettingsDialog::_apply_theme() {
  // The colours of the theme in force when the dialog opens.
  const Theme& t = ThemeManager::instance()->current();
  QString sheet;
  sheet += QStringLiteral("QDialog { background-color: %1; }\n").arg(t.window_bg);
  sheet += QStringLiteral("QWidget { background-color: %1; color: %2; }\n").arg(t.window_bg, t.text_primary);
  sheet += QStringLiteral("/* Page list */\n");
  sheet += QStringLiteral(
               "QListWidget { background-color: %1; border: none; border-right: 1px solid %2; "
               "outline: none; padding: 8px 0; }\n")
               .arg(t.chip_bg, t.cell_border);
  sheet += QStringLiteral(
               "QListWidget::item { font-family: \"%1\"; font-size: 11pt; color: %2; "
               "padding: 0 16px; border-left: 3px solid transparent; min-height: 48px; }\n")
               .arg(APP_FONT_FAMILY, t.text_secondary);
  // The left border is as wide as the transparent one of unselected rows, so the label does not
  // shift when a row is selected.
  sheet += QStringLiteral(
               "QListWidget::item:selected { background-color: %1; color: %2; font-weight: bold; "
               "border-left: 3px solid %3; }\n")
               .arg(t.panel_bg, t.text_primary, t.accent);
  // Leaves out the selected row, which would otherwise lose its own background under the mouse.
  sheet += QStringLiteral("QListWidget::item:hover:!selected { background-color: %1; color: %2; }\n")
               .arg(t.grid_bg, t.text_primary);
  sheet += QStringLiteral("/* Page content */\n");
  sheet += QStringLiteral("QStackedWidget { background-color: %1; }\n").arg(t.window_bg);
  // The numbers follow the order of the arguments, not of appearance: the font, given last, is %3
  // although it stands before %2.
  sheet += QStringLiteral(
               "QGroupBox { border: 1px solid %1; border-radius: 8px; margin-top: 10px; "
               "padding: 12px 12px 8px 12px; font-family: \"%3\"; font-size: 11pt; "
               "font-weight: bold; color: %2; }\n")
               .arg(t.cell_border, t.text_primary, APP_FONT_FAMILY);
  // The title is placed in the group box's margin, for which the margin-top of 10px above makes
  // room.
  sheet += QStringLiteral(
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; "
               "padding: 0 6px; color: %1; }\n")
               .arg(t.text_secondary);
  sheet += QStringLiteral("QCheckBox, QRadioButton { color: %1; spacing: 8px; }\n").arg(t.text_primary);
  sheet += QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; }\n");
  // The indicators in the theme's colours, so that they stay visible on
  // the dark themes, where the platform's own outline disappears.
  sheet += QStringLiteral(
               "QCheckBox::indicator, QRadioButton::indicator { border: 1px solid %1; "
               "background-color: %2; }\n")
               .arg(t.cell_border, t.grid_bg);
  sheet += QStringLiteral("QCheckBox::indicator { border-radius: 4px; }\n");
  // The indicator is 16px wide plus a border of 1px on each side, 18px in all, and half of that
  // makes it a circle.
  sheet += QStringLiteral("QRadioButton::indicator { border-radius: 9px; }\n");
  sheet +=
      QStringLiteral("QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %1; }\n").arg(t.accent);
  // Follows the hover rule with the same weight, so a checked box keeps its filled look under the
  // mouse.
  sheet += QStringLiteral("QCheckBox::indicator:checked { border-color: %1; background-color: %1; }\n").arg(t.accent);
  // Draws the dot with a gradient: the accent colour runs from the centre to half the radius,
  // blends out between 0.5 and 0.6, and the rest is background. The short blend keeps the rim of
  // the dot smooth.
  sheet += QStringLiteral(
               "QRadioButton::indicator:checked { border-color: %1; background-color: "
               "qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
               "stop: 0 %1, stop: 0.5 %1, stop: 0.6 %2, stop: 1 %2); }\n")
               .arg(t.accent, t.grid_bg);
  sheet += QStringLiteral(
               "QLineEdit { background-color: %1; color: %2; border: 1px solid %3; "
               "border-radius: 6px; padding: 4px 10px; }\n")
               .arg(t.grid_bg, t.text_primary, t.cell_border);
  sheet += QStringLiteral("QLineEdit:focus { border-color: %1; }\n").arg(t.accent);
  sheet += QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: none; border-radius: 7px; "
               "padding: 4px 14px; }\n")
               .arg(t.accent, t.accent_text);
  sheet += QStringLiteral("QPushButton:hover { background-color: %1; }\n").arg(t.accent_hover);
  sheet += QStringLiteral("QScrollArea { background-color: %1; }\n").arg(t.window_bg);
  // Overrides the opaque background that the QWidget rule would otherwise give labels.
  sheet += QStringLiteral("QLabel { color: %1; background: transparent; }\n").arg(t.text_primary);
  // Set once with the finished text, because Qt restyles the whole dialog at each call.
  setStyleSheet(sheet);
}
