#include "export_dialog/export_dialog.h"

#include "export/export_command.h"
#include "export/export_documents.h"
#include "export/export_text.h"
#include "export/height_floor.h"
#include "export/page_painters.h"
#include "export/page_plan.h"
#include "export/render_state.h"
#include "export_dialog/export_fit.h"
#include "ui/app_font.h"
#include "ui/arrow_combo_box.h"
#include "ui/cell_item.h"
#include "ui/clues_html.h"
#include "ui/dialog_provider.h"
#include "ui/eliding_label.h"
#include "ui/focus_wheel_slider.h"
#include "ui/grid_view.h"
#include "ui/session.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <future>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The panel's metrics (290 pixels, value labels 38 pixels wide, 26-pixel
// zoom buttons) were drawn for text in which a point is one logical pixel.
// Linux makes a point a third larger, which would overflow every row, so the
// dialog's text sizes are pixel sizes and keep their designed proportions.

constexpr int DEFAULT_TITLE_PT = 60;
constexpr int DEFAULT_GRID_PCT = 70;
constexpr int DEFAULT_NUM_PT = CellItem::DEFAULT_NUM_FONT_PT;
constexpr int DEFAULT_CLUE_PT = 11;
constexpr int DEFAULT_LINE_SPACING = 120;
constexpr int DEFAULT_ANSWER_PT = 18;
constexpr int DEFAULT_ANSWER_SPACING = 110;
constexpr int DEFAULT_MARGIN = 150;
constexpr int ANCHOR_MIN = -300;
constexpr int ANCHOR_MAX = 300;
// The fit's smallest sizes are those below which the pages make no list smaller.
static_assert(export_fit::MIN_FONT_PT == READABLE_PT && export_fit::MIN_ANSWER_PT == READABLE_PT);

const QString PREVIEW_FAILED = QStringLiteral("Preview not available");
const QString PORTRAIT_ONLY_TIP =
    QStringLiteral("Applies to portrait pages: a landscape page fits the crossword to its column");

QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(ui_pixel_font(10, QFont::Bold));
  return label;
}

QString pt_text(int value) { return QString::number(value) + QStringLiteral(" pt"); }
QString pct_text(int value) { return QString::number(value) + QStringLiteral("%"); }

// A page of the preview: centred, with a soft shadow.
QLabel* new_page_label() {
  auto* page = new QLabel;
  page->setObjectName(QStringLiteral("previewPage"));
  page->setAlignment(Qt::AlignCenter);
  auto* shadow = new QGraphicsDropShadowEffect(page);
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 80));
  page->setGraphicsEffect(shadow);
  return page;
}

// One slider row: name label, the slider taking the spare width, and the
// value label of fixed width. The value is set after the range, so a
// default beyond Qt's 0 to 99 is kept.
struct SliderRow {
  QLabel* name_label;
  QSlider* slider;
  QLabel* value_label;
};

SliderRow add_slider_row(QVBoxLayout* ctrl, const QString& name, int min, int max, int value, int step, int tick,
                         const QString& value_text, int label_w) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* name_label = new QLabel(name);
  name_label->setFont(ui_pixel_font(10));
  row->addWidget(name_label);
  auto* slider = new FocusWheelSlider(Qt::Horizontal);
  slider->setRange(min, max);
  slider->setValue(value);
  if (tick > 0) slider->setTickInterval(tick);
  slider->setSingleStep(step);
  row->addWidget(slider, 1);
  auto* value_label = new QLabel(value_text);
  value_label->setFont(ui_pixel_font(10));
  value_label->setFixedWidth(label_w);
  row->addWidget(value_label);
  ctrl->addLayout(row);
  return {name_label, slider, value_label};
}

}  // namespace

