#pragma once
// The modal "Export Crossword" dialog: the export options on the left, a
// live, zoomable preview of the puzzle page and the answer page on the right,
// each followed by the pages that carry on a list too long for it, and under
// the preview a note naming what lies beyond the page's edge. A new dialog is
// made for every export; it fits the clue and answer sizes and the grid share
// to the page once when it opens in portrait, fits the clue size to the
// landscape clue column when it opens in landscape or is switched to it, and
// hands its values to the export when "Export…" is pressed.

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "ui/clue_map.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CrosswordView;
class DialogProvider;
class ElidingLabel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QSlider;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class QWidget;
class QPainter;
class SessionManager;
struct RenderState;
struct Theme;

// Preview-image pixels per page pixel.
inline constexpr double RENDER_SCALE = 0.5;

class ExportDialog : public QDialog {
  Q_OBJECT

 public:
  // `grid`, `view` and `session` belong to the opener and outlive the dialog;
  // `title` is the trimmed crossword title, empty for none.
  ExportDialog(GridStatePtr grid, const ClueMap& clues, CrosswordView* view, QWidget* parent = nullptr,
               const QString& title = QString(), SessionManager* session = nullptr);
  ~ExportDialog() override;

  // Where the export's file choosers and messages go; Qt's own by default.
  void set_dialog_provider(DialogProvider* dialogs);

  // The dialog's first size for a screen's available area (null: none), the
  // option panel's width and the size of the first puzzle image.
  static QSize initial_size(const QRect& available, int panel_w, const QSize& image);
  // The size at which the page images are shown when `room` is the space for
  // one page at "Fit".
  static QSize display_size(const QSize& room, const QSize& image, double zoom);
  // The value label of a line spacing held in hundredths: "1.2x".
  static QString spacing_text(int value_x100);

  // The option values as the controls show them now.
  ExportOptions options() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _apply_session_defaults();
  void _auto_fit_layout();
  // The clue size at which the landscape clue column holds both lists, from
  // the fit's smallest size up to its largest.
  void _fit_landscape_clues();
  void _on_orientation_changed(int index);
  // The grid share sizes the crossword on portrait pages only: its row is
  // enabled in portrait, and in landscape says why it is not.
  void _enable_portrait_only_controls();
  void _on_open_folder_toggled(bool checked);

  // Option values, read from their controls at each call.
  int _title_pt() const;
  QString _title_align() const;
  bool _show_title_rule() const;
  int _clue_font_pt() const;
  double _clue_line_spacing() const;
  double _grid_pct() const;
  QString _export_font() const;
  int _num_font_pt() const;
  int _margin_h() const;
  int _margin_v() const;
  bool _show_guides() const;
  int _anchor_title() const;
  int _anchor_grid() const;
  int _anchor_clues() const;
  int _anchor_answers() const;
  int _answer_font_pt() const;
  double _answer_line_spacing() const;

  void _on_title_slider_changed(int value);
  void _on_clue_slider_changed(int value);
  void _on_line_spacing_changed(int value);
  void _on_grid_slider_changed(int value);
  void _on_num_slider_changed(int value);
  void _on_margin_h_changed(int value);
  void _on_margin_v_changed(int value);
  void _on_answer_pt_changed(int value);
  void _on_answer_spacing_changed(int value);
  void _on_anchor_changed(QSlider* slider, QLabel* lbl, int value);

  // The widget tree: the option column, group by group, the action row
  // under it, and the preview beside them.
  void _setup_ui();
  void _add_output_formats(QVBoxLayout* ctrl);
  void _add_orientation(QVBoxLayout* ctrl);
  void _add_title_style(QVBoxLayout* ctrl);
  void _add_crossword_size(QVBoxLayout* ctrl);
  void _add_clue_text(QVBoxLayout* ctrl);
  void _add_answer_text(QVBoxLayout* ctrl);
  void _add_typeface(QVBoxLayout* ctrl);
  void _add_margins(QVBoxLayout* ctrl);
  void _add_layout_anchors(QVBoxLayout* ctrl);
  QWidget* _make_action_row();
  QWidget* _make_preview_panel();
  static QScrollArea* _make_scroll(QWidget* widget);
  void _refresh_preview();
  // The space for one page at "Fit" in the current tab.
  QSize _page_room() const;
  void _update_preview_display();
  void _on_zoom_in();
  void _on_zoom_out();
  void _on_zoom_fit();
  // The pages shown in the preview, at preview scale: the puzzle page and the
  // answer page, each followed by its continuation pages.
  struct PreviewPages {
    std::vector<QImage> puzzle;
    std::vector<QImage> answers;
    bool empty() const { return puzzle.empty() || answers.empty(); }
  };
  // Every page at preview scale, and the notes on what leaves the page;
  // false when a page could not be drawn.
  bool _render_preview_pages(bool is_portrait, PreviewPages& pages, QStringList& notes);
  // Gives a tab's column of pages `count` page labels: its first and `more`.
  void _set_page_count(QVBoxLayout* column, std::vector<QLabel*>& more, size_t count);
  void _show_notes(const QStringList& notes);
  void _apply_theme();
  void _on_export_clicked();

