#include "export_dialog/export_fit.h"

#include <algorithm>

namespace export_fit {

SizeChoice search_size(const HeightAt& height_at, double budget, int low, int high,
                       std::initializer_list<int> spacings_x100) {
  SizeChoice choice;
  for (int spacing : spacings_x100) {
    int lo = low;
    int hi = high;
    int found = -1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (height_at(mid, spacing) <= budget) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    choice.spacing_x100 = spacing;
    if (found >= 0) {
      choice.pt = found;
      return choice;
    }
    choice.pt = low;
  }
  return choice;
}

int fit_landscape_clue_pt(const std::function<double(int pt)>& height_at, double room) {
  // One line spacing: the user's stays as it is.
  return search_size([&](int pt, int) { return height_at(pt); }, room, MIN_FONT_PT, MAX_FONT_PT, {0}).pt;
}

int grid_share_percent(int content_h, double title_h, int title_gap, double clue_h, int gap_before_clues) {
  const double remaining = static_cast<double>(content_h) - title_h - title_gap - clue_h - gap_before_clues;
  const double raw = content_h > 0 ? remaining / content_h : 0.5;
  const int pct = static_cast<int>(raw * 100);
  return std::max(30, std::min(90, pct));
}

TextFit fit_text_sizes(int content_h, int margin_v, bool has_title, double title_h, const HeightAt& clue_height,
                       const HeightAt& answer_height) {
  const double used_title_h = has_title ? title_h : 0.0;
  const int title_gap = has_title ? static_cast<int>(margin_v * 0.5) : 0;

  TextFit fit;
  const double clue_budget = content_h * CLUE_TARGET_FRACTION;
  const SizeChoice clue = search_size(clue_height, clue_budget, MIN_FONT_PT, MAX_FONT_PT, {120, 110, 100, 90});
  fit.clue_pt = clue.pt;
  fit.clue_spacing_x100 = clue.spacing_x100;
  const double clue_h = clue_height(clue.pt, clue.spacing_x100);
  fit.grid_pct = grid_share_percent(content_h, used_title_h, title_gap, clue_h, margin_v);

  const double answer_budget = content_h * ANSWER_TARGET_FRACTION;
  const SizeChoice answer = search_size(answer_height, answer_budget, MIN_ANSWER_PT, MAX_ANSWER_PT, {110, 100, 90});
  fit.answer_pt = answer.pt;
  fit.answer_spacing_x100 = answer.spacing_x100;
  return fit;
}

}  // namespace export_fit
