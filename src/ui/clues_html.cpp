/*
 * Turns the placed words and their clues into one HTML fragment: an outer table whose single row
 * holds the across column and the down column, each a heading over its own table of numbered
 * clues. The words come from the grid already split by direction, and each word's key looks up its
 * clue. Clue text passes through the escaper before it joins the markup, and the line height is
 * formatted once and shared by both columns.
 */
#include "ui/clues_html.h"

#include "common/text.h"
#include "ui/theme.h"

#include <algorithm>
#include <charconv>
#include <vector>

// Works in a single pass over the input, so the ampersands it writes are not escaped again: "a<b &
// c" becomes "a&lt;b &amp; c".
QString html_escape(const QString& s) {
  QString out;
  out.reserve(s.size() + s.size() / 8);
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      case '<':
        out += QLatin1String("&lt;");
        break;
      case '>':
        out += QLatin1String("&gt;");
        break;
      case '"':
        out += QLatin1String("&quot;");
        break;
      case '\'':
        out += QLatin1String("&#x27;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Rounding the exact binary value means 2.675 with two decimals gives "2.67", as the stored double
// lies just below 2.675.
QString format_fixed(double value, int decimals) {
  // std::to_chars works in the "C" locale and rounds the exact binary value.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // The largest double has 309 digits before the point, so the buffer runs out only when very many
  // decimals are asked for; QString then does the formatting.
  if (res.ec != std::errc()) return QString::number(value, 'f', decimals);
  return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

QString number_cell_style(const QString& line_height) {
  return QLatin1String("line-height: ") + line_height + QLatin1String("; white-space: nowrap;");
}

QString build_clues_html(const GridState& grid, const ClueMap& clues, const Theme& theme, int font_size,
                         const QString& font_family, double line_height) {
  const std::vector<const PlacedWord*> across = words_by_number(grid, Direction::ACROSS);
  const std::vector<const PlacedWord*> down = words_by_number(grid, Direction::DOWN);
  const QString color_hex = theme.text_primary;
  // Both sizes follow the clue font: at 12 the heading is 18pt and the number column 36 wide.
  const QString h2_size = QString::number(font_size + 6);
  const QString num_width = QString::number(font_size * 3);
  const QString lh = format_fixed(line_height, 2);
  const QString number_style = number_cell_style(lh);

  QString html;
  // Appends to the shared html string, so the order of the calls below sets the order of the
  // columns.
  auto render_column = [&](const QString& title, const std::vector<const PlacedWord*>& words) {
    html += QLatin1String("<td width='50%' valign='top' style='color: ");
    html += color_hex;
    html += QLatin1String(";'><h2 style='font-family: ");
    html += font_family;
    html += QLatin1String("; font-size: ");
    html += h2_size;
    html += QLatin1String("pt; margin-bottom: 25px;'>");
    html += title;
    html += QLatin1String("</h2><table width='100%' cellspacing='0' cellpadding='6'>");
    for (const PlacedWord* w : words) {
      const QString& key = w->clue_key();
      const QString* found = clues.find(key);
      const QString clue = found ? *found : QString();
      const QString suffix = letter_count_suffix(key);
      const QString safe_clue = clue.isEmpty() ? QString() : html_escape(clue);
      // A missing clue and an empty one look the same: the row stays and shows the suffix alone,
      // without a leading blank.
      const QString clue_with_suffix =
          safe_clue.isEmpty() ? suffix : text::strip(safe_clue + QLatin1Char(' ') + suffix);
      html += QLatin1String("<tr><td width='");
      html += num_width;
      html += QLatin1String("' valign='top' style='");
      html += number_style;
      html += QLatin1String("'><b style='font-family: ");
      html += font_family;
      html += QLatin1String(";'>");
      html += QString::number(w->number);
      html += QLatin1String(".</b></td><td valign='top' style='font-family: ");
      html += font_family;
      html += QLatin1String("; line-height: ");
      html += lh;
      html += QLatin1String(";'>");
      html += clue_with_suffix;
      html += QLatin1String("</td></tr>");
    }
    html += QLatin1String("</table></td>");
  };

  html += QLatin1String("<table width='100%' cellpadding='10'><tr>");
  render_column(QStringLiteral("ACROSS"), across);
  render_column(QStringLiteral("DOWN"), down);
  html += QLatin1String("</tr></table>");
  return html;
}
