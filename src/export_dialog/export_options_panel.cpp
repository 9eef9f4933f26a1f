/*
 * Builds the column of export controls and turns their state into the options, formats and
 * orientation of an export. The controls themselves hold the chosen values: options(), formats()
 * and orientation() read them afresh at each call. A change by the user is passed on as a signal,
 * slider_moved for sliders, option_changed for the typeface, title and guide controls, and
 * orientation_changed for the page, while the format boxes are just read when asked. Values set by
 * code go through set_silently, which sends no signal. Which rows take input depends on the
 * orientation and on a running fit, and _enable_rows works out both together.
 */
#include "export_dialog/export_options_panel.h"

#include "export/export_documents.h"
#include "export_dialog/export_option_table.h"
#include "ui/app_font.h"
#include "ui/session.h"
#include "ui/theme.h"
#include "widgets/focus_wheel_combo_box.h"
#include "widgets/focus_wheel_slider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// The panel's metrics (290 pixels, value labels 38 pixels wide) were drawn
// for text in which a point is one logical pixel. Linux makes a point a third
// larger, which would overflow every row, so the panel's text sizes are pixel
// sizes and keep their designed proportions.

const QString PORTRAIT_ONLY_TIP =
    QStringLiteral("Applies to portrait pages: a landscape page fits the crossword to its column");
const QString BEING_FITTED_TIP = QStringLiteral("Being fitted to the page");
const QString EXPORT_AFTER_FIT_TIP =
    QStringLiteral("The text is being fitted to the page: the export starts as soon as it is done");

// Whether the fit of the portrait pages (or, not `portrait`, of the
// landscape clue column) sets the option of this row.
bool set_by_fit(const SliderOption& option, bool portrait) {
  // The clue size is fitted in both orientations; the other four options below belong to the
  // portrait fit alone, so in landscape their rows stay usable during a fit.
  if (option.whole == &ExportOptions::clue_font_pt) return true;
  return portrait &&
         (option.whole == &ExportOptions::answer_font_pt || option.hundredths == &ExportOptions::clue_line_spacing ||
          option.hundredths == &ExportOptions::grid_pct || option.hundredths == &ExportOptions::answer_line_spacing);
}

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(ui_pixel_font(10, QFont::Bold));
  return label;
}

}  // namespace

// Order matters here: the helpers create the controls that the last two calls work on, and the
// action row creates the Export button that is styled after it. Preferences come before
// _enable_rows because they choose the orientation silently, so the combo box's own handler does
// not run and the rows must be brought in line by hand.
ExportOptionsPanel::ExportOptionsPanel(SessionManager* session, const Theme& theme, QWidget* parent)
    : QWidget(parent), _session(session) {
  setObjectName(QStringLiteral("exportOptions"));
  setFixedWidth(290);

  auto* options_widget = new QWidget;
  auto* ctrl = new QVBoxLayout(options_widget);
  ctrl->setContentsMargins(24, 24, 24, 16);
  ctrl->setSpacing(16);

  auto* panel_heading = new QLabel(QStringLiteral("Export Options"));
  panel_heading->setFont(ui_pixel_font(15, QFont::Bold));
  ctrl->addWidget(panel_heading);
  _add_output_formats(ctrl);
  _add_orientation(ctrl);
  _add_title_style(ctrl);
  ctrl->addWidget(heading(QStringLiteral("Crossword Size")));
  _add_sliders(ctrl, OptionGroup::CROSSWORD);
  ctrl->addWidget(heading(QStringLiteral("Clue Text (Puzzle Page)")));
  _add_sliders(ctrl, OptionGroup::CLUES);
  ctrl->addWidget(heading(QStringLiteral("Answer Text (Answer Key)")));
  _add_sliders(ctrl, OptionGroup::ANSWERS);
  _add_typeface(ctrl);
  ctrl->addWidget(heading(QStringLiteral("Margins")));
  _add_sliders(ctrl, OptionGroup::MARGINS);
  _add_guides(ctrl);
  ctrl->addWidget(heading(QStringLiteral("Layout Anchors")));
  auto* hint = new QLabel(QStringLiteral("Shift elements up (\u2212) or down (+)"));
  hint->setFont(ui_pixel_font(8));
  hint->setStyleSheet(QStringLiteral("color: grey;"));
  ctrl->addWidget(hint);
  _add_sliders(ctrl, OptionGroup::ANCHORS);

  auto* note =
      new QLabel(QStringLiteral("Export includes two pages:\n"
                                "1. Puzzle  (empty grid + clues)\n"
                                "2. Answer Key  (filled grid)"));
  note->setFont(ui_pixel_font(9));
  note->setWordWrap(true);
  ctrl->addWidget(note);
  ctrl->addStretch();

  // Kept so that set_writing can disable the options while the scroll area around them stays live.
  _option_column = options_widget;
  auto* scroll_container = new QScrollArea;
  scroll_container->setWidgetResizable(true);
  scroll_container->setFrameShape(QFrame::NoFrame);
  scroll_container->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_container->setWidget(options_widget);

  auto* panel_layout = new QVBoxLayout(this);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->setSpacing(0);
  panel_layout->addWidget(scroll_container, 1);
  // Added beside the scroll area, not inside it, so the status, progress and buttons stay in view
  // however far the options are scrolled.
  panel_layout->addWidget(_make_action_row());

  // Faded while it takes no press (a fit or the export under way).
  _export_btn->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 8px; "
                     "padding: 7px 18px; }\n"
                     "QPushButton:hover { background-color: %3; }\n"
                     "QPushButton:disabled { background-color: %4; color: %5; }\n")
          .arg(theme.accent, theme.accent_text, theme.accent_hover, theme.chip_bg, theme.text_secondary));

  _apply_preferences();
  _enable_rows();
}

