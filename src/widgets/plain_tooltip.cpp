/*
 * Wraps escaped text in markup, so Qt decodes the entities when showing it.
 */
#include "widgets/plain_tooltip.h"

#include <QTextDocument>

QString plain_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
