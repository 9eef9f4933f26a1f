#pragma once
// The names of a face as its own `name` table gives them. QRawFont's own
// familyName() takes the first of the family names fontconfig gave the face
// without looking, and ends the program on a face that has none (the face
// of the empty boxes Qt draws for a script it takes no face for): faces are
// told apart by these instead.

#include <QString>

class QRawFont;

namespace face_names {

// The face's PostScript name; empty when its `name` table has none (or it
// has no such table, or the font is not valid).
QString postscript_name(const QRawFont& font);

// Whether `a` and `b` are the same face in the same style: the same font
// object, or faces of one PostScript name and style name.
bool same_face(const QRawFont& a, const QRawFont& b);

}  // namespace face_names
