/*
 * Escapes only text that Qt might take for markup, keeping its spaces and line breaks.
 */
#include "ui/plain_tool_tip.h"

#include <QTextDocument>

QString plain_tool_tip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
