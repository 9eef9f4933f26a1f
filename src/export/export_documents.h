#pragma once
// The rich-text documents of the export pages: the title heading, the clue
// lists (two columns, or one direction for the landscape page) and the
// answer key (two columns, or stacked), each at a given size (the largest
// size that fits a height is export_fit.h's). Widths are page pixels; sizes
// are whole points. Every document is new, owned by the caller and laid out
// at 72 dpi (export_text.h). In the clue lists every letter count is drawn
// in the typeface, whatever script its clue ends in (letter_counts.h).

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export/export_text.h"

#include <QString>
#include <QTextDocument>

struct Theme;

// The title heading at `width`, in `font_family` at max(font_size, 20)
// points, bold, aligned by `align` ("left", "center", "right"), underlined
// when `show_rule`. The title is escaped for markup.
DocPtr build_title_document(double width, const QString& title, const Theme& theme, const QString& font_family,
                            int font_size = 60, const QString& align = QStringLiteral("center"), bool show_rule = true);
// The same with the options' typeface, title size, alignment and underline.
DocPtr build_title_document(const ExportSource& source, const ExportOptions& options, double width);

// The two-column ACROSS/DOWN clue list at `font_size`, with the options'
// typeface and clue line spacing.
DocPtr build_clues_document(const ExportSource& source, const ExportOptions& options, double width, int font_size);

// The answer key under "ANSWERS": ACROSS and DOWN side by side, or stacked
// ACROSS above DOWN, at `font_size`, rows at the options' answer line spacing.
DocPtr build_answer_document_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                     int font_size);
DocPtr build_answer_document_stacked_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                             int font_size);

// One direction's clues for the landscape page, ordered by start cell.
DocPtr build_single_direction_document(const ExportSource& source, const ExportOptions& options, double width,
                                       int font_size, Direction direction);

// A new export document with `font` as its default font and `html` laid
// out at `width`: the layout that setting the font, the markup and then the
// width gives.
DocPtr make_document(const QFont& font, const QString& html, double width);

// The markup of the documents above, for tests and measurements.
QString title_html(const QString& title, const Theme& theme, const QString& font_family, int font_size,
                   const QString& align, bool show_rule);
QString answer_html(const GridState& grid, const Theme& theme, const QString& font_family, int font_size,
                    double line_spacing, bool stacked);
QString single_direction_html(const GridState& grid, const ClueMap& clues, const Theme& theme,
                              const QString& font_family, int font_size, double line_spacing, Direction direction);