  DialogProvider& _dialogs() const;
  // What the pages are made from: the crossword, the view and the theme.
  ExportSource _source() const;

  GridStatePtr _grid;
  ClueMap _clues;
  CrosswordView* _view;
  QString _title;
  const Theme& _theme;
  SessionManager* _session;
  DialogProvider* _dialog_provider = nullptr;
  // The page painters the preview draws with: the export's own.
  using PagePainter = void (*)(QPainter&, const ExportSource&, const ExportOptions&, const RenderState&, int);
  PagePainter _paint_puzzle;
  PagePainter _paint_answer;
  double _preview_zoom = 1.0;
  // The last pages rendered, unscaled; empty until a render succeeds.
  PreviewPages _raw_preview_imgs;
  QTimer* _debounce_timer = nullptr;
  bool _initial_sized = false;

  QWidget* _ctrl_panel = nullptr;
  QCheckBox* _chk_pdf = nullptr;
  QCheckBox* _chk_png = nullptr;
  QCheckBox* _chk_csv = nullptr;
  QCheckBox* _chk_txt = nullptr;
  QComboBox* _ori_combo = nullptr;
  QSlider* _title_slider = nullptr;
  QLabel* _title_pt_lbl = nullptr;
  QButtonGroup* _align_group = nullptr;
  QCheckBox* _chk_title_rule = nullptr;
  QLabel* _grid_size_name = nullptr;  // the grid share row's "Size"
  QSlider* _grid_slider = nullptr;
  QLabel* _grid_pct_lbl = nullptr;
  QSlider* _num_slider = nullptr;
  QLabel* _num_pt_lbl = nullptr;
  QSlider* _clue_slider = nullptr;
  QLabel* _clue_pt_lbl = nullptr;
  QSlider* _line_spacing_slider = nullptr;
  QLabel* _line_spacing_lbl = nullptr;
  QSlider* _answer_pt_slider = nullptr;
  QLabel* _answer_pt_lbl = nullptr;
  QSlider* _answer_spacing_slider = nullptr;
  QLabel* _answer_spacing_lbl = nullptr;
  QComboBox* _font_combo = nullptr;
  std::vector<std::pair<QString, QString>> _export_fonts;  // (label, family)
  QSlider* _margin_h_slider = nullptr;
  QLabel* _margin_h_lbl = nullptr;
  QSlider* _margin_v_slider = nullptr;
  QLabel* _margin_v_lbl = nullptr;
  QCheckBox* _chk_show_guides = nullptr;
  QSlider* _anchor_title_slider = nullptr;
  QLabel* _anchor_title_lbl = nullptr;
  QSlider* _anchor_grid_slider = nullptr;
  QLabel* _anchor_grid_lbl = nullptr;
  QSlider* _anchor_clues_slider = nullptr;
  QLabel* _anchor_clues_lbl = nullptr;
  QSlider* _anchor_answers_slider = nullptr;
  QLabel* _anchor_answers_lbl = nullptr;
  QCheckBox* _chk_open_folder = nullptr;
  QPushButton* _cancel_btn = nullptr;
  QPushButton* _export_btn = nullptr;
  QPushButton* _zoom_fit_btn = nullptr;
  QPushButton* _zoom_out_btn = nullptr;
  QPushButton* _zoom_in_btn = nullptr;
  QTabWidget* _tabs = nullptr;
  QLabel* _pg1_label = nullptr;
  QLabel* _pg2_label = nullptr;
  // The continuation pages' labels under the first page of each tab.
  QVBoxLayout* _pg1_column = nullptr;
  QVBoxLayout* _pg2_column = nullptr;
  std::vector<QLabel*> _pg1_more;
  std::vector<QLabel*> _pg2_more;
  ElidingLabel* _notice_label = nullptr;

  friend class TestExportDialog;
};
