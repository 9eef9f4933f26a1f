#pragma once
// The failure of one export writer. The export command turns it into one
// line of its error message, after the format's prefix ("PDF: ", "CSV: ").

#include <QString>

#include <stdexcept>

class ExportError : public std::runtime_error {
 public:
  explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};
