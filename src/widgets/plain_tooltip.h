#pragma once
// Tool tips that show their text as typed.

#include <QString>

// The tool tip for `text` shown as plain text: Qt reads a tool tip that
// looks like markup as markup, so such a text is escaped and kept on its
// lines and blanks; any other text is returned unchanged.
QString plain_tooltip(const QString& text);
