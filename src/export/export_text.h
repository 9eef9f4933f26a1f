#pragma once
// Text for the export pages: the one 72-dpi layout device every export
// document is laid out on, so that one point is one page pixel on every
// machine and screen, and the export typefaces with their stand-ins.

#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <memory>

class QPaintDevice;

using DocPtr = std::unique_ptr<QTextDocument>;

// The layout device of the export documents: 72 dots per inch both ways, so
// a document's laid-out size counts as page pixels with one point per pixel.
// Process-wide, created on first use; needs a QGuiApplication.
QPaintDevice* export_layout_device();

// A new empty document laid out on export_layout_device(). Every export
// document, and every document the export dialog measures, starts here.
DocPtr new_export_document();

// The typefaces offered for export, in the order of the dialog's chooser:
// "Quicksand", "Palatino", "Times New Roman", "Georgia", "Didot".
const QStringList& export_font_families();

// Maps the export typefaces that Linux does not ship to installed look-alikes
// (QFont::insertSubstitution), and registers the faces Qt would leave unused
// for their script (register_script_faces). Idempotent; called by every
// document builder, first on the window's thread.
void install_export_font_substitutes();
