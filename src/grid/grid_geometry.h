#pragma once
// The geometry of the grid's cells in scene units, and the size of the
// crossword numbers drawn in them: what the grid view and the export's page
// layout share.

// Side of a cell's square, in scene units.
inline constexpr int CELL_SIZE = 52;
// Empty space between neighbouring cells; the pitch is CELL_SIZE + CELL_GAP.
inline constexpr int CELL_GAP = 4;
// Corner radius of a cell when a theme gives none.
inline constexpr int CELL_RADIUS = 8;
// From one cell to the next, in scene units.
inline constexpr int CELL_PITCH = CELL_SIZE + CELL_GAP;
// The size in points of a cell's crossword number unless another is asked for.
inline constexpr int DEFAULT_NUM_FONT_PT = 14;