ExportDialog::ExportDialog(GridStatePtr grid, const ClueMap& clues, CrosswordView* view, QWidget* parent,
                           const QString& title, SessionManager* session)
    : QDialog(parent),
      _grid(std::move(grid)),
      _clues(clues),
      _view(view),
      _title(title),
      _theme(ThemeManager::instance()->current()),
      _session(session),
      _paint_puzzle(paint_puzzle_page),
      _paint_answer(paint_answer_page) {
  setWindowTitle(QStringLiteral("Export Crossword"));
  // The style sheet reaches the dialog's own widgets through this name and
  // those of its two panels (see _apply_theme).
  setObjectName(QStringLiteral("exportDialog"));
  _debounce_timer = new QTimer(this);
  _debounce_timer->setSingleShot(true);
  _debounce_timer->setInterval(150);
  connect(_debounce_timer, &QTimer::timeout, this, &ExportDialog::_refresh_preview);
  _setup_ui();
  _apply_session_defaults();
  _enable_portrait_only_controls();
  _auto_fit_layout();
  _apply_theme();
  _refresh_preview();
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::set_dialog_provider(DialogProvider* dialogs) { _dialog_provider = dialogs; }

DialogProvider& ExportDialog::_dialogs() const {
  return _dialog_provider ? *_dialog_provider : default_dialog_provider();
}

void ExportDialog::_apply_session_defaults() {
  if (!_session) return;
  const Json fmt = _session->get("settings.export_format", "pdf");
  const Json ori = _session->get("settings.export_orientation", "portrait");
  if (fmt.is_string() && fmt.get<std::string>() == "png") {
    _chk_pdf->setChecked(false);
    _chk_png->setChecked(true);
  }
  const bool landscape = ori.is_string() && ori.get<std::string>() == "landscape";
  // Silently: the fit that follows and the first preview come from the constructor.
  const QSignalBlocker blocker(_ori_combo);
  _ori_combo->setCurrentIndex(landscape ? 1 : 0);
}

// --- option values -----------------------------------------------------------

int ExportDialog::_title_pt() const { return _title_slider->value(); }

QString ExportDialog::_title_align() const {
  QAbstractButton* checked = _align_group->checkedButton();
  return checked ? checked->property("alignVal").toString() : QStringLiteral("center");
}

bool ExportDialog::_show_title_rule() const { return _chk_title_rule->isChecked(); }
int ExportDialog::_clue_font_pt() const { return _clue_slider->value(); }
double ExportDialog::_clue_line_spacing() const { return _line_spacing_slider->value() / 100.0; }
double ExportDialog::_grid_pct() const { return _grid_slider->value() / 100.0; }

QString ExportDialog::_export_font() const {
  const int index = _font_combo->currentIndex();
  if (index < 0 || index >= static_cast<int>(_export_fonts.size())) return _export_fonts.front().second;
  return _export_fonts[static_cast<size_t>(index)].second;
}

int ExportDialog::_num_font_pt() const { return _num_slider->value(); }
int ExportDialog::_margin_h() const { return _margin_h_slider->value(); }
int ExportDialog::_margin_v() const { return _margin_v_slider->value(); }
bool ExportDialog::_show_guides() const { return _chk_show_guides->isChecked(); }
int ExportDialog::_anchor_title() const { return _anchor_title_slider->value(); }
int ExportDialog::_anchor_grid() const { return _anchor_grid_slider->value(); }
int ExportDialog::_anchor_clues() const { return _anchor_clues_slider->value(); }
int ExportDialog::_anchor_answers() const { return _anchor_answers_slider->value(); }
int ExportDialog::_answer_font_pt() const { return _answer_pt_slider->value(); }
double ExportDialog::_answer_line_spacing() const { return _answer_spacing_slider->value() / 100.0; }

ExportOptions ExportDialog::options() const {
  ExportOptions o;
  o.margin_h = _margin_h();
  o.margin_v = _margin_v();
  o.grid_pct = _grid_pct();
  o.title_pt = _title_pt();
  o.title_align = _title_align();
  o.show_title_rule = _show_title_rule();
  o.clue_font_pt = _clue_font_pt();
  o.clue_line_spacing = _clue_line_spacing();
  o.answer_font_pt = _answer_font_pt();
  o.export_font = _export_font();
  o.num_font_pt = _num_font_pt();
  o.anchor_title = _anchor_title();
  o.anchor_grid = _anchor_grid();
  o.anchor_clues = _anchor_clues();
  o.anchor_answers = _anchor_answers();
  o.answer_line_spacing = _answer_line_spacing();
  return o;
}

ExportSource ExportDialog::_source() const {
  ExportSource source;
  source.grid = _grid;
  source.clues = _clues;
  source.title = _title;
  source.view = _view;
  source.theme = _theme;
  return source;
}

QString ExportDialog::spacing_text(int value_x100) { return format_fixed(value_x100 / 100.0, 1) + QStringLiteral("x"); }

// --- change handlers ---------------------------------------------------------

void ExportDialog::_on_title_slider_changed(int value) {
  _title_pt_lbl->setText(pt_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_grid_slider_changed(int value) {
  _grid_pct_lbl->setText(pct_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_num_slider_changed(int value) {
  _num_pt_lbl->setText(pt_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_clue_slider_changed(int value) {
  _clue_pt_lbl->setText(pt_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_line_spacing_changed(int value) {
  _line_spacing_lbl->setText(spacing_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_answer_pt_changed(int value) {
  _answer_pt_lbl->setText(pt_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_answer_spacing_changed(int value) {
  _answer_spacing_lbl->setText(spacing_text(value));
  _debounce_timer->start();
}

void ExportDialog::_on_margin_h_changed(int value) {
  _margin_h_lbl->setText(QString::number(value));
  _debounce_timer->start();
}

void ExportDialog::_on_margin_v_changed(int value) {
  _margin_v_lbl->setText(QString::number(value));
  _debounce_timer->start();
}

void ExportDialog::_on_anchor_changed(QSlider*, QLabel* lbl, int value) {
  lbl->setText(QString::number(value));
  _debounce_timer->start();
}

void ExportDialog::_on_open_folder_toggled(bool checked) {
  if (_session) _session->set("settings.open_folder_after_export", checked);
}

// --- widget tree -------------------------------------------------------------

void ExportDialog::_setup_ui() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  _ctrl_panel = new QWidget;
  _ctrl_panel->setObjectName(QStringLiteral("exportOptions"));
  _ctrl_panel->setFixedWidth(290);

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
  _add_crossword_size(ctrl);
  _add_clue_text(ctrl);
  _add_answer_text(ctrl);
  _add_typeface(ctrl);
  _add_margins(ctrl);
  _add_layout_anchors(ctrl);

  auto* note =
      new QLabel(QStringLiteral("Export includes two pages:\n"
                                "1. Puzzle  (empty grid + clues)\n"
                                "2. Answer Key  (filled grid)"));
  note->setFont(ui_pixel_font(9));
  note->setWordWrap(true);
  ctrl->addWidget(note);
  ctrl->addStretch();

  auto* scroll_container = new QScrollArea;
  scroll_container->setWidgetResizable(true);
  scroll_container->setFrameShape(QFrame::NoFrame);
  scroll_container->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_container->setWidget(options_widget);

  auto* panel_layout = new QVBoxLayout(_ctrl_panel);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  panel_layout->setSpacing(0);
  panel_layout->addWidget(scroll_container, 1);
  panel_layout->addWidget(_make_action_row());

  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("exportDivider"));
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedWidth(1);

  root->addWidget(_ctrl_panel);
  root->addWidget(divider);
  root->addWidget(_make_preview_panel(), 1);
}

void ExportDialog::_add_output_formats(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Output Formats")));
  auto make_format = [&](const QString& text, bool checked) {
    auto* box = new QCheckBox(text);
    box->setFont(ui_pixel_font(11));
    box->setChecked(checked);
    ctrl->addWidget(box);
    return box;
  };
  _chk_pdf = make_format(QStringLiteral("PDF Document (multi-page)"), true);
  _chk_png = make_format(QStringLiteral("PNG Images (puzzle + answer)"), false);
  _chk_csv = make_format(QStringLiteral("CSV word && clue list"), false);
  _chk_txt = make_format(QStringLiteral("TXT clue && answer sheet (for Word)"), false);
}

void ExportDialog::_add_orientation(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Orientation")));
  _ori_combo = new ArrowComboBox;
  _ori_combo->setFont(ui_pixel_font(11));
  _ori_combo->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
  connect(_ori_combo, &QComboBox::currentIndexChanged, this, &ExportDialog::_on_orientation_changed);
  ctrl->addWidget(_ori_combo);
}

void ExportDialog::_add_title_style(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Title Style")));
  auto title_row =
      add_slider_row(ctrl, QStringLiteral("Size"), 20, 120, DEFAULT_TITLE_PT, 2, 10, pt_text(DEFAULT_TITLE_PT), 38);
  _title_slider = title_row.slider;
  _title_pt_lbl = title_row.value_label;
  connect(_title_slider, &QSlider::valueChanged, this, &ExportDialog::_on_title_slider_changed);

  auto* align_row = new QHBoxLayout;
  align_row->setSpacing(4);
  _align_group = new QButtonGroup(this);
  _align_group->setExclusive(true);
  struct Alignment {
    const char* text;
    const char* value;
  };
  for (const Alignment& a : {Alignment{"Left", "left"}, Alignment{"Centre", "center"}, Alignment{"Right", "right"}}) {
    auto* button = new QPushButton(QString::fromLatin1(a.text));
    button->setFont(ui_pixel_font(10));
    button->setCheckable(true);
    button->setProperty("alignVal", QString::fromLatin1(a.value));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setChecked(qstrcmp(a.value, "center") == 0);
    _align_group->addButton(button);
    align_row->addWidget(button);
  }
  ctrl->addLayout(align_row);
  connect(_align_group, &QButtonGroup::buttonClicked, this, [this] { _refresh_preview(); });

  _chk_title_rule = new QCheckBox(QStringLiteral("Show underline"));
  _chk_title_rule->setFont(ui_pixel_font(10));
  _chk_title_rule->setChecked(false);
  connect(_chk_title_rule, &QCheckBox::toggled, this, [this] { _refresh_preview(); });
  ctrl->addWidget(_chk_title_rule);
}

void ExportDialog::_add_crossword_size(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Crossword Size")));
  auto grid_row =
      add_slider_row(ctrl, QStringLiteral("Size"), 30, 90, DEFAULT_GRID_PCT, 5, 5, pct_text(DEFAULT_GRID_PCT), 38);
  _grid_size_name = grid_row.name_label;
  _grid_slider = grid_row.slider;
  _grid_pct_lbl = grid_row.value_label;
  connect(_grid_slider, &QSlider::valueChanged, this, &ExportDialog::_on_grid_slider_changed);
  auto num_row =
      add_slider_row(ctrl, QStringLiteral("Numbers"), 6, 24, DEFAULT_NUM_PT, 1, 1, pt_text(DEFAULT_NUM_PT), 38);
  _num_slider = num_row.slider;
  _num_pt_lbl = num_row.value_label;
  connect(_num_slider, &QSlider::valueChanged, this, &ExportDialog::_on_num_slider_changed);
}

void ExportDialog::_add_clue_text(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Clue Text (Puzzle Page)")));
  auto clue_row =
      add_slider_row(ctrl, QStringLiteral("Size"), 7, 60, DEFAULT_CLUE_PT, 1, 1, pt_text(DEFAULT_CLUE_PT), 38);
  _clue_slider = clue_row.slider;
  _clue_pt_lbl = clue_row.value_label;
  connect(_clue_slider, &QSlider::valueChanged, this, &ExportDialog::_on_clue_slider_changed);
  auto ls_row = add_slider_row(ctrl, QStringLiteral("Spacing"), 80, 200, DEFAULT_LINE_SPACING, 5, 0,
                               spacing_text(DEFAULT_LINE_SPACING), 38);
  _line_spacing_slider = ls_row.slider;
  _line_spacing_lbl = ls_row.value_label;
  connect(_line_spacing_slider, &QSlider::valueChanged, this, &ExportDialog::_on_line_spacing_changed);
}

void ExportDialog::_add_answer_text(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Answer Text (Answer Key)")));
  auto answer_row =
      add_slider_row(ctrl, QStringLiteral("Size"), 7, 60, DEFAULT_ANSWER_PT, 1, 0, pt_text(DEFAULT_ANSWER_PT), 38);
  _answer_pt_slider = answer_row.slider;
  _answer_pt_lbl = answer_row.value_label;
  connect(_answer_pt_slider, &QSlider::valueChanged, this, &ExportDialog::_on_answer_pt_changed);
  auto answer_ls_row = add_slider_row(ctrl, QStringLiteral("Spacing"), 80, 200, DEFAULT_ANSWER_SPACING, 5, 0,
                                      spacing_text(DEFAULT_ANSWER_SPACING), 38);
  _answer_spacing_slider = answer_ls_row.slider;
  _answer_spacing_lbl = answer_ls_row.value_label;
  connect(_answer_spacing_slider, &QSlider::valueChanged, this, &ExportDialog::_on_answer_spacing_changed);
}

void ExportDialog::_add_typeface(QVBoxLayout* ctrl) {
  // A group of its own: the typeface sets every text on the pages.
  QLabel* typeface_heading = heading(QStringLiteral("Typeface"));
  ctrl->addWidget(typeface_heading);
  // Each typeface is offered under its own family name.
  for (const QString& family : export_font_families()) _export_fonts.emplace_back(family, family);
  _font_combo = new ArrowComboBox;
  typeface_heading->setBuddy(_font_combo);
  _font_combo->setFont(ui_pixel_font(11));
  for (const auto& [label, family] : _export_fonts) _font_combo->addItem(label);
  connect(_font_combo, &QComboBox::currentIndexChanged, this, [this] { _refresh_preview(); });
  ctrl->addWidget(_font_combo);
}

void ExportDialog::_add_margins(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Margins")));
  auto mh_row =
      add_slider_row(ctrl, QStringLiteral("L/R"), 50, 500, DEFAULT_MARGIN, 10, 0, QString::number(DEFAULT_MARGIN), 30);
  _margin_h_slider = mh_row.slider;
  _margin_h_lbl = mh_row.value_label;
  connect(_margin_h_slider, &QSlider::valueChanged, this, &ExportDialog::_on_margin_h_changed);
  auto mv_row =
      add_slider_row(ctrl, QStringLiteral("T/B"), 50, 500, DEFAULT_MARGIN, 10, 0, QString::number(DEFAULT_MARGIN), 30);
  _margin_v_slider = mv_row.slider;
  _margin_v_lbl = mv_row.value_label;
  connect(_margin_v_slider, &QSlider::valueChanged, this, &ExportDialog::_on_margin_v_changed);
  _chk_show_guides = new QCheckBox(QStringLiteral("Show margin guides"));
  _chk_show_guides->setFont(ui_pixel_font(10));
  _chk_show_guides->setChecked(false);
  connect(_chk_show_guides, &QCheckBox::toggled, this, [this] { _refresh_preview(); });
  ctrl->addWidget(_chk_show_guides);
}

void ExportDialog::_add_layout_anchors(QVBoxLayout* ctrl) {
  ctrl->addWidget(heading(QStringLiteral("Layout Anchors")));
  auto* hint = new QLabel(QStringLiteral("Shift elements up (\u2212) or down (+)"));
  hint->setFont(ui_pixel_font(8));
  hint->setStyleSheet(QStringLiteral("color: grey;"));
  ctrl->addWidget(hint);
  struct AnchorRow {
    const char* name;
    QSlider** slider;
    QLabel** label;
  };
  for (const AnchorRow& a : {AnchorRow{"Title", &_anchor_title_slider, &_anchor_title_lbl},
                             AnchorRow{"Crossword", &_anchor_grid_slider, &_anchor_grid_lbl},
                             AnchorRow{"Clues", &_anchor_clues_slider, &_anchor_clues_lbl},
                             AnchorRow{"Answers", &_anchor_answers_slider, &_anchor_answers_lbl}}) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* name = new QLabel(QString::fromLatin1(a.name));
    name->setFont(ui_pixel_font(9));
    name->setFixedWidth(62);
    row->addWidget(name);
    auto* slider = new FocusWheelSlider(Qt::Horizontal);
    slider->setRange(ANCHOR_MIN, ANCHOR_MAX);
    slider->setValue(0);
    slider->setSingleStep(10);
    row->addWidget(slider, 1);
    auto* value = new QLabel(QStringLiteral("0"));
    value->setFont(ui_pixel_font(9));
    value->setFixedWidth(32);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value);
    *a.slider = slider;
    *a.label = value;
    connect(slider, &QSlider::valueChanged, this,
            [this, slider, value](int v) { _on_anchor_changed(slider, value, v); });
    ctrl->addLayout(row);
  }
}

QWidget* ExportDialog::_make_action_row() {
  auto* bottom_widget = new QWidget;
  auto* bottom_layout = new QVBoxLayout(bottom_widget);
  bottom_layout->setContentsMargins(24, 8, 24, 24);
  bottom_layout->setSpacing(8);

  _chk_open_folder = new QCheckBox(QStringLiteral("Open folder after export"));
  _chk_open_folder->setFont(ui_pixel_font(11));
  const bool open_default = _session ? _session->get_bool("settings.open_folder_after_export", true) : true;
  _chk_open_folder->setChecked(open_default);
  connect(_chk_open_folder, &QCheckBox::toggled, this, &ExportDialog::_on_open_folder_toggled);
  bottom_layout->addWidget(_chk_open_folder);

  auto* btn_layout = new QHBoxLayout;
  btn_layout->setSpacing(8);
  _cancel_btn = new QPushButton(QStringLiteral("Cancel"));
  _cancel_btn->setFont(ui_pixel_font(11));
  _cancel_btn->setCursor(Qt::PointingHandCursor);
  // No button is the default: Enter in a slider or a box presses nothing.
  _cancel_btn->setAutoDefault(false);
  connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
  _export_btn = new QPushButton(QStringLiteral("Export\u2026"));
  _export_btn->setFont(ui_pixel_font(11, QFont::DemiBold));
  _export_btn->setCursor(Qt::PointingHandCursor);
  _export_btn->setAutoDefault(false);
  connect(_export_btn, &QPushButton::clicked, this, [this] { _on_export_clicked(); });
  btn_layout->addWidget(_cancel_btn);
  btn_layout->addWidget(_export_btn);
  bottom_layout->addLayout(btn_layout);
  return bottom_widget;
}

QWidget* ExportDialog::_make_preview_panel() {
  auto* preview_panel = new QWidget;
  preview_panel->setObjectName(QStringLiteral("exportPreview"));
  auto* prev_layout = new QVBoxLayout(preview_panel);
  prev_layout->setContentsMargins(16, 16, 16, 16);
  prev_layout->setSpacing(8);
  auto* prev_hdr = new QHBoxLayout;
  prev_hdr->setSpacing(6);
  auto* prev_heading = new QLabel(QStringLiteral("Preview"));
  prev_heading->setFont(ui_pixel_font(13, QFont::Bold));
  prev_hdr->addWidget(prev_heading);
  prev_hdr->addStretch();
  auto make_zoom = [&](const QString& text, const QFont& font, const QString& tip) {
    auto* button = new QPushButton(text);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    prev_hdr->addWidget(button);
    return button;
  };
  _zoom_fit_btn =
      make_zoom(QStringLiteral("Fit"), ui_pixel_font(9, QFont::DemiBold), QStringLiteral("Fit page to window"));
  _zoom_fit_btn->setFixedHeight(26);
  connect(_zoom_fit_btn, &QPushButton::clicked, this, [this] { _on_zoom_fit(); });
  _zoom_out_btn = make_zoom(QStringLiteral("\u2212"), ui_pixel_font(14), QStringLiteral("Zoom out"));
  _zoom_out_btn->setFixedSize(26, 26);
  connect(_zoom_out_btn, &QPushButton::clicked, this, [this] { _on_zoom_out(); });
  _zoom_in_btn = make_zoom(QStringLiteral("+"), ui_pixel_font(14), QStringLiteral("Zoom in"));
  _zoom_in_btn->setFixedSize(26, 26);
  connect(_zoom_in_btn, &QPushButton::clicked, this, [this] { _on_zoom_in(); });
  prev_layout->addLayout(prev_hdr);

  _tabs = new QTabWidget;
  _tabs->setFont(ui_pixel_font(10));
  _pg1_label = new_page_label();
  _pg2_label = new_page_label();
  // Each tab shows its pages one under the other.
  auto page_column = [](QLabel* first, QVBoxLayout*& column) {
    auto* pages = new QWidget;
    column = new QVBoxLayout(pages);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(first);
    return pages;
  };
  _tabs->addTab(_make_scroll(page_column(_pg1_label, _pg1_column)), QStringLiteral("Puzzle"));
  _tabs->addTab(_make_scroll(page_column(_pg2_label, _pg2_column)), QStringLiteral("Answer Key"));
  prev_layout->addWidget(_tabs, 1);

  _notice_label = new ElidingLabel;
  _notice_label->setObjectName(QStringLiteral("previewNotice"));
  _notice_label->setFont(ui_pixel_font(11, QFont::DemiBold));
  _notice_label->hide();
  prev_layout->addWidget(_notice_label);
  return preview_panel;
}

QScrollArea* ExportDialog::_make_scroll(QWidget* widget) {
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("previewScroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(widget);
  return area;
}

// --- styling -----------------------------------------------------------------

void ExportDialog::_apply_theme() {
  const Theme& t = _theme;
  // Placeholders: %1 window_bg, %2 text_primary, %3 cell_border, %4 chip_bg,
  // %5 panel_bg, %6 accent, %7 accent_text, %8 grid_bg, %9 text_secondary.
  // Every rule but the dialog's own background is scoped to the two panels.
  // A file dialog or message box opened over this dialog is its child as
  // well, but lies under neither panel, so it keeps the application's look.
  const QString drop_down_width = QString::number(ArrowComboBox::DROP_DOWN_WIDTH);
  // A disabled row's text: its usual colour, faded into the panel.
  const QColor text = ThemeManager::color(t.text_primary);
  const QString disabled_text =
      QStringLiteral("rgba(%1, %2, %3, 0.4)").arg(text.red()).arg(text.green()).arg(text.blue());
  const std::pair<const char*, QString> panel_rules[] = {
      {"QWidget", QStringLiteral("background-color: %1;")},
      {"QLabel", QStringLiteral("color: %2; background: transparent;")},
      {"QLabel:disabled", QStringLiteral("color: ") + disabled_text + QStringLiteral(";")},
      {"QComboBox",
       QStringLiteral("background-color: %4; color: %2; border: 1px solid %3; border-radius: 6px; padding: 4px 8px;")},
      {"QComboBox::drop-down", QStringLiteral("border: none; width: ") + drop_down_width + QStringLiteral("px;")},
      {"QComboBox QAbstractItemView",
       QStringLiteral("background-color: %5; color: %2; border: 1px solid %3; selection-background-color: %6; "
                      "selection-color: %7;")},
      {"QPushButton", QStringLiteral("background-color: %4; color: %2; border: 1px solid %3; border-radius: 8px; "
                                     "padding: 7px 18px;")},
      {"QPushButton:hover", QStringLiteral("background-color: %6; color: %7; border-color: %6;")},
      // The chosen title alignment stands out from the other two.
      {"QPushButton:checked", QStringLiteral("background-color: %6; color: %7; border-color: %6;")},
      {"QCheckBox", QStringLiteral("color: %2; background: transparent; spacing: 8px;")},
      {"QCheckBox::indicator",
       QStringLiteral("width: 16px; height: 16px; border: 1.5px solid %3; border-radius: 4px; background: %8;")},
      {"QCheckBox::indicator:checked", QStringLiteral("background-color: %6; border-color: %6;")},
      {"QTabWidget::pane", QStringLiteral("border: 1px solid %3; border-radius: 6px; background: %5;")},
      {"QTabBar::tab", QStringLiteral("background: %4; color: %9; border: 1px solid %3; border-bottom: none; "
                                      "border-radius: 6px 6px 0 0; padding: 6px 18px; margin-right: 2px;")},
      {"QTabBar::tab:selected", QStringLiteral("background: %5; color: %2; font-weight: bold;")},
      {"QScrollArea", QStringLiteral("border: none; background: %5;")},
      {"QScrollArea#previewScroll", QStringLiteral("background: #EBEBEB;")},
      {"QScrollArea#previewScroll > QWidget > QWidget", QStringLiteral("background: #EBEBEB;")},
      {"QLabel#previewPage", QStringLiteral("background: transparent; border: none; padding: 12px;")},
      {"QLabel#previewNotice", QStringLiteral("color: %7; background-color: %6; border-radius: 6px; "
                                              "padding: 5px 10px;")},
      {"QScrollBar:vertical", QStringLiteral("background: transparent; width: 7px; margin: 4px 2px 4px 0; "
                                             "border: none;")},
      {"QScrollBar::handle:vertical",
       QStringLiteral("background: rgba(120, 120, 120, 0.35); border-radius: 3px; min-height: 24px;")},
      {"QScrollBar::handle:vertical:hover", QStringLiteral("background: rgba(80, 80, 80, 0.55);")},
      {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
       QStringLiteral("height: 0; width: 0; border: none; background: none;")},
      {"QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical", QStringLiteral("background: none;")},
      {"QScrollBar:horizontal", QStringLiteral("background: transparent; height: 7px; margin: 0 4px 2px 4px; "
                                               "border: none;")},
      {"QScrollBar::handle:horizontal",
       QStringLiteral("background: rgba(120, 120, 120, 0.35); border-radius: 3px; min-width: 24px;")},
      {"QScrollBar::handle:horizontal:hover", QStringLiteral("background: rgba(80, 80, 80, 0.55);")},
      {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
       QStringLiteral("height: 0; width: 0; border: none; background: none;")},
      {"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal", QStringLiteral("background: none;")},
  };
  QString sheet = QStringLiteral(
      "#exportDialog { background-color: %1; }\n"
      "QFrame#exportDivider { background-color: %3; }\n");
  for (const auto& [selectors, body] : panel_rules) {
    QStringList scoped;
    for (const QString& selector : QString::fromLatin1(selectors).split(QLatin1Char(',')))
      for (const char* panel : {"#exportOptions", "#exportPreview"})
        scoped << QLatin1String(panel) + QLatin1Char(' ') + selector.trimmed();
    sheet += scoped.join(QStringLiteral(", ")) + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
  }
  setStyleSheet(sheet.arg(t.window_bg, t.text_primary, t.cell_border, t.chip_bg, t.panel_bg, t.accent, t.accent_text,
                          t.grid_bg, t.text_secondary));

  const QString zoom_css = QStringLiteral(
      "QPushButton { background: white; border: 1px solid rgba(0, 0, 0, 0.14); border-radius: 6px; "
      "color: #333333; padding: 0px 4px; }\n"
      "QPushButton:hover { background: #F0F0F0; border-color: rgba(0, 0, 0, 0.25); }\n"
      "QPushButton:pressed { background: #E2E2E2; }\n");
  for (QPushButton* button : {_zoom_fit_btn, _zoom_out_btn, _zoom_in_btn}) button->setStyleSheet(zoom_css);

  _export_btn->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 8px; "
                     "padding: 7px 18px; }\n"
                     "QPushButton:hover { background-color: %3; }\n")
          .arg(t.accent, t.accent_text, t.accent_hover));
}

// --- preview -----------------------------------------------------------------

QSize ExportDialog::initial_size(const QRect& available, int panel_w, const QSize& image) {
  const bool known = !available.isNull();
  const int avail_h = known ? available.height() : 900;
  const int avail_w = known ? available.width() : 1400;
  const int target_h = std::min(static_cast<int>(avail_h * 0.9), avail_h - 60);
  const double aspect = image.height() != 0 ? static_cast<double>(image.width()) / image.height() : 0.71;
  const int preview_w = static_cast<int>((target_h - 80) * aspect) + 60;
  const int target_w = std::min(panel_w + preview_w + 20, avail_w - 40);
  return {std::max(target_w, 700), std::max(target_h, 550)};
}

QSize ExportDialog::display_size(const QSize& room, const QSize& image, double zoom) {
  const int avail_w = std::max(room.width(), 100);
  const int avail_h = std::max(room.height(), 100);
  const double fit_scale =
      std::min(static_cast<double>(avail_w) / image.width(), static_cast<double>(avail_h) / image.height());
  const double display_scale = fit_scale * zoom;
  return {std::max(1, static_cast<int>(image.width() * display_scale)),
          std::max(1, static_cast<int>(image.height() * display_scale))};
}

void ExportDialog::_refresh_preview() {
  const bool is_portrait = _ori_combo->currentIndex() == 0;
  PreviewPages pages;
  QStringList notes;
  if (!_render_preview_pages(is_portrait, pages, notes)) {
    // The last good pages stay on show; with none there is nothing to show.
    if (_raw_preview_imgs.empty()) {
      _pg1_label->setText(PREVIEW_FAILED);
      _pg2_label->setText(PREVIEW_FAILED);
    }
    return;
  }
  _raw_preview_imgs = std::move(pages);
  _show_notes(notes);
  if (!_initial_sized) {
    _initial_sized = true;
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(initial_size(screen ? screen->availableGeometry() : QRect(), _ctrl_panel->width(),
                        _raw_preview_imgs.puzzle.front().size()));
  }
  _update_preview_display();
}

void ExportDialog::_show_notes(const QStringList& notes) {
  _notice_label->setText(notes.join(QStringLiteral(". ")));
  _notice_label->setVisible(!notes.isEmpty());
}

void ExportDialog::_set_page_count(QVBoxLayout* column, std::vector<QLabel*>& more, size_t count) {
  while (more.size() + 1 < count) {
    more.push_back(new_page_label());
    column->addWidget(more.back());
  }
  while (!more.empty() && more.size() + 1 > count) {
    delete more.back();
    more.pop_back();
  }
}

QSize ExportDialog::_page_room() const {
  // What the tab's scroll area shows without scroll bars, less the page's
  // padding. With more than one page to a tab the pages scroll, and the
  // vertical bar takes its width beside them.
  const auto* area = static_cast<const QScrollArea*>(_tabs->currentWidget());
  QSize room = area->maximumViewportSize();
  _pg1_label->ensurePolished();
  const QMargins padding = _pg1_label->contentsMargins();
  room -= QSize(padding.left() + padding.right(), padding.top() + padding.bottom());
  if (_raw_preview_imgs.puzzle.size() > 1 || _raw_preview_imgs.answers.size() > 1)
    room.rwidth() -= area->verticalScrollBar()->sizeHint().width();
  return room;
}

void ExportDialog::_update_preview_display() {
  const PreviewPages& pages = _raw_preview_imgs;
  if (pages.empty()) return;
  const QSize size = display_size(_page_room(), pages.puzzle.front().size(), _preview_zoom);
  // Every page is scaled at once, each on a thread of its own; only the
  // small results become pixmaps.
  auto scale_all = [&](const std::vector<QImage>& images) {
    std::vector<std::future<QImage>> scaling;
    scaling.reserve(images.size());
    for (const QImage& image : images)
      scaling.push_back(std::async(std::launch::async, [&image, size] {
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      }));
    return scaling;
  };
  std::vector<std::future<QImage>> puzzle = scale_all(pages.puzzle);
  std::vector<std::future<QImage>> answers = scale_all(pages.answers);
  auto show = [&](std::vector<std::future<QImage>>& images, QVBoxLayout* column, QLabel* first,
                  std::vector<QLabel*>& more) {
    _set_page_count(column, more, images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      QLabel* label = i == 0 ? first : more[i - 1];
      label->setPixmap(QPixmap::fromImage(images[i].get()));
    }
  };
  show(puzzle, _pg1_column, _pg1_label, _pg1_more);
  show(answers, _pg2_column, _pg2_label, _pg2_more);
  _zoom_fit_btn->setText(_preview_zoom <= 1.01
                             ? QStringLiteral("Fit")
                             : QString::number(static_cast<int>(_preview_zoom * 100)) + QStringLiteral("%"));
}

void ExportDialog::_on_zoom_in() {
  _preview_zoom = std::min(4.0, std::round((_preview_zoom + 0.25) * 100) / 100);
  _update_preview_display();
}

void ExportDialog::_on_zoom_out() {
  _preview_zoom = std::max(1.0, std::round((_preview_zoom - 0.25) * 100) / 100);
  _update_preview_display();
}

void ExportDialog::_on_zoom_fit() {
  _preview_zoom = 1.0;
  _update_preview_display();
}

void ExportDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  QTimer::singleShot(0, this, [this] { _update_preview_display(); });
}

// --- automatic fit -----------------------------------------------------------

void ExportDialog::_on_orientation_changed(int index) {
  _enable_portrait_only_controls();
  if (index == 1) _fit_landscape_clues();
  _refresh_preview();
}

void ExportDialog::_enable_portrait_only_controls() {
  const bool portrait = _ori_combo->currentIndex() == 0;
  for (QWidget* widget : std::initializer_list<QWidget*>{_grid_size_name, _grid_slider, _grid_pct_lbl}) {
    widget->setEnabled(portrait);
    widget->setToolTip(portrait ? QString() : PORTRAIT_ONLY_TIP);
  }
}

void ExportDialog::_fit_landscape_clues() {
  const ExportSource source = _source();
  const ExportOptions base = options();
  const int pt = export_fit::fit_landscape_clue_pt(
      [&](int trial_pt) { return landscape_clue_lists_height(source, base, trial_pt); },
      landscape_clue_room(source, base),
      [&](int trial_pt) { return landscape_clue_lists_floor(source, base, trial_pt); });
  const QSignalBlocker blocker(_clue_slider);
  _clue_slider->setValue(pt);
  _clue_pt_lbl->setText(pt_text(pt));
}

void ExportDialog::_auto_fit_layout() {
  if (_ori_combo->currentIndex() != 0) {
    _fit_landscape_clues();
    return;
  }
  const ExportSource source = _source();
  const ExportOptions base = options();
  const int content_w = A4_SHORT_PX - 2 * base.margin_h;
  const int content_h = A4_LONG_PX - 2 * base.margin_v;
  const bool has_title = !_title.isEmpty();
  const double title_h = has_title ? build_title_document(source, base, content_w)->size().height() : 0.0;

  // The options of one trial: a size and a line spacing for the clues or
  // the answers.
  const auto clue_trial = [&](int pt, int spacing_x100) {
    ExportOptions trial = base;
    trial.clue_font_pt = pt;
    trial.clue_line_spacing = spacing_x100 / 100.0;
    return trial;
  };
  const auto answer_trial = [&](int pt, int spacing_x100) {
    ExportOptions trial = base;
    trial.answer_font_pt = pt;
    trial.answer_line_spacing = spacing_x100 / 100.0;
    return trial;
  };
  // The very documents the pages are laid out with, at trial sizes, and
  // lower bounds on their heights, which spare the layout of sizes that are
  // too tall by far.
  const auto clue_height = [&](int pt, int spacing_x100) {
    return build_clues_document(source, clue_trial(pt, spacing_x100), content_w, pt)->size().height();
  };
  const auto answer_height = [&](int pt, int spacing_x100) {
    return build_answer_document_at_size(source, answer_trial(pt, spacing_x100), content_w, pt)->size().height();
  };
  const auto clue_floor = [&](int pt, int spacing_x100) {
    return height_floor::clues(source, clue_trial(pt, spacing_x100), content_w, pt);
  };
  const auto answer_floor = [&](int pt, int spacing_x100) {
    return height_floor::answers(source, answer_trial(pt, spacing_x100), content_w, pt, false);
  };
  const export_fit::TextFit fit = export_fit::fit_text_sizes(content_h, base.margin_v, has_title, title_h, clue_height,
                                                             answer_height, clue_floor, answer_floor);

  // Signals stay blocked, so no handler runs and no redraw is scheduled.
  {
    const QSignalBlocker b1(_clue_slider), b2(_line_spacing_slider), b3(_grid_slider);
    _clue_slider->setValue(fit.clue_pt);
    _clue_pt_lbl->setText(pt_text(fit.clue_pt));
    _line_spacing_slider->setValue(fit.clue_spacing_x100);
    _line_spacing_lbl->setText(spacing_text(fit.clue_spacing_x100));
    _grid_slider->setValue(fit.grid_pct);
    _grid_pct_lbl->setText(pct_text(fit.grid_pct));
  }
  {
    const QSignalBlocker b1(_answer_pt_slider), b2(_answer_spacing_slider);
    _answer_pt_slider->setValue(fit.answer_pt);
    _answer_pt_lbl->setText(pt_text(fit.answer_pt));
    _answer_spacing_slider->setValue(fit.answer_spacing_x100);
    _answer_spacing_lbl->setText(spacing_text(fit.answer_spacing_x100));
  }
}

// --- rendering and export ----------------------------------------------------

bool ExportDialog::_render_preview_pages(bool is_portrait, PreviewPages& pages, QStringList& notes) {
  const int page_w = page_width(is_portrait);
  const int page_h = page_height(is_portrait);
  const QSize image_size(static_cast<int>(page_w * RENDER_SCALE), static_cast<int>(page_h * RENDER_SCALE));
  const QColor background = ThemeManager::color(_theme.grid_bg);
  try {
    const ExportSource source = _source();
    const ExportOptions opts = options();
    const RenderState state = build_render_state(source, opts, page_w, page_h, is_portrait, RenderPurpose::PAGES_ONLY);
    auto render = [&](PagePainter paint, int index, QImage& image) {
      image = QImage(image_size, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return false;
      image.fill(background);
      QPainter painter;
      if (!painter.begin(&image)) return false;
      painter.setRenderHint(QPainter::Antialiasing);
      painter.scale(RENDER_SCALE, RENDER_SCALE);
      paint(painter, source, opts, state, index);
      return painter.end();
    };
    PreviewPages rendered;
    rendered.puzzle.resize(static_cast<size_t>(state.puzzle_page_count()));
    rendered.answers.resize(static_cast<size_t>(state.answer_page_count()));
    for (size_t i = 0; i < rendered.puzzle.size(); ++i)
      if (!render(_paint_puzzle, static_cast<int>(i), rendered.puzzle[i])) return false;
    for (size_t i = 0; i < rendered.answers.size(); ++i)
      if (!render(_paint_answer, static_cast<int>(i), rendered.answers[i])) return false;
    if (_show_guides()) {
      const QColor guide_color(220, 40, 40, 200);
      const int lx = static_cast<int>(opts.margin_h * RENDER_SCALE);
      const int rx = static_cast<int>((page_w - opts.margin_h) * RENDER_SCALE);
      const int ty = static_cast<int>(opts.margin_v * RENDER_SCALE);
      const int by = static_cast<int>((page_h - opts.margin_v) * RENDER_SCALE);
      for (std::vector<QImage>* part : {&rendered.puzzle, &rendered.answers}) {
        for (QImage& image : *part) {
          QPainter gp(&image);
          gp.setPen(guide_color);
          const int iw = image.width();
          const int ih = image.height();
          gp.drawLine(lx, 0, lx, ih);
          gp.drawLine(rx, 0, rx, ih);
          gp.drawLine(0, ty, iw, ty);
          gp.drawLine(0, by, iw, by);
        }
      }
    }
    notes = off_page_notes(source, opts, state);
    pages = std::move(rendered);
    return true;
  } catch (const std::exception&) {
    // A page that failed part way may have left the main window's grid view
    // changed; it always goes back to what the window shows.
    if (_view) {
      _view->set_hide_letters(false);
      _view->set_number_font_pt(std::nullopt);
    }
    return false;
  }
}

void ExportDialog::_on_export_clicked() {
  ExportRequest request;
  request.formats.pdf = _chk_pdf->isChecked();
  request.formats.png = _chk_png->isChecked();
  request.formats.csv = _chk_csv->isChecked();
  request.formats.txt = _chk_txt->isChecked();
  request.is_portrait = _ori_combo->currentIndex() == 0;
  request.open_folder = _chk_open_folder->isChecked();
  if (run_export_command(request, _source(), options(), _session, this, _dialogs())) accept();
}
