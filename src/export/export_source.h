#pragma once
// What one export is made from: the crossword as the main window holds it
// when the export dialog opens. Nothing in it points into a widget, so an
// export can be made from it on any thread.

#include "clue_text/clue_map.h"
#include "crossword/grid.h"
#include "grid/scene_snapshot.h"
#include "ui/theme.h"

#include <QString>

struct ExportSource {
  GridStatePtr grid;       // the laid-out crossword; never changed by the export
  ClueMap clues;           // display text to clue, every word of the list, placed or not
  QString title;           // the crossword title, trimmed; empty means no title
  SceneSnapshotPtr scene;  // the grid view's scene as it stood; none: the pages show no grid
  Theme theme;             // the theme current when the export started

  bool has_title() const { return !title.isEmpty(); }
  // The crossword, or an empty grid when none was given.
  const GridState& grid_state() const {
    static const GridState empty;
    return grid ? *grid : empty;
  }
};
