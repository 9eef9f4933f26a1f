#include "word_list/section_header.h"

#include "ui/app_font.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

SectionHeader::SectionHeader(const QString& title, const Theme& theme, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 10, 0, 4);
  layout->setSpacing(8);

  _label = new QLabel(title);
  _label->setObjectName(QStringLiteral("sectionTitle"));
  _label->setFont(ui_font(12, QFont::Bold));
  layout->addWidget(_label);

  _line = new QFrame();
  _line->setObjectName(QStringLiteral("sectionRule"));
  _line->setFrameShape(QFrame::HLine);
  _line->setFixedHeight(1);
  // A line frame draws its line in the foreground colour over its
  // background; drawing it in the background role, which the style sheet
  // sets to the border colour, makes the rule one solid line in that colour.
  _line->setForegroundRole(QPalette::Window);
  layout->addWidget(_line, 1);

  _apply_theme(theme);
}

QString SectionHeader::title() const { return _label->text(); }

void SectionHeader::update_theme(const Theme& theme) { _apply_theme(theme); }

void SectionHeader::_apply_theme(const Theme& theme) {
  _label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.text_secondary));
  _line->setStyleSheet(QStringLiteral("background-color: %1;").arg(theme.cell_border));
}
