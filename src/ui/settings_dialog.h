#pragma once
// The modal settings window: a side list of pages (General, Export Defaults,
// About & Licenses) beside the selected page, and a Close button. Every
// control writes its preference the moment it changes; there is nothing to
// apply or cancel.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QWidget;
class SessionManager;

// The licence and credits text of the About page.
extern const char* const LICENSE_TEXT;

// The user's Desktop folder, or the home folder when there is none.
QString user_desktop_folder();

class DialogProvider;

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SettingsDialog(SessionManager* session, QWidget* parent = nullptr);

  // The file dialogs go through `dialogs` (the process-wide default when none).
  void set_dialog_provider(DialogProvider* dialogs);

 private:
  void _build_ui();
  QWidget* _build_general_tab();
  QWidget* _build_export_tab();
  QWidget* _build_about_tab();
  void _on_theme_changed(bool checked, const QString& name);
  void _browse_folder();
  void _apply_theme();

  SessionManager* _session;
  DialogProvider* _dialog_provider = nullptr;
  QListWidget* _nav = nullptr;
  QStackedWidget* _stack = nullptr;
  QPushButton* _close_btn = nullptr;

  // General page
  QCheckBox* _cb_numbers = nullptr;
  QCheckBox* _cb_grid = nullptr;
  QCheckBox* _cb_preview = nullptr;
  QCheckBox* _cb_shade_empty = nullptr;
  QCheckBox* _cb_win_size = nullptr;

  // Export Defaults page
  QRadioButton* _rb_pdf = nullptr;
  QRadioButton* _rb_png = nullptr;
  QRadioButton* _rb_portrait = nullptr;
  QRadioButton* _rb_landscape = nullptr;
  QLineEdit* _folder_edit = nullptr;
};
