#include "clue_text/clues_preview.h"

#include "clue_text/clues_html.h"
#include "clue_text/strip_document_layout.h"
#include "ui/app_font.h"

#include <QFont>

#include <memory>

CluesPreviewWidget::CluesPreviewWidget(QWidget* parent)
    : QTextBrowser(parent), _grid(std::make_shared<const GridState>()), _clues(std::make_shared<const ClueMap>()) {
  setOpenExternalLinks(false);
  // The clue list is laid out and painted on a thread of its own, which
  // knows no positions in it to select: the preview only shows.
  setTextInteractionFlags(Qt::NoTextInteraction);
  setAccessibleName(QStringLiteral("Clue preview"));
  _layout = new StripDocumentLayout(document());
  ThemeManager* manager = ThemeManager::instance();
  connect(manager, &ThemeManager::theme_changed, this, &CluesPreviewWidget::_on_theme_changed);
  _on_theme_changed(manager->current());
}

void CluesPreviewWidget::update_preview(GridStatePtr grid, ClueMap clues) {
  _grid = grid ? std::move(grid) : std::make_shared<const GridState>();
  _clues = std::make_shared<const ClueMap>(std::move(clues));
  _render();
}

void CluesPreviewWidget::update_preview(const GridState& grid, ClueMap clues) {
  update_preview(std::make_shared<const GridState>(grid), std::move(clues));
}

void CluesPreviewWidget::_on_theme_changed(const Theme& theme) {
  _theme = &theme;
  setStyleSheet(QStringLiteral("\n            QTextBrowser {\n                background-color: ") + theme.grid_bg +
                QStringLiteral(";\n                border-top: 2px dashed ") + theme.cell_border +
                QStringLiteral(";\n            }\n        "));
  _layout->set_background(QColor(theme.grid_bg));
  _render();
}

void CluesPreviewWidget::_render() {
  setFont(ui_font(14));
  if (_grid->words().size() < LONG_LIST) {
    const QString html = build_clues_html(*_grid, *_clues, *_theme, 14);
    _layout->set_html(html);
    setHtml(html);
    return;
  }
  // A long list's HTML is made and parsed on the layout's thread alone, from
  // the grid (shared, and only read), a copy of the clues and the theme; the
  // document here is given the list's plain text once the new layout is on
  // show.
  _layout->lay_out_html(
      [grid = _grid, clues = _clues, theme = *_theme] { return build_clues_html(*grid, *clues, theme, 14); },
      [this](const QString& text) { setPlainText(text); });
}

bool CluesPreviewWidget::is_current() const { return _layout->is_current(); }
