#pragma once
// JSON text in the layouts the program's files use: one line with ", " and
// ": " separators (undo payloads), or indented by a given number of blanks
// (preferences). Members keep their order, non-ASCII characters are written as
// they are, and numbers with a fraction use the shortest text that reads back
// as the same double.

#include <nlohmann/json.hpp>

#include <string>

namespace json_text {

// The shortest round-trip text of a double: positional with at least one digit
// after the point while the decimal exponent is from -4 to 15 ("1700000000.0",
// "0.0001"), else "d.ddde+XX"; "nan", "inf", "-inf" for the others.
std::string float_repr(double value);

// The value as JSON text; indent < 0 gives the one-line form. Numbers that are
// not finite have no JSON form and are written as null.
std::string dump(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace json_text
