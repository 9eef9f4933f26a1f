#pragma once
// The colour themes of the application and the one manager that holds the
// current theme and tells the window parts when it changes.

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// One theme's visual tokens. The four built-in records below are the only
// themes there are; they are constant and live until the process ends, so a
// holder may keep a reference or pointer to the record it was given.
struct Theme {
  QString name;
  QString icon;
  QString window_bg;
  QString panel_bg;
  QString grid_bg;
  QString cell_bg;
  QString cell_border;
  QString cell_text;
  QString cell_shadow;  // "rgba(r, g, b, a)", converted by ThemeManager::color
  QString cell_hover;
  QStringList word_palette;  // 12 colours; index with color_index % size
  QString accent;
  QString accent_hover;
  QString accent_text;
  QString text_primary;
  QString text_secondary;
  QString chip_bg;
  QString chip_text;
  QString chip_unplaced_bg;
  QString chip_unplaced_text;
  bool show_decorations = false;
  double decoration_opacity = 0.0;
  int cell_radius = 8;
  QString empty_cell_bg = QStringLiteral("#1C1C1C");
  QString empty_grid_bg = QStringLiteral("#111111");

  bool operator==(const Theme& other) const = default;
};

extern const Theme FLOWER_GARDEN;
extern const Theme CLASSIC;
extern const Theme SUNSET;
extern const Theme OCEAN;

// The built-in themes in their display order: Flower Garden, Classic,
// Sunset, Ocean.
extern const std::array<const Theme*, 4> ALL_THEMES;

// The single holder of the current theme. Reach it through instance(); it is
// created on first use, has no parent and is never destroyed, so it outlives
// every receiver of theme_changed.
class ThemeManager : public QObject {
  Q_OBJECT

 public:
  static ThemeManager* instance();

  // The theme in force: always one of the four built-in records.
  const Theme& current() const { return *_current; }

  // Makes `theme` current and emits theme_changed, unless it is already
  // the current record (compared by identity).
  void set_theme(const Theme& theme);

  // Switches to the first built-in theme whose name equals `name` exactly;
  // an unknown name changes nothing.
  void set_theme_by_name(const QString& name);

  // "#RRGGBB" (or any colour name Qt reads) or "rgba(r, g, b, a)" with
  // alpha from 0 to 1, which is scaled by 255 and truncated.
  static QColor color(const QString& hex_or_rgba);

 signals:
  void theme_changed(const Theme& theme);

 private:
  ThemeManager();

  const Theme* _current;
};