// --- option values -----------------------------------------------------------

ExportOptions ExportOptionsPanel::options() const {
  // Starts from the defaults, so an option that no control here sets keeps its default value.
  ExportOptions o;
  for (const SliderRow& row : _rows) row.option->set_in(o, row.slider->value());
  // With no button checked the title is centred, which matches the button checked at the start.
  QAbstractButton* checked = _align_group->checkedButton();
  o.title_align = checked ? checked->property("alignVal").toString() : QStringLiteral("center");
  o.show_title_rule = _chk_title_rule->isChecked();
  const int index = _font_combo->currentIndex();
  // The combo box was filled from _export_fonts in order, so its index is also the index of the
  // family. An index outside the list, such as -1 for no selection, takes the first family.
  o.export_font = index < 0 || index >= static_cast<int>(_export_fonts.size())
                      ? _export_fonts.front().second
                      : _export_fonts[static_cast<size_t>(index)].second;
  return o;
}

ExportFormats ExportOptionsPanel::formats() const {
  ExportFormats formats;
  formats.pdf = _chk_pdf->isChecked();
  formats.png = _chk_png->isChecked();
  formats.csv = _chk_csv->isChecked();
  formats.txt = _chk_txt->isChecked();
  return formats;
}

Orientation ExportOptionsPanel::orientation() const {
  // Relies on the item order set in _add_orientation: index 0 is portrait, and whatever else the
  // combo box reports counts as landscape.
  return _ori_combo->currentIndex() == 0 ? Orientation::PORTRAIT : Orientation::LANDSCAPE;
}
bool ExportOptionsPanel::open_folder() const { return _chk_open_folder->isChecked(); }
bool ExportOptionsPanel::show_guides() const { return _chk_show_guides->isChecked(); }

// Finds a row by the member pointer of its option. The result of the search is dereferenced
// unchecked, so the option must be one that the slider table holds and whose rows have been built.
// Rows of fractional options have a null whole pointer and so never match a real one.
const ExportOptionsPanel::SliderRow& ExportOptionsPanel::_row(int ExportOptions::*option) const {
  return *std::find_if(_rows.begin(), _rows.end(), [option](const SliderRow& r) { return r.option->whole == option; });
}

