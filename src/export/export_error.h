#pragma once
// The failure of one export writer. The export command turns it into one
// line of its error message, after the format's prefix ("PDF: ", "CSV: ").

#include <QString>

#include <stdexcept>
#include <stop_token>

class ExportError : public std::runtime_error {
 public:
  explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
  const QString& message() const { return _message; }

 private:
  QString _message;
};

// An export stopped part way because the program is going: nothing to
// report, and what it had begun to write is left as it was.
class ExportStopped : public ExportError {
 public:
  ExportStopped() : ExportError(QStringLiteral("The export was stopped")) {}
};

// Throws ExportStopped once `stop` has been asked for; the writers call it
// between their pages and bands.
inline void stop_if_asked(const std::stop_token& stop) {
  if (stop.stop_requested()) throw ExportStopped();
}
