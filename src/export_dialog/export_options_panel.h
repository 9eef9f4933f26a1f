#pragma once
// The export dialog's option column: the output formats, the orientation and
// the page options group by group (their sliders made from the option table,
// export_option_table), and under the column the open-folder box with the
// Cancel and "Export…" buttons. It tells what changed through its signals and
// redraws nothing itself.

#include "export/export_options.h"
#include "export_output/file_naming.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class SessionManager;
enum class OptionGroup;
struct SliderOption;
struct Theme;

class ExportOptionsPanel : public QWidget {
  Q_OBJECT

 public:
  // `session`, which may be null and outlives the panel, preselects the
  // format, the orientation and the open-folder box, and keeps the box's
  // state. `theme` colours the "Export…" button.
  ExportOptionsPanel(SessionManager* session, const Theme& theme, QWidget* parent = nullptr);

  // The option values as the controls show them now.
  ExportOptions options() const;
  // The ticked format boxes.
  ExportFormats formats() const;
  Orientation orientation() const;
  bool open_folder() const;
  bool show_guides() const;

  // Moves the slider of an option to `value` (a fraction in hundredths) and
  // writes its value label, without a change signal.
  void set_silently(int ExportOptions::*option, int value);
  void set_silently(double ExportOptions::*option, int value_x100);
  // Whether "Export…" takes a press (by click, key or screen reader).
  void set_export_enabled(bool enabled);
  // While the files are written (or an export waits to write them) the
  // options and the open-folder box take nothing and "Export…" reads
  // "Exporting…"; Cancel still takes a press.
  void set_writing(bool writing);
  // While the text is fitted to the page, the sliders the fit sets take
  // nothing and say why: those of the portrait fit, or the clue size alone
  // for the landscape fit; and "Export…" says that a press exports once
  // the fit is done.
  void set_fitting(bool fitting, bool portrait);
  // What the dialog is doing, under the options: a line of text, with a bar
  // at `done` of `total` under it when `total` is positive. A screen reader
  // reads the line as the dialog's status.
  void set_status(const QString& text, int done = 0, int total = 0);

 signals:
  // A slider moved; its value label shows the new value already.
  void slider_moved();
  // Another page option changed: the alignment, the underline, the typeface
  // or the margin guides.
  void option_changed();
  // The orientation changed; the grid share's row has followed it.
  void orientation_changed(Orientation orientation);
  void export_clicked();
  void cancel_clicked();

 private:
  struct SliderRow {
    const SliderOption* option;
    QLabel* name;
    QSlider* slider;
    QLabel* value;
  };

  void _add_output_formats(QVBoxLayout* ctrl);
  void _add_orientation(QVBoxLayout* ctrl);
  void _add_title_style(QVBoxLayout* ctrl);
  void _add_typeface(QVBoxLayout* ctrl);
  void _add_guides(QVBoxLayout* ctrl);
  // The rows of the table's sliders in `group`, in the table's order.
  void _add_sliders(QVBoxLayout* ctrl, OptionGroup group);
  QWidget* _make_action_row();
  void _apply_preferences();
  // The grid share sizes the crossword on portrait pages only: its row is
  // enabled in portrait, and in landscape says why it is not. The rows a
  // fit under way sets are disabled and say so.
  void _enable_rows();
  void _on_open_folder_toggled(bool checked);
  const SliderRow& _row(int ExportOptions::*option) const;
  const SliderRow& _row(double ExportOptions::*option) const;
  void _set_silently(const SliderRow& row, int value);

  SessionManager* _session;
  std::vector<SliderRow> _rows;
  std::vector<std::pair<QString, QString>> _export_fonts;  // (label, family)

  QCheckBox* _chk_pdf = nullptr;
  QCheckBox* _chk_png = nullptr;
  QCheckBox* _chk_csv = nullptr;
  QCheckBox* _chk_txt = nullptr;
  QComboBox* _ori_combo = nullptr;
  QButtonGroup* _align_group = nullptr;
  QCheckBox* _chk_title_rule = nullptr;
  QComboBox* _font_combo = nullptr;
  QCheckBox* _chk_show_guides = nullptr;
  QCheckBox* _chk_open_folder = nullptr;
  QPushButton* _export_btn = nullptr;
  QWidget* _option_column = nullptr;
  QLabel* _status = nullptr;
  QProgressBar* _progress = nullptr;
  // The fit under way, if any: the portrait fit or the landscape one.
  bool _fitting = false;
  bool _fitting_portrait = false;
};