// The same search for fractional options, under the same condition; here the rows of whole-number
// options are the ones with a null pointer.
const ExportOptionsPanel::SliderRow& ExportOptionsPanel::_row(double ExportOptions::*option) const {
  return *std::find_if(_rows.begin(), _rows.end(),
                       [option](const SliderRow& r) { return r.option->hundredths == option; });
}

void ExportOptionsPanel::set_silently(int ExportOptions::*option, int value) { _set_silently(_row(option), value); }

// The value is in slider units, so a line spacing of 1.2 is passed as 120.
void ExportOptionsPanel::set_silently(double ExportOptions::*option, int value_x100) {
  _set_silently(_row(option), value_x100);
}

// Blocking the slider's signals keeps slider_moved from going out, but it also silences the
// handler that updates the value label, so the label is set here. The value must lie within the
// row's range: the slider clamps what it is given, while the label shows the number as passed.
void ExportOptionsPanel::_set_silently(const SliderRow& row, int value) {
  const QSignalBlocker blocker(row.slider);
  row.slider->setValue(value);
  row.value->setText(value_text(row.option->format, value));
}

// --- preferences -------------------------------------------------------------

void ExportOptionsPanel::_apply_preferences() {
  // Without a session the controls keep the state they were built with: PDF ticked, portrait.
  if (!_session) return;
  const Json fmt = _session->get("settings.export_format", "pdf");
  const Json ori = _session->get("settings.export_orientation", "portrait");
  // Only the string "png" changes the boxes. A value of another type or any other text leaves PDF
  // ticked, and the type is checked before the text is read.
  if (fmt.is_string() && fmt.get<std::string>() == "png") {
    _chk_pdf->setChecked(false);
    _chk_png->setChecked(true);
  }
  // Likewise, anything but the string "landscape" means portrait.
  const bool landscape = ori.is_string() && ori.get<std::string>() == "landscape";
  // Silently: the dialog fits the sizes and draws the first preview itself.
  const QSignalBlocker blocker(_ori_combo);
  _ori_combo->setCurrentIndex(landscape ? 1 : 0);
}

void ExportOptionsPanel::_on_open_folder_toggled(bool checked) {
  if (_session) _session->set("settings.open_folder_after_export", checked);
}

// Recomputes every row from scratch, so it can be called after any change of orientation or fit,
// in any order. A row is off while the fit sets it, and the grid size is off in landscape as well.
// During a landscape fit, for example, the clue size is off as being fitted, the grid size is off
// as portrait only, and the other rows stay on.
void ExportOptionsPanel::_enable_rows() {
  const bool portrait = orientation() == Orientation::PORTRAIT;
  for (const SliderRow& row : _rows) {
    const bool grid = row.option->hundredths == &ExportOptions::grid_pct;
    // Uses the orientation the fit was started for, as told to set_fitting, not the one the combo
    // box shows now.
    const bool fitted = _fitting && set_by_fit(*row.option, _fitting_portrait);
    // A running fit is named first: a grid row that is off for both reasons shows the fitting
    // text. A usable row gets an empty string, which clears an earlier tip.
    const QString tip = fitted ? BEING_FITTED_TIP : grid && !portrait ? PORTRAIT_ONLY_TIP : QString();
    for (QWidget* widget : std::initializer_list<QWidget*>{row.name, row.slider, row.value}) {
      widget->setEnabled(!fitted && (!grid || portrait));
      widget->setToolTip(tip);
    }
    row.slider->setAccessibleDescription(tip);
  }
}

// The two fields must be stored before _enable_rows, which reads them; `portrait` has no effect
// when `fitting` is false. The Export button only gets an explanation here and is not disabled, so
// a press during the fit still sends export_clicked.
void ExportOptionsPanel::set_fitting(bool fitting, bool portrait) {
  _fitting = fitting;
  _fitting_portrait = portrait;
  _enable_rows();
  _export_btn->setToolTip(fitting ? EXPORT_AFTER_FIT_TIP : QString());
  _export_btn->setAccessibleDescription(fitting ? EXPORT_AFTER_FIT_TIP : QString());
}

