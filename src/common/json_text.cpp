/*
 * Turns an ordered JSON value into text by one recursive walk that appends to a single string.
 * Each value is written according to its stored type, and containers recurse with a deeper level,
 * which sets the indentation. Strings pass through the escaper, and finite doubles through the
 * same number formatter that callers can use directly.
 */
#include "common/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace json_text {

// Takes the shortest round-trip digits from std::to_chars in scientific form, then places the
// decimal point by hand.
std::string float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string sci(buf, result.ptr);
  const std::size_t e_pos = sci.find('e');
  std::string mantissa = sci.substr(0, e_pos);
  const int exponent = std::atoi(sci.c_str() + e_pos + 1);
  std::string out;
  // The sign is set aside so that only digits are counted below; negative zero keeps it and comes
  // out as "-0.0".
  if (!mantissa.empty() && mantissa[0] == '-') {
    out = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  const int ndigits = static_cast<int>(digits.size());
  // For 1234.5 the scientific text is "1.2345e+03": digits "12345", exponent 3, so the point goes
  // after 4 digits.
  const int point = exponent + 1;  // digits before the decimal point

  // In terms of the exponent this is -4 to 15: 1e15 is written out in full, while 1e16 has point
  // 17 and becomes "1e+16".
  if (point > -4 && point <= 16) {
    if (point <= 0) {
      out += "0.";
      // For 0.0001 the point is -3, so three zeros go between "0." and the digit "1".
      out.append(static_cast<std::size_t>(-point), '0');
      out += digits;
    } else if (point >= ndigits) {
      out += digits;
      // For 1700000000 the digits are "17" and the point is 10, so eight zeros are added before
      // ".0".
      out.append(static_cast<std::size_t>(point - ndigits), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (ndigits > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  const int magnitude = std::abs(exponent);
  // The exponent has at least two digits: 0.00001 gives "1e-05".
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

namespace {

void append_string(std::string& out, const std::string& s) {
  static const char* const hex = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative and
    // be taken for control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0x0F];
        } else {
          out += ch;  // every other byte as it is, UTF-8 sequences included
        }
    }
  }
  out += '"';
}

// `level` is the depth of `v` itself: its items are indented one step deeper, and its closing
// bracket lines up with the line that opened it. An indent of 0 still breaks lines, but adds no
// blanks.
void append_value(std::string& out, const nlohmann::ordered_json& v, int indent, int level) {
  using JsonType = nlohmann::ordered_json::value_t;
  const bool one_line = indent < 0;
  // Before each member or element, and before the closing bracket.
  auto open_item = [&](bool first) {
    if (one_line) {
      if (!first) out += ", ";
      return;
    }
    out += first ? "\n" : ",\n";
    out.append(static_cast<std::size_t>(indent * (level + 1)), ' ');
  };
  auto close = [&](char bracket) {
    if (!one_line) {
      out += '\n';
      out.append(static_cast<std::size_t>(indent * level), ' ');
    }
    out += bracket;
  };
  switch (v.type()) {
    case JsonType::object: {
      // Empty containers return early, so they stay on one line even in the indented form.
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        open_item(first);
        first = false;
        append_string(out, it.key());
        out += ": ";
        append_value(out, it.value(), indent, level + 1);
      }
      close('}');
      return;
    }
    case JsonType::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        open_item(first);
        first = false;
        append_value(out, element, indent, level + 1);
      }
      close(']');
      return;
    }
    case JsonType::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    case JsonType::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case JsonType::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      return;
    // Read as unsigned, so that values above the signed 64-bit maximum keep their digits.
    case JsonType::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      return;
    case JsonType::number_float: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? float_repr(d) : std::string("null");
      return;
    }
    case JsonType::null:
    case JsonType::binary:
    case JsonType::discarded:
      out += "null";
      return;
  }
}

}  // namespace

std::string dump(const nlohmann::ordered_json& value, int indent) {
  std::string out;
  append_value(out, value, indent, 0);
  return out;
}

}  // namespace json_text
