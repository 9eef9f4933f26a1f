#pragma once
// Faces of the machine that Qt 6.4 would leave unused for their script.
//
// Qt takes a face for text in Syriac, Thaana, the scripts of India, Khmer
// or N'Ko only when the face's substitution rules (its OpenType `GSUB`
// table) name the script, fallback faces included; for Thaana no installed
// face's do, and Qt draws its letters as empty boxes. Thaana needs no
// substitution at all (its letters do not join, and its vowel signs are
// placed by the positioning rules, `GPOS`): Noto Sans Thaana
// (fonts-noto-core), the face for it, has positioning rules and no
// substitution rules. Such a face is registered once more, from its own
// file with an empty table of substitution rules that names the script,
// which changes nothing in the way its text is shaped and lets Qt take it.
// The copy has a family and PostScript name of its own ("Noto Sans Thaana
// Qt", "NotoSansThaanaQt-Regular"): under the face's own family Qt would
// take either file, whichever fontconfig happens to list last.

#include <QByteArray>
#include <QString>

// Registers, once, a copy of each face of the machine (as fontconfig lists
// them for Dhivehi) that covers Thaana and has no substitution rules, with
// an empty table of them naming Thaana. Call on the window's thread before
// any text is laid out.
void register_script_faces();

namespace script_faces {

// What names the copies apart from the faces they are made of: added to
// the family names and to the PostScript name.
inline constexpr char COPY_SUFFIX[] = "Qt";

// A copy of the font file `font` (a TrueType or OpenType file of one face)
// with an empty table of substitution rules that names the script of
// OpenType tag `script`, and names of its own (COPY_SUFFIX); empty when
// `font` is not such a file, already has substitution rules or has no
// PostScript name.
QByteArray copy_with_empty_substitutions(const QByteArray& font, const QByteArray& script);

}  // namespace script_faces