// A total of 0 or less means there is no progress to show: the text changes and the bar is hidden.
// Its range is then left alone, since a range of 0 to 0 would turn a QProgressBar into a busy
// indicator.
void ExportOptionsPanel::set_status(const QString& text, int done, int total) {
  _status->setText(text);
  if (total > 0) {
    // The range goes first because QProgressBar ignores a value outside its current range. For the
    // same reason the count is clamped: 12 done of 10 shows a full bar instead of leaving the old
    // value.
    _progress->setRange(0, total);
    _progress->setValue(std::clamp(done, 0, total));
  }
  // Hidden, the bar keeps its room, so that nothing moves under the pointer.
  _progress->setVisible(total > 0);
  _progress->setAccessibleName(text);
}

// --- widget tree -------------------------------------------------------------

void ExportOptionsPanel::_add_output_formats(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Output Formats")));
  // No signal is connected to these boxes: the formats do not alter the pages' options and are
  // read through formats() when needed.
  auto make_format = [&](const char* name, const QString& text, bool checked) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    box->setFont(ui_pixel_font(11));
    box->setChecked(checked);
    ctrl->addWidget(box);
    return box;
  };
  _chk_pdf = make_format("formatPdf", QStringLiteral("PDF Document (multi-page)"), true);
  _chk_png = make_format("formatPng", QStringLiteral("PNG Images (puzzle + answer)"), false);
  // The doubled && shows a single ampersand; one alone would mark a keyboard shortcut in the
  // label.
  _chk_csv = make_format("formatCsv", QStringLiteral("CSV word && clue list"), false);
  _chk_txt = make_format("formatTxt", QStringLiteral("TXT clue && answer sheet (for Word)"), false);
}

void ExportOptionsPanel::_add_orientation(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Orientation")));
  _ori_combo = new FocusWheelComboBox;
  _ori_combo->setObjectName(QStringLiteral("orientation"));
  _ori_combo->setFont(ui_pixel_font(11));
  // Adding the first item to an empty combo box selects it, which changes the index. The handler
  // is connected afterwards, so building the panel announces no orientation.
  _ori_combo->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
  connect(_ori_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The rows are updated before the signal goes out, so that a receiver finds them already
    // matching the new orientation.
    _enable_rows();
    emit orientation_changed(index == 0 ? Orientation::PORTRAIT : Orientation::LANDSCAPE);
  });
  ctrl->addWidget(_ori_combo);
}

void ExportOptionsPanel::_add_title_style(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Title Style")));
  _add_sliders(ctrl, OptionGroup::TITLE);

  auto* align_row = new QHBoxLayout;
  align_row->setSpacing(4);
  _align_group = new QButtonGroup(this);
  _align_group->setExclusive(true);
  struct Alignment {
    const char* name;
    const char* text;
    const char* value;
  };
  for (const Alignment& a : {Alignment{"alignLeft", "Left", "left"}, Alignment{"alignCentre", "Centre", "center"},
                             Alignment{"alignRight", "Right", "right"}}) {
    auto* button = new QPushButton(QString::fromLatin1(a.text));
    button->setObjectName(QLatin1String(a.name));
    button->setFont(ui_pixel_font(10));
    button->setCheckable(true);
    // options() reads the alignment back from this property, so its text must be one that
    // title_align accepts, not the label on the button.
    button->setProperty("alignVal", QString::fromLatin1(a.value));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setChecked(qstrcmp(a.value, "center") == 0);
    _align_group->addButton(button);
    align_row->addWidget(button);
  }
  ctrl->addLayout(align_row);
  // buttonClicked comes from a press, not from setChecked, so the initial check above sends
  // nothing. Pressing the button that is already checked sends option_changed too, so receivers
  // must cope with a signal without a change.
  connect(_align_group, &QButtonGroup::buttonClicked, this, [this] { emit option_changed(); });

  _chk_title_rule = new QCheckBox(QStringLiteral("Show underline"));
  _chk_title_rule->setObjectName(QStringLiteral("titleRule"));
  _chk_title_rule->setFont(ui_pixel_font(10));
  _chk_title_rule->setChecked(false);
  connect(_chk_title_rule, &QCheckBox::toggled, this, [this] { emit option_changed(); });
  ctrl->addWidget(_chk_title_rule);
}

