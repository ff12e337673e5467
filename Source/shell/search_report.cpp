/*
 * Turns the search's reports into text lines. Each ProtocolReporter call checks settings.uci_mode
 * when it runs, writing UCI "info" lines in mode 1 and the console's columns otherwise. Moves are
 * written through move_to_text, with the side alternating along a variation, and scores as cp or
 * mate. The two shared reporters differ only in whether poll reads the engine's input during a
 * search.
 */
#include "shell/search_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/output.h"
#include "base/settings.h"
#include "position/notation.h"
#include "search/alphabeta.h"
#include "shell/input.h"
#include "shell/options.h"

namespace shell {

using namespace position;
using base::emit_line;
using base::settings;

namespace {

void score_text(int score, char* text, int size) {
  // Scores past these thresholds are mates: the distance from kMateScore, in plies, is halved into
  // moves.
  if (score > 9899) std::snprintf(text, size, "mate %d", (search::kMateScore - score) / 2);
  else if (score < -9900) std::snprintf(text, size, "mate -%d", (score + search::kMateScore) / 2);
  else std::snprintf(text, size, "cp %d", score);
}

// Coordinate text of a variation (at most `limit` moves) from `root`.
void variation_text(const Position& root, const Move* pv, int limit, char* text, int size) {
  text[0] = 0;
  int used = 0;
  // Stops at the first zero move, at `limit`, or when fewer than 12 characters of room remain, so
  // each appended move fits whole.
  for (int i = 0; i < limit && pv[i] && used < size - 12; ++i) {
    char move[16];
    // Even indices are moves of the root's side and odd ones the opponent's, since move_to_text
    // needs the mover.
    move_to_text(root, root.side ^ (i & 1), pv[i], move, move_style());
    used += std::snprintf(text + used, size - used, i ? " %s" : "%s", move);
  }
}

void uci_iteration(const search::IterationReport& r) {
  // Whole milliseconds, as the line shows them, and never a rate of 0 for a fast answer.
  double milliseconds = std::max(std::floor(r.seconds * 1000 + 0.5), 1.0);
  double nodes = static_cast<double>(r.nodes);
  double nps = std::floor(nodes * 1000 / milliseconds);
  char moves[81 * 8];
  char line[81 * 8 + 256];
  char score_part[24];
  variation_text(*r.root, r.pv, 80, moves, sizeof(moves));
  score_text(r.score, score_part, sizeof(score_part));
  char prefix[24] = "";
  if (settings.multipv > 1) std::snprintf(prefix, sizeof(prefix), "multipv %d ", r.line);
  std::snprintf(line, sizeof(line),
                "info %sdepth %d seldepth %d score %s time %.0f nodes %.0f nps %.0f tbhits %.0f hashfull %d pv %s",
                prefix, r.depth, r.seldepth, score_part, milliseconds, nodes, nps, static_cast<double>(r.tb_hits),
                r.hashfull, moves);
  emit_line(line);
}

// More of the variation once the search ends: the line then stays on the screen.
void console_iteration(const search::IterationReport& r) {
  const Position& root = *r.root;
  int limit = r.stopped ? 32 : 8;
  std::string text;
  char move_text[16];
  for (int i = 0; i < limit && r.pv[i]; ++i) {
    // Every eighth move starts a new line, indented to line up under the first move.
    if (i && i % 8 == 0) text += "\n                              ";
    else if (i) text += ' ';
    move_to_text(root, root.side ^ (i & 1), r.pv[i], move_text, move_style());
    text += move_text;
  }
  char line[81 * 8 + 256];
  std::snprintf(line, sizeof(line), "%02d] %02d%c %5.1f %7.0fK %5d  %s", r.thread_number, r.depth,
                r.line > 0 ? '.' : ' ', r.seconds, static_cast<double>(r.nodes) / 1000, r.score, text.c_str());
  emit_line(line);
}

}  // namespace

void ProtocolReporter::started(const Position& root, float time_left, float target_time) {
  // In UCI mode these lines go out only when logging is on; on the console they always do.
  if (settings.uci_mode != 0 && !settings.log) return;
  char fen[128], line[200];
  write_fen(root, fen, 0);
  std::snprintf(line, sizeof(line), "info string fen %s", fen);
  emit_line(line);
  std::snprintf(line, sizeof(line), "info string clock= %0.2f, target_time= %0.3f", time_left, target_time);
  emit_line(line);
}

void ProtocolReporter::iteration(const search::IterationReport& report) {
  if (settings.uci_mode == 1) uci_iteration(report);
  else console_iteration(report);
}

void ProtocolReporter::progress(const search::ProgressReport& r) {
  // Progress lines are UCI-only; the 0.002 s added to the time keeps the rate finite at zero
  // elapsed time.
  if (settings.uci_mode != 1) return;
  char line[160];
  double nodes = static_cast<double>(r.nodes);
  std::snprintf(line, sizeof(line), "info depth %d time %.0f nodes %.0f nps %.0f hashfull %d", r.depth,
                r.seconds * 1000.0, nodes, nodes / (r.seconds + 0.002), r.hashfull);
  emit_line(line);
}

void ProtocolReporter::note(const char* text) {
  char line[640];
  std::snprintf(line, sizeof(line), "info string %s", text);
  emit_line(line);
}

void ProtocolReporter::bad_table_move(const Position& pos, Move move, int code) {
  char fen[128];
  write_fen(pos, fen, 0);
  char line[200];
  std::snprintf(line, sizeof(line), "info fen %s", fen);
  emit_line(line);
  std::snprintf(line, sizeof(line), "info string illegal hash move: %s%s, flags= %x, code= %d\n",
                kSquareNames[move_from(move)], kSquareNames[move_to(move)], move & kFlagMask, code);
  emit_line(line);
}

void ProtocolReporter::poll() {
  // Only the reporter built with true reads input; the batch reporter's searches never do.
  if (takes_input_) poll_input_while_searching();
}

search::Reporter& protocol_reporter() {
  // A function-local static gives one shared instance, built on the first call.
  static ProtocolReporter reporter(true);
  return reporter;
}

search::Reporter& batch_reporter() {
  static ProtocolReporter reporter(false);
  return reporter;
}

}  // namespace shell
