#pragma once
// The export options that the dialog sets with a slider, in one table: the
// option each slider holds, its range and step, where it stands in the option
// panel and how its value label reads. A slider starts at the option's value
// in a default ExportOptions.

#include "export/export_options.h"

#include <QString>

#include <span>

// The groups of the option panel that hold sliders, top to bottom.
enum class OptionGroup { TITLE, CROSSWORD, CLUES, ANSWERS, MARGINS, ANCHORS };

// How a value label shows its slider's value.
enum class ValueFormat {
  POINTS,   // "60 pt"
  PERCENT,  // "70%"
  SPACING,  // a line spacing held in hundredths: "1.2x"
  PLAIN,    // "150"
};

// The value label's text for `value`.
QString value_text(ValueFormat format, int value);
// The value label of a line spacing held in hundredths: "1.2x", a half
// rounded to the even tenth.
QString spacing_text(int value_x100);

struct SliderOption {
  // The row's name: the slider's object name is the name followed by
  // "Slider", its name label's by "Name" and its value label's by "Value".
  const char* name;
  OptionGroup group;
  const char* label;  // the name left of the slider
  // The option: a whole number the slider holds as is, or a fraction it
  // holds in hundredths. One of the two is set.
  int ExportOptions::*whole;
  double ExportOptions::*hundredths;
  int min;
  int max;
  int step;  // of the arrow keys
  int tick;  // interval of the tick marks, 0 for none
  ValueFormat format;
  int value_width;  // of the value label, in pixels

  // The option's value in `options` as the slider holds it.
  int value_in(const ExportOptions& options) const;
  // Sets the option in `options` from the slider's `value`.
  void set_in(ExportOptions& options, int value) const;
  // The object name of the row's `part`: "Slider", "Name" or "Value".
  QString object_name(const char* part) const;
};

// Every slider of the option panel, in the panel's order.
std::span<const SliderOption> slider_options();
