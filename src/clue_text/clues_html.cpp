/*
 * Turns a grid's placed words and the clue map into one HTML string: an outer table of one row,
 * whose two cells each hold a heading and a table of numbered clues. Each row is built from the
 * word's clue key, which both looks up the clue and gives the letter count. The direction test on
 * the clue text decides both the cell's attribute and the marks around the text, so the two agree.
 */
#include "clue_text/clues_html.h"

#include "common/text.h"
#include "ui/theme.h"

#include <algorithm>
#include <vector>

QString number_cell_style(const QString& line_height) {
  return QLatin1String("line-height: ") + line_height + QLatin1String("; white-space: nowrap;");
}

DirectedCell directed_cell(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A letter beyond U+FFFF is stored as two surrogates, and neither half has the letter's
    // direction. The pair is joined before the lookup, and the low half is then skipped.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (QChar::direction(c)) {
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
      case QChar::DirRLE:
      case QChar::DirRLO:
      case QChar::DirLRE:
      case QChar::DirLRO:
      case QChar::DirPDF:
      case QChar::DirRLI:
      case QChar::DirLRI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        // One such character anywhere is enough, so a Latin clue quoting a single Hebrew word is
        // isolated as well. European digits are not in the list: "Route 66" stays a plain cell.
        return {QStringLiteral(" dir='ltr'"), QString(QChar(0x2068)), QString(QChar(0x2069))};
      default:
        break;
    }
  }
  return {};
}

QString clue_with_letter_count(const QString& clue, const QString& suffix) {
  if (clue.isEmpty()) return suffix;
  const DirectedCell cell = directed_cell(clue);
  if (cell.open.isEmpty()) return text::strip(text::html_escape(clue) + QLatin1Char(' ') + suffix);
  // The clue is stripped before it is enclosed, because the outer strip stops at the marks and
  // would leave blanks inside them. The suffix stays outside the marks, so it keeps its place
  // after the clue.
  return text::strip(cell.open + text::strip(text::html_escape(clue)) + cell.close + QLatin1Char(' ') + suffix);
}

QString build_clues_html(const GridState& grid, const ClueMap& clues, const Theme& theme, int font_size,
                         const QString& font_family, double line_height) {
  const std::vector<const PlacedWord*> across = words_by_number(grid, Direction::ACROSS);
  const std::vector<const PlacedWord*> down = words_by_number(grid, Direction::DOWN);
  const QString color_hex = theme.text_primary;
  const QString h2_size = QString::number(font_size + 6);
  const QString num_width = QString::number(font_size * 3);
  const QString lh = text::format_fixed(line_height, 2);
  const QString number_style = number_cell_style(lh);

  QString html;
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
      // A word with no entry in the map is treated like one with an empty clue: its row still
      // appears, showing the number and the letter count alone.
      const QString* found = clues.find(key);
      const QString clue = found ? *found : QString();
      html += QLatin1String("<tr><td width='");
      html += num_width;
      html += QLatin1String("' valign='top' style='");
      html += number_style;
      html += QLatin1String("'><b style='font-family: ");
      html += font_family;
      html += QLatin1String(";'>");
      html += QString::number(w->number);
      html += QLatin1String(".</b></td><td valign='top'");
      html += directed_cell(clue).attribute;
      html += QLatin1String(" style='font-family: ");
      html += font_family;
      html += QLatin1String("; line-height: ");
      html += lh;
      html += QLatin1String(";'>");
      html += clue_with_letter_count(clue, letter_count_suffix(key));
      html += QLatin1String("</td></tr>");
    }
    html += QLatin1String("</table></td>");
  };

  html += QLatin1String("<table width='100%' cellpadding='10'><tr>");
  // Both calls append to the same string, so their order puts ACROSS in the left cell.
  render_column(QStringLiteral("ACROSS"), across);
  render_column(QStringLiteral("DOWN"), down);
  html += QLatin1String("</tr></table>");
  return html;
}
