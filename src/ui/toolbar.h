#pragma once
// The main window's toolbar: the project title over the product name, the
// crossword title field, the theme chooser, the three view toggles and the
// crossword commands. It never calls the window: every request leaves it as
// a signal. The signals report only what the user did: the program's own
// changes are made with the widgets' signals blocked, or, in the title
// field, through its setText, which the field takes as the program's.
//
// Its controls carry object names: "projectTitle", "productName",
// "crosswordTitle", "themeBox", the toggles "numbersToggle", "gridToggle" and
// "previewToggle", the commands "shakeButton", "clearAllButton",
// "importButton" and "exportCrosswordButton", and the two "toolbarDivider"s.

#include "ui/theme.h"

#include <QList>
#include <QString>
#include <QToolBar>

class DialogProvider;
class FittingLineEdit;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class AppToolbar : public QToolBar {
  Q_OBJECT

 public:
  explicit AppToolbar(QWidget* parent = nullptr);

  // The title field's text without white space at either end.
  QString crossword_title() const;
  // Sets the title field without emitting title_changed.
  void set_title(const QString& title);
  // Shows `title` (as plain text) above the product name; "Untitled" when empty.
  void set_project_title(const QString& title);
  // Sets the three view toggles without emitting their signals.
  void set_initial_state(bool show_numbers = true, bool grid_mode = true, bool preview_visible = true);

  // Enables or disables the "Export Crossword" button.
  void set_export_available(bool available);

  // Where the Clear All question is asked (the default dialogs unless set).
  void set_dialog_provider(DialogProvider* dialogs);

 signals:
  void import_requested();
  void export_requested();
  void shake_requested();
  void clear_requested();
  void settings_requested();
  void numbers_toggled(bool show);
  void grid_toggled(bool show);
  void preview_toggled(bool show);
  void title_changed(const QString& title);

 private slots:
  void _on_theme_selected(int index);
  void _on_clear_clicked();
  void _on_theme_changed(const Theme& theme);

 private:
  QFrame* _make_divider();
  void _apply_theme(const Theme& theme);

  QLabel* _project_title_label = nullptr;
  QLabel* _app_subtitle = nullptr;
  FittingLineEdit* _title_input = nullptr;
  QComboBox* _theme_combo = nullptr;
  QPushButton* _numbers_btn = nullptr;
  QPushButton* _grid_btn = nullptr;
  QPushButton* _preview_btn = nullptr;
  QPushButton* _shake_btn = nullptr;
  QPushButton* _clear_btn = nullptr;
  QPushButton* _import_btn = nullptr;
  QPushButton* _export_btn = nullptr;
  QList<QFrame*> _dividers;
  DialogProvider* _dialogs = nullptr;
};
