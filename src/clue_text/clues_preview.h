#pragma once
// The read-only live preview of the Across/Down clue lists as the export
// lays them out, on the theme's grid background. The document holds the
// clue list at once; it is laid out and painted off the GUI thread, and
// shown a moment later (see StripDocumentLayout).

#include "clue_text/clue_map.h"
#include "crossword/grid.h"
#include "ui/theme.h"

#include <QTextBrowser>

#include <cstddef>
#include <memory>

class StripDocumentLayout;

class CluesPreviewWidget : public QTextBrowser {
  Q_OBJECT

 public:
  // From this many entries on, the document here holds the clue list's
  // plain text, the text the layout's thread shows (see _render).
  static constexpr std::size_t LONG_LIST = 500;

  explicit CluesPreviewWidget(QWidget* parent = nullptr);

  // Keeps the grid and the clues and shows them (see above).
  void update_preview(GridStatePtr grid, ClueMap clues);
  void update_preview(const GridState& grid, ClueMap clues);

  // Whether what is painted shows the latest text, laid out for the
  // present width, with everything the last painting needed. Nothing on
  // screen tells this, so it is read only by the tests, which wait for it
  // before they compare what is painted.
  bool is_current() const;

 private slots:
  void _on_theme_changed(const Theme& theme);

 private:
  void _render();

  GridStatePtr _grid;
  // Shared with the layout's thread, which makes a long list's HTML.
  std::shared_ptr<const ClueMap> _clues;
  const Theme* _theme = nullptr;
  StripDocumentLayout* _layout = nullptr;  // owned by the document
};
