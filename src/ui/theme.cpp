/*
 * Holds the four built-in colour records and the process-wide manager that points at the one in
 * force. A request by name is looked up in ALL_THEMES and handed on to set_theme, which compares
 * addresses, stores the pointer and then emits theme_changed. Since the manager keeps a pointer
 * and no copy, the records must stay constant and alive for the whole run. Turning a colour token
 * into a QColor is separate from that state: color() depends on nothing but its argument and
 * reports unreadable text as an invalid QColor.
 */
#include "ui/theme.h"

#include "common/text.h"

#include <cmath>
#include <optional>

// clang-format off
const Theme FLOWER_GARDEN{
    .name = QStringLiteral("Flower Garden"),
    .icon = QStringLiteral("[Flowers]"),
    .window_bg = QStringLiteral("#FCDDE8"),
    .panel_bg = QStringLiteral("#F7CCE0"),
    .grid_bg = QStringLiteral("#FCE8F3"),
    .cell_bg = QStringLiteral("#FFF0F8"),
    .cell_border = QStringLiteral("#E8A0C0"),
    .cell_text = QStringLiteral("#B45309"),
    .cell_shadow = QStringLiteral("rgba(180, 80, 120, 0.18)"),
    .cell_hover = QStringLiteral("#FFD6EC"),
    .word_palette = {
        QStringLiteral("#F2829C"), QStringLiteral("#B8D48A"), QStringLiteral("#C49AE8"),
        QStringLiteral("#F7C460"), QStringLiteral("#80CCE0"), QStringLiteral("#F4A0B8"),
        QStringLiteral("#A8E0A0"), QStringLiteral("#E0A0F8"), QStringLiteral("#F7A860"),
        QStringLiteral("#80E0C8"), QStringLiteral("#F480A0"), QStringLiteral("#A0D880")},
    .accent = QStringLiteral("#D4407A"),
    .accent_hover = QStringLiteral("#BC2860"),
    .accent_text = QStringLiteral("#FFFFFF"),
    .text_primary = QStringLiteral("#92400E"),
    .text_secondary = QStringLiteral("#B45309"),
    .chip_bg = QStringLiteral("#F0B8D0"),
    .chip_text = QStringLiteral("#92400E"),
    .chip_unplaced_bg = QStringLiteral("#E8C8D8"),
    .chip_unplaced_text = QStringLiteral("#A878A0"),
    .show_decorations = true,
    .decoration_opacity = 0.25,
    .cell_radius = 10,
    .empty_cell_bg = QStringLiteral("#FFF4B3"),
    .empty_grid_bg = QStringLiteral("#E8D98C"),
};

