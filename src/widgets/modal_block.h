#pragma once
// Whether a window is blocked by a modal dialog. Qt keeps the mouse and the
// keyboard away from such a window, but not the calls made on its widgets
// directly, as a screen reader's actions are (Qt's buttons click, its menu
// items trigger): what in the window edits the crossword by such a road
// asks first.

class QWidget;

// A modal widget is up that is neither `widget`'s own window nor one that
// holds it: it takes the input that `widget`'s window would take.
bool blocked_by_modal(const QWidget* widget);
