#pragma once
// Tool tips read text that looks like markup as markup (images, bold, links).
// Names the user typed or files were given are shown through this helper so
// that they always read as the text itself.

#include <QString>

// The tool tip that shows `text` exactly as it is.
QString plain_tool_tip(const QString& text);
