/*
 * Builds the global pruning tables from the engine settings and prints them. build_search_tables
 * clamps the selectivity, turns it into a scale for two margin tables and two late-move-reduction
 * tables indexed by depth and move number, and copies the per-technique pruning depths; it returns
 * at once when selectivity and those depths match the last build. print_search_tables writes the
 * tables out as one block of text.
 */
#include "search/params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "base/output.h"
#include "base/settings.h"

namespace search {

SearchTables tables;

namespace {

// Rounds halfway values away from zero, so 2.5 gives 3, then narrows to int8_t.
int8_t rounded(double value) { return static_cast<int8_t>(std::lround(value)); }

// The settings the tables were last built from: short searches (a tool's 1,000 nodes)
// would otherwise spend a few per cent of their time rebuilding the same tables.
struct TableInputs {
  int selectivity = -1;
  int pruning_depth[std::extent_v<decltype(base::EngineSettings::pruning_depth)>] = {};
  bool operator==(const TableInputs&) const = default;
};
TableInputs built_from;

}  // namespace

void build_search_tables() {
  const base::EngineSettings& s = base::settings;
  TableInputs inputs;
  inputs.selectivity = s.selectivity;
  std::copy(std::begin(s.pruning_depth), std::end(s.pruning_depth), inputs.pruning_depth);
  // Only these inputs feed the tables, so equal inputs leave the last build standing.
  if (inputs == built_from) return;
  built_from = inputs;
  int selectivity = std::clamp<int>(s.selectivity, 20, 200);
  tables.fp_depth = s.pruning_depth[base::kFpDepth];
  tables.sep_depth = s.pruning_depth[base::kSepDepth];
  tables.nmp_depth = s.pruning_depth[base::kNmpDepth];
  tables.lmp_depth = s.pruning_depth[base::kLmpDepth];
  tables.lmr_depth = s.pruning_depth[base::kLmrDepth];

  // Higher selectivity shrinks the margins and enlarges the reductions: selectivity 100 gives k =
  // 1.5 / 1.5 = 1, so the depth-3 margins are 330 and 180; selectivity 200 gives k = 0.6.
  float k = static_cast<float>(1.5 / (0.01 * selectivity + 0.5));
  for (int d = 0; d < 8; ++d) {
    // Depths above the configured pruning depth get 9000 in place of the linear margin.
    tables.fp_margins[d] = static_cast<int16_t>(d > tables.fp_depth ? 9000 : static_cast<int>(d * (k * 110.0f)));
    tables.sep_margins[d] = static_cast<int16_t>(d > tables.sep_depth ? 9000 : static_cast<int>(d * (k * 60.0f)));
  }
  for (int d = 0; d < 32; ++d) {
    for (int m = 0; m < 32; ++m) {
      if (d < 3 || m < 1) {
        tables.lmr_pv[d][m] = tables.lmr_non_pv[d][m] = 0;
        continue;
      }
      // Worked case at depth 16, move 16, selectivity 100: x is about 2.81 and y about 3.91, which
      // round to 3 for PV nodes and 4 for the rest.
      float x = static_cast<float>((std::sqrt(static_cast<double>(m)) + std::sqrt(static_cast<double>(d))) *
                                       0.6499999761581421 -
                                   2.3921682834625244);
      float y = static_cast<float>(x + 1.1);
      double a = std::min<double>(x, m) * selectivity;
      double b = std::min<double>(y, m) * selectivity;
      // The reduction is floored at 0 and capped at 3 on PV nodes and 5 elsewhere.
      double pv = a * 0.01 < 0 ? 0.0 : a > 300 ? 3.0 : a * 0.01;
      double non_pv = b * 0.01 < 0 ? 0.0 : b > 500 ? 5.0 : b * 0.01;
      tables.lmr_pv[d][m] = rounded(pv);
      tables.lmr_non_pv[d][m] = rounded(non_pv);
    }
  }
}

// Builds the whole text first and emits it in one call; the LMR rows start at depth 3 because the
// rows below are all zero.
void print_search_tables() {
  std::string text;
  char part[48];
  auto add = [&text, &part](const char* format, int value) {
    std::snprintf(part, sizeof(part), format, value);
    text += part;
  };
  text += "FP_margins= ";
  for (int d = 1; d < 8; ++d) add(" %d", tables.fp_margins[d]);
  text += "\nSEP_margins= ";
  for (int d = 1; d < 8; ++d) add(" %d", tables.sep_margins[d]);
  add("\nNMP_depth= %d\n", tables.nmp_depth);
  add("LMR_depth= %d\n", tables.lmr_depth);
  text += "LMR table:";
  for (auto* table : {&tables.lmr_pv, &tables.lmr_non_pv}) {
    for (int d = 3; d < 32; ++d) {
      add("\n%2d  ", d);
      for (int m = 0; m < 32; ++m) add("%d ", (*table)[d][m]);
    }
    text += "\n\n";
  }
  base::emit_line(text.c_str());
}

}  // namespace search