// The palette repeats white twelve times instead of holding one entry, so it has the same length
// as the other palettes. The shadow's alpha of 0 comes out of color() as a valid but fully
// transparent colour, not as an invalid one.
const Theme CLASSIC{
    .name = QStringLiteral("Classic"),
    .icon = QStringLiteral("[Classic]"),
    .window_bg = QStringLiteral("#FFFFFF"),
    .panel_bg = QStringLiteral("#FFFFFF"),
    .grid_bg = QStringLiteral("#FFFFFF"),
    .cell_bg = QStringLiteral("#FFFFFF"),
    .cell_border = QStringLiteral("#000000"),
    .cell_text = QStringLiteral("#000000"),
    .cell_shadow = QStringLiteral("rgba(0, 0, 0, 0)"),
    .cell_hover = QStringLiteral("#F0F0F0"),
    .word_palette = {
        QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF"), QStringLiteral("#FFFFFF")},
    .accent = QStringLiteral("#000000"),
    .accent_hover = QStringLiteral("#333333"),
    .accent_text = QStringLiteral("#FFFFFF"),
    .text_primary = QStringLiteral("#000000"),
    .text_secondary = QStringLiteral("#333333"),
    .chip_bg = QStringLiteral("#FFFFFF"),
    .chip_text = QStringLiteral("#000000"),
    .chip_unplaced_bg = QStringLiteral("#FFFFFF"),
    .chip_unplaced_text = QStringLiteral("#999999"),
    .show_decorations = false,
    .decoration_opacity = 0.0,
    .cell_radius = 0,
    .empty_cell_bg = QStringLiteral("#000000"),
    .empty_grid_bg = QStringLiteral("#000000"),
};

// Leaves out cell_radius, empty_cell_bg and empty_grid_bg, so these take the defaults in Theme: 8,
// #1C1C1C and #111111. Changing those defaults therefore changes this theme and OCEAN. Designated
// initialisers must also follow the order in which Theme declares its fields.
const Theme SUNSET{
    .name = QStringLiteral("Sunset"),
    .icon = QStringLiteral("[Sunset]"),
    .window_bg = QStringLiteral("#1A0A1E"),
    .panel_bg = QStringLiteral("#220E28"),
    .grid_bg = QStringLiteral("#1E0C22"),
    .cell_bg = QStringLiteral("#2D1433"),
    .cell_border = QStringLiteral("#6B3A7A"),
    .cell_text = QStringLiteral("#FFD700"),
    .cell_shadow = QStringLiteral("rgba(255, 140, 50, 0.12)"),
    .cell_hover = QStringLiteral("#3D1E45"),
    .word_palette = {
        QStringLiteral("#FF6B6B"), QStringLiteral("#FF8E53"), QStringLiteral("#FFD93D"),
        QStringLiteral("#FF6B9D"), QStringLiteral("#C56BFF"), QStringLiteral("#FF8E7A"),
        QStringLiteral("#FFB347"), QStringLiteral("#FF6B8A"), QStringLiteral("#E87BFF"),
        QStringLiteral("#FFAB76"), QStringLiteral("#FF7B7B"), QStringLiteral("#D4A5FF")},
    .accent = QStringLiteral("#FF6B6B"),
    .accent_hover = QStringLiteral("#FF4757"),
    .accent_text = QStringLiteral("#FFFFFF"),
    .text_primary = QStringLiteral("#FFE8D6"),
    .text_secondary = QStringLiteral("#A88B9B"),
    .chip_bg = QStringLiteral("#3D1E45"),
    .chip_text = QStringLiteral("#FFD6B8"),
    .chip_unplaced_bg = QStringLiteral("#2D1433"),
    .chip_unplaced_text = QStringLiteral("#6B4A5A"),
    .show_decorations = false,
    .decoration_opacity = 0.0,
};

// The accent is light here, so accent_text is the dark window colour, where the other three themes
// use white.
const Theme OCEAN{
    .name = QStringLiteral("Ocean"),
    .icon = QStringLiteral("[Ocean]"),
    .window_bg = QStringLiteral("#0A1628"),
    .panel_bg = QStringLiteral("#0E1E30"),
    .grid_bg = QStringLiteral("#0C1A2C"),
    .cell_bg = QStringLiteral("#142840"),
    .cell_border = QStringLiteral("#2E6E8E"),
    .cell_text = QStringLiteral("#E0F4F4"),
    .cell_shadow = QStringLiteral("rgba(50, 180, 220, 0.10)"),
    .cell_hover = QStringLiteral("#1C3450"),
    .word_palette = {
        QStringLiteral("#4ECDC4"), QStringLiteral("#45B7D1"), QStringLiteral("#96E6A1"),
        QStringLiteral("#78D5C8"), QStringLiteral("#6BC5D2"), QStringLiteral("#A8E6CF"),
        QStringLiteral("#55C6D0"), QStringLiteral("#88D8B0"), QStringLiteral("#7ECFC0"),
        QStringLiteral("#69D2E7"), QStringLiteral("#5BC0BE"), QStringLiteral("#98D7C2")},
    .accent = QStringLiteral("#4ECDC4"),
    .accent_hover = QStringLiteral("#3AB5AD"),
    .accent_text = QStringLiteral("#0A1628"),
    .text_primary = QStringLiteral("#E0F4F4"),
    .text_secondary = QStringLiteral("#6A8FA0"),
    .chip_bg = QStringLiteral("#1C3450"),
    .chip_text = QStringLiteral("#B8E8E8"),
    .chip_unplaced_bg = QStringLiteral("#142840"),
    .chip_unplaced_text = QStringLiteral("#3A6070"),
    .show_decorations = false,
    .decoration_opacity = 0.0,
};
// clang-format on

const std::array<const Theme*, 4> ALL_THEMES{&FLOWER_GARDEN, &CLASSIC, &SUNSET, &OCEAN};

// Starting on a real record means _current is never null, which current() relies on when it
// dereferences the pointer without a check.
ThemeManager::ThemeManager() : QObject(nullptr), _current(&FLOWER_GARDEN) {}

ThemeManager* ThemeManager::instance() {
  // Deliberately never deleted: receivers may disconnect from it while the
  // process shuts down, in any order.
  static ThemeManager* const manager = new ThemeManager();
  // The static's initialiser runs once, on the first call, even when several threads arrive
  // together; later calls just return the same pointer.
  return manager;
}

// Pass one of the built-in records, not a copy. A copy with equal values has another address, so
// it would count as a change, and _current would dangle once the copy was gone.
void ThemeManager::set_theme(const Theme& theme) {
  if (&theme == _current) return;
  // Stored before the signal goes out, so that a receiver calling current() from its slot already
  // sees the new theme.
  _current = &theme;
  emit theme_changed(theme);
}

// The comparison is case-sensitive: "Ocean" matches, "ocean" does not. Asking for the theme
// already in force ends in set_theme's identity check and emits nothing.
void ThemeManager::set_theme_by_name(const QString& name) {
  for (const Theme* theme : ALL_THEMES) {
    if (theme->name == name) {
      set_theme(*theme);
      return;
    }
  }
}

namespace {

// An optionally signed run of ASCII digits, white space around it ignored.
std::optional<int> parse_int(const QString& part) {
  const QString s = text::strip(part);
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  // Catches both an empty text (i and size are 0) and a lone sign such as "+" (both are 1).
  if (i == s.size()) return std::nullopt;
  // Checked by hand so that "12.5", "1 2" and digits of other scripts are refused before the
  // conversion.
  for (qsizetype j = i; j < s.size(); ++j) {
    if (s[j] < u'0' || s[j] > u'9') return std::nullopt;
  }
  bool ok = false;
  const int value = s.toInt(&ok, 10);
  // Digits alone are not enough: "99999999999" passes the loop but does not fit an int.
  if (!ok) return std::nullopt;
  return value;
}

std::optional<double> parse_float(const QString& part) {
  bool ok = false;
  const double value = text::strip(part).toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// For "rgba(180, 80, 120, 0.18)" the inner text is "180, 80, 120, 0.18"; the parsers strip the
// blanks after the commas, and 0.18 * 255 = 45.9 becomes alpha 45. Failure is never signalled
// separately, so a caller that accepts outside text has to test isValid().
QColor ThemeManager::color(const QString& hex_or_rgba) {
  const QString s = text::strip(hex_or_rgba);
  // The prefix must be in lower case and without a blank before the bracket; any other text is
  // left to Qt's own colour parser.
  if (!s.startsWith(QLatin1String("rgba("))) return QColor::fromString(s);

  // Drop the prefix and the last character (normally the closing bracket).
  const QString inner = s.size() > 5 ? s.mid(5, s.size() - 6) : QString();
  const QStringList parts = inner.split(u',');
  // Parts after the fourth are ignored, while fewer than four give an invalid colour.
  if (parts.size() < 4) return QColor();
  const auto r = parse_int(parts[0]);
  const auto g = parse_int(parts[1]);
  const auto b = parse_int(parts[2]);
  const auto a = parse_float(parts[3]);
  // These tests ask whether a value was parsed, not whether it is non-zero, so a component of 0
  // passes.
  if (!r || !g || !b || !a) return QColor();
  const double scaled = std::trunc(*a * 255.0);
  // Must come before the cast, because converting a double outside int's range is undefined
  // behaviour. Truncation goes towards zero, so an alpha slightly above 1 still passes: 1.003 *
  // 255 = 255.765 becomes 255.
  if (scaled < -2147483648.0 || scaled > 2147483647.0) return QColor();
  const int alpha = static_cast<int>(scaled);
  // Out-of-range components are passed on as they are; Qt then yields an
  // invalid colour.
  if (*r < 0 || *r > 255 || *g < 0 || *g > 255 || *b < 0 || *b > 255 || alpha < 0 || alpha > 255) return QColor();
  return QColor(*r, *g, *b, alpha);
}