void ExportOptionsPanel::_add_typeface(QVBoxLayout* ctrl) {
  // A group of its own: the typeface sets every text on the pages.
  QLabel* typeface_heading = heading(QStringLiteral("Typeface"));
  ctrl->addWidget(typeface_heading);
  // Each typeface is offered under its own family name.
  for (const QString& family : export_font_families()) _export_fonts.emplace_back(family, family);
  _font_combo = new FocusWheelComboBox;
  _font_combo->setObjectName(QStringLiteral("typeface"));
  typeface_heading->setBuddy(_font_combo);
  _font_combo->setFont(ui_pixel_font(11));
  // Filled in the order of _export_fonts, on which options() depends when it turns the index into
  // a family. As with the orientation, the handler is connected only after the items are in, so
  // the first selection stays silent.
  for (const auto& [label, family] : _export_fonts) _font_combo->addItem(label);
  connect(_font_combo, &QComboBox::currentIndexChanged, this, [this] { emit option_changed(); });
  ctrl->addWidget(_font_combo);
}

void ExportOptionsPanel::_add_guides(QVBoxLayout* ctrl) {
  _chk_show_guides = new QCheckBox(QStringLiteral("Show margin guides"));
  _chk_show_guides->setObjectName(QStringLiteral("marginGuides"));
  _chk_show_guides->setFont(ui_pixel_font(10));
  _chk_show_guides->setChecked(false);
  connect(_chk_show_guides, &QCheckBox::toggled, this, [this] { emit option_changed(); });
  ctrl->addWidget(_chk_show_guides);
}

// Adds the rows of one group, in table order, and records each in _rows. A slider that is not
// recorded there would be missed by options(), set_silently and _enable_rows, so new sliders
// belong in the table rather than being built by hand.
void ExportOptionsPanel::_add_sliders(QVBoxLayout* ctrl, OptionGroup group) {
  const ExportOptions defaults;
  for (const SliderOption& option : slider_options()) {
    if (option.group != group) continue;
    // The anchors' rows are smaller, their names of one width and their
    // values right-aligned. The value is set after the range, so a default
    // beyond Qt's 0 to 99 is kept.
    const bool anchor = group == OptionGroup::ANCHORS;
    // In slider units: a default of 1.2 for a fractional option becomes position 120.
    const int value = option.value_in(defaults);
    auto* row = new QHBoxLayout;
    row->setSpacing(anchor ? 6 : 8);
    auto* name = new QLabel(QString::fromLatin1(option.label));
    name->setObjectName(option.object_name("Name"));
    name->setFont(ui_pixel_font(anchor ? 9 : 10));
    if (anchor) name->setFixedWidth(62);
    row->addWidget(name);
    auto* slider = new FocusWheelSlider(Qt::Horizontal);
    slider->setObjectName(option.object_name("Slider"));
    slider->setRange(option.min, option.max);
    slider->setValue(value);
    if (option.tick > 0) slider->setTickInterval(option.tick);
    slider->setSingleStep(option.step);
    row->addWidget(slider, 1);
    auto* value_label = new QLabel(value_text(option.format, value));
    value_label->setObjectName(option.object_name("Value"));
    value_label->setFont(ui_pixel_font(anchor ? 9 : 10));
    value_label->setFixedWidth(option.value_width);
    if (anchor) value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_label);
    ctrl->addLayout(row);
    // Connected after the initial setValue, so building a row emits nothing. The label is updated
    // before slider_moved, so the text is current when receivers act on it.
    connect(slider, &QSlider::valueChanged, this, [this, format = option.format, value_label](int v) {
      value_label->setText(value_text(format, v));
      emit slider_moved();
    });
    // Storing the address of the table entry is sound because slider_options() views a static
    // array that outlives the panel.
    _rows.push_back({&option, name, slider, value_label});
  }
}

