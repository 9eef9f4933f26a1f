#pragma once
// The title line above a section of the word panel: a bold title and a
// one-pixel rule filling the rest of the width.
// The title is named "sectionTitle" and the rule "sectionRule".

#include "ui/theme.h"

#include <QWidget>

class QFrame;
class QLabel;

class SectionHeader : public QWidget {
  Q_OBJECT

 public:
  SectionHeader(const QString& title, const Theme& theme, QWidget* parent = nullptr);

  QString title() const;
  void update_theme(const Theme& theme);

 private:
  void _apply_theme(const Theme& theme);

  QLabel* _label = nullptr;
  QFrame* _line = nullptr;
};
