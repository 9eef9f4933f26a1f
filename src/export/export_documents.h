#pragma once
// The rich-text documents of the export pages: the title heading, the clue
// lists (two columns, or one direction for the landscape page) and the
// answer key (two columns, or stacked), each at a given size or at the
// largest size that fits a height. Widths and heights are page pixels; sizes
// are whole points. Every document is new, owned by the caller and laid out
// at 72 dpi (export_text.h); a document fits a height when its laid-out
// height is at most that height. In the clue lists every letter count is
// drawn in the typeface, whatever script its clue ends in (letter_counts.h).
// Those that lay out several sizes to find one, given a stop token, throw
// ExportStopped before the next size once the stop is asked for.

#include "crossword/grid.h"
#include "export/export_options.h"
#include "export/export_source.h"
#include "export/export_text.h"

#include <QString>
#include <QTextDocument>

#include <stop_token>
#include <utility>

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
// The clue list at the largest size from 10 to 80 that fits `max_height`
// (10 when none fits), with that size.
std::pair<DocPtr, int> build_dynamic_clues_document(const ExportSource& source, const ExportOptions& options,
                                                    double width, double max_height, const std::stop_token& stop = {});

// The answer key under "ANSWERS": ACROSS and DOWN side by side, or stacked
// ACROSS above DOWN, at `font_size`, rows at the options' answer line spacing.
DocPtr build_answer_document_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                     int font_size);
DocPtr build_answer_document_stacked_at_size(const ExportSource& source, const ExportOptions& options, double width,
                                             int font_size);
// Two columns at the largest size from 10 to 80 that fits (else 10).
DocPtr build_answer_list_document(const ExportSource& source, const ExportOptions& options, double width,
                                  double max_height, const std::stop_token& stop = {});
// Stacked at the largest size from `min_pt` to 60 that fits (else `min_pt`).
DocPtr build_answer_list_stacked_document(const ExportSource& source, const ExportOptions& options, double width,
                                          double max_height, int min_pt = 8, const std::stop_token& stop = {});
// Two columns at `target_pt`, one point smaller at a time while too tall,
// never below `min_pt`.
DocPtr build_answer_list_document_at_pt(const ExportSource& source, const ExportOptions& options, double width,
                                        double max_height, int target_pt, int min_pt = 7,
                                        const std::stop_token& stop = {});

// One direction's clues for the landscape page, ordered by start cell.
DocPtr build_single_direction_document(const ExportSource& source, const ExportOptions& options, double width,
                                       int font_size, Direction direction);
// The same at the largest size from 8 to 80 that fits (else 8), with that size.
std::pair<DocPtr, int> build_dynamic_single_direction_document(const ExportSource& source, const ExportOptions& options,
                                                               double width, double max_height, Direction direction,
                                                               const std::stop_token& stop = {});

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