// Builds the fixed foot of the panel and sets _status, _progress, _chk_open_folder and
// _export_btn, so nothing may use those before this has run. The widget is returned without a
// parent; the layout it is added to gives it one.
QWidget* ExportOptionsPanel::_make_action_row() {
  auto* bottom_widget = new QWidget;
  auto* bottom_layout = new QVBoxLayout(bottom_widget);
  bottom_layout->setContentsMargins(24, 8, 24, 24);
  bottom_layout->setSpacing(8);

  // What the dialog is doing, and how far it has got.
  _status = new QLabel;
  _status->setObjectName(QStringLiteral("exportStatus"));
  _status->setFont(ui_pixel_font(10));
  _status->setWordWrap(true);
  // Named by its text, which a screen reader is told of as it changes.
  _status->setAccessibleDescription(QStringLiteral("What the export dialog is doing"));
  bottom_layout->addWidget(_status);
  _progress = new QProgressBar;
  _progress->setObjectName(QStringLiteral("exportProgress"));
  _progress->setTextVisible(false);
  _progress->setFixedHeight(4);
  QSizePolicy keeps_room = _progress->sizePolicy();
  // Without this the layout would close the gap when the bar is hidden, and the buttons below
  // would shift.
  keeps_room.setRetainSizeWhenHidden(true);
  _progress->setSizePolicy(keeps_room);
  _progress->hide();
  bottom_layout->addWidget(_progress);

  _chk_open_folder = new QCheckBox(QStringLiteral("Open folder after export"));
  _chk_open_folder->setObjectName(QStringLiteral("openFolder"));
  _chk_open_folder->setFont(ui_pixel_font(11));
  // The folder is opened by default, both without a session and when the session holds no choice
  // yet. The box is set before its handler is connected, so showing the stored choice does not
  // write it back.
  const bool open_default = _session ? _session->get_bool("settings.open_folder_after_export", true) : true;
  _chk_open_folder->setChecked(open_default);
  connect(_chk_open_folder, &QCheckBox::toggled, this, &ExportOptionsPanel::_on_open_folder_toggled);
  bottom_layout->addWidget(_chk_open_folder);

  auto* btn_layout = new QHBoxLayout;
  btn_layout->setSpacing(8);
  auto* cancel_btn = new QPushButton(QStringLiteral("Cancel"));
  cancel_btn->setObjectName(QStringLiteral("cancelButton"));
  cancel_btn->setFont(ui_pixel_font(11));
  cancel_btn->setCursor(Qt::PointingHandCursor);
  // No button is the default: Enter in a slider or a box presses nothing.
  cancel_btn->setAutoDefault(false);
  connect(cancel_btn, &QPushButton::clicked, this, &ExportOptionsPanel::cancel_clicked);
  _export_btn = new QPushButton(QStringLiteral("Export\u2026"));
  _export_btn->setObjectName(QStringLiteral("exportButton"));
  _export_btn->setFont(ui_pixel_font(11, QFont::DemiBold));
  _export_btn->setCursor(Qt::PointingHandCursor);
  _export_btn->setAutoDefault(false);
  connect(_export_btn, &QPushButton::clicked, this, &ExportOptionsPanel::export_clicked);
  btn_layout->addWidget(cancel_btn);
  btn_layout->addWidget(_export_btn);
  bottom_layout->addLayout(btn_layout);
  return bottom_widget;
}

// The sole switch for the button's enabled state: set_fitting and set_writing change its tip and
// text but leave this to the caller.
void ExportOptionsPanel::set_export_enabled(bool enabled) { _export_btn->setEnabled(enabled); }

// Cancel is deliberately not touched, so it can still be pressed while files are written. Rows
// that _enable_rows has switched off stay off when the column is enabled again, because Qt keeps a
// child's own disabled state apart from its parent's.
void ExportOptionsPanel::set_writing(bool writing) {
  // The column itself, not its scroll area: it still scrolls.
  _option_column->setEnabled(!writing);
  // This box stands in the action row, outside the option column, so it has to be switched
  // separately.
  _chk_open_folder->setEnabled(!writing);
  _export_btn->setText(writing ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export\u2026"));
}
