/*
 * Runs one whole search. think copies the root and limits into shared state, resets the control
 * record, prepares a block for each search thread, then runs iterate either on the caller's thread
 * or on a main search thread and its helpers. iterate collects and orders the root moves, settles
 * the cases with no legal move, depth below 1 or a tablebase decision, then deepens through
 * aspiration_search and search_root into the tree search. The main thread alone publishes the best
 * line into control and sends info lines to the reporter; collect_result reads the published
 * values after the threads have stopped.
 */
#include "search/think.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "eval/evaluate.h"
#include "position/exchange.h"
#include "position/legality.h"
#include "position/makemove.h"
#include "position/movegen.h"
#include "search/alphabeta.h"
#include "search/control.h"
#include "search/movepick.h"
#include "search/params.h"
#include "search/report.h"
#include "search/thread.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tablebase/tbsearch.h"

namespace search {

using namespace position;
using base::settings;

// Set by the main thread only when the root is not in check.
int root_qscore = 0;

namespace {

// Iterative deepening stops once the game's undo index plus the iteration depth would pass this.
constexpr int kHistoryRoom = 883;

// Each search draws the seed of its evaluation noise from here (under search_lock).
uint32_t noise_random_state = 1;
// What every evaluation of this search is told; copied into each thread block.
eval::EvalContext eval_context;
// Where the running search sends its reports.
Reporter* reporter = nullptr;
// The position the running search started from, as the caller gave it; the reports write
// their variations from it. The history stays the caller's, and nothing here moves on it.
Position root_position;


// Threads that completed iteration 2 count towards the totals; the main thread always.
void recompute_totals() {
  // Slots follow the field order of SearchCounters, which collect_result copies them into.
  uint64_t sums[8] = {};
  for (int i = 0; i < settings.threads && i < kMaxThreads; ++i) {
    const SearchThread* t = thread_blocks[i];
    // Missing blocks are skipped; so are helpers that have not yet completed iteration 2, so their
    // early counts stay out of the totals.
    if (!t || (i > 0 && t->iteration_depth < 2)) continue;
    sums[0] += t->nodes;
    sums[1] += t->eval.calls;
    sums[2] += t->eval.cache_hits;
    sums[3] += t->tt_probes;
    sums[4] += t->tt_hits;
    sums[5] += t->eval.pawn_probes;
    sums[6] += t->eval.pawn_hits;
    sums[7] += t->tb_hits;
  }
  std::memcpy(control.statistics, sums, sizeof(sums));
}

// Refreshes the totals and the timer first; stays silent until settings.noise seconds have passed
// (unless the search is ending), in quiet mode, at depth 0 or with an empty variation.
void print_search_info(int thread_number, int multipv_index, int depth, int score, const Move* pv) {
  recompute_totals();
  search_timer(0);
  if (!(control.abort || control.elapsed >= settings.noise) || base::quiet() || depth <= 0 || !pv[0]) return;
  IterationReport report;
  // Depths below 7 skip the estimate and report 0.
  report.hashfull = depth >= 7 ? hashfull_estimate() : 0;
  report.root = &root_position;
  report.pv = pv;
  report.thread_number = thread_number;
  report.line = multipv_index;
  report.depth = depth;
  const SearchThread* main = thread_blocks[0];
  // seldepth comes from the main thread alone, one less than its stored value; 0 if its block is
  // missing.
  report.seldepth = main ? main->seldepth - 1 : 0;
  report.score = score;
  report.seconds = control.elapsed;
  report.nodes = control.statistics[0];
  report.tb_hits = control.statistics[7];
  report.stopped = control.abort;
  reporter->iteration(report);
}

// At the start of an iteration's root moves that runs past a few seconds.
void report_progress() {
  // Only searches past 3.5 seconds and past the noise time report progress.
  search_timer(0);
  if (control.elapsed <= 3.5 || control.elapsed <= settings.noise) return;
  recompute_totals();
  reporter->progress({control.iteration_depth.load(), control.elapsed.load(), control.statistics[0], hashfull_estimate()});
}

// Called by the main thread for MultiPV slot 0 each time a root move becomes best, and by the
// depth-below-1 answers.
void publish_result(SearchThread& thread, int depth) {
  thread.root_move = thread.root_pv[0];
  control.published_depth = thread.iteration_depth.load();
  control.published_score = thread.last_score.load();
  // Remembers the depth at which the first move of the published line last changed.
  if (thread.root_pv[0] != control.best_move) control.best_move_change_depth = static_cast<int8_t>(depth);
  control.best_move = thread.root_pv[0];
  control.ponder_move = thread.root_pv[1];
  std::memcpy(control.pv, thread.root_pv, sizeof(control.pv));
  control.score_by_depth[depth] = thread.last_score.load();
  // In single-line mode the info line goes out from here for depths above 1; with several lines
  // aspiration_search sends them after each slot instead.
  if (depth > 1 && settings.multipv == 1) print_search_info(0, 0, depth, thread.last_score, thread.root_pv);
}

// Order matters: the limits are stored before the timer and time_check read them, and every
// counter is reset before any thread starts.
void search_setup(const Limits& limits) {
  control.limits = limits;
  search_timer(1);
  build_search_tables();
  set_strength_limit();
  control.abort = 0;
  control.iteration_depth = 0;
  control.published_depth = 0;
  control.published_score = 0;
  control.best_move = kNoMove;
  control.ponder_move = kNoMove;
  std::memset(control.pv, 0, sizeof(control.pv));
  // Ties the published variation to the key of the position it starts from.
  control.pv_key = root_position.key;
  for (auto& s : control.score_by_depth) s = kNoScore;
  std::memset(control.nodes_by_depth, 0, sizeof(control.nodes_by_depth));
  control.best_move_change_depth = 0;
  control.single_reply = 0;
  control.root_tb_result = -1;
  tt_new_search();
  // A table size below 1 MB turns table use off for this search.
  if (settings.hash_mb < 1) control.tt_enabled = 0;
  // The node floor of -md may not outlast the node limit of this search.
  control.min_nodes = std::min(limits.min_nodes, limits.nodes);
  eval_context.root_side = root_position.side;
  // Contempt applies only after more than four moves of the game and never in a fixed search.
  eval_context.apply_contempt = moves_made(root_position) > 4 && !(control.state & kFixedSearch);
  eval_context.contempt = settings.contempt;
  eval_context.noise = settings.eval_noise;
  eval_context.use_network = settings.use_nn != 0;
  // The lock guards the noise stream, which seed_noise may reseed from another thread.
  search_lock.lock();
  // The 32-bit draw is sign-extended, so a draw with its top bit set becomes a seed near the top
  // of the 64-bit range.
  eval_context.noise_seed =
      static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(next_random(noise_random_state))));
  search_lock.unlock();
  // Counters are cleared in every allocated block, including blocks beyond the current thread
  // count.
  for (SearchThread* t : thread_blocks) {
    if (!t) continue;
    t->nodes = 0;
    t->tb_hits = 0;
    t->tt_probes = 0;
    t->tt_hits = 0;
    t->eval.calls = 0;
    t->eval.cache_hits = 0;
    t->eval.pawn_probes = 0;
    t->eval.pawn_hits = 0;
    t->iteration_depth = 0;
  }
  // Computes target_time before started() reports it.
  time_check();
  if (!base::quiet()) reporter->started(root_position, limits.time_left, control.target_time);
}

bool allowed_at_root(Move move) {
  const Move* allowed = control.limits.search_moves;
  // A list starting with 0 means no restriction; otherwise the move must appear before the
  // terminating 0.
  if (!allowed[0]) return true;
  for (const Move* m = allowed; *m; ++m)
    if (*m == move) return true;
  return false;
}

// The legal root moves ("go searchmoves" may narrow them), scored as the picker orders
// them; returns how many.
int collect_root_moves(SearchThread& thread, MoveEntry* list) {
  // Captures, and pawn moves to relative rank 6 or beyond or onto the en passant square, are
  // ranked by exchange result: at least -49 counts as good and ranks by victim minus mover type,
  // so cheaper attackers come first; the rest use the losing-capture rank. Quiet moves score
  // history times 70 / 65536, so the cleared history value 4096 gives 4.
  Position& pos = thread.position;
  MoveEntry all[kMaxMoves];
  generate_all_moves(pos, all);
  int count = 0;
  for (const MoveEntry* e = all; e->move != kListEnd; ++e) {
    if (!move_is_legal(pos, pos.side, e->move) || !allowed_at_root(e->move)) continue;
    MoveEntry entry = *e;
    int victim = type_of(entry.victim), mover = type_of(entry.mover);
    int to_rank = relative_rank(pos.side, move_to(entry.move));
    bool first_stage = entry.victim || (mover == kPawn && (to_rank >= 6 || move_to(entry.move) == pos.ep_square));
    if (first_stage) {
      bool good = see(pos, pos.side, move_from(entry.move), move_to(entry.move)) >= -49;
      entry.score = static_cast<int16_t>(good ? kGoodCaptureRank[victim] - mover : kLosingCaptureRank[victim]);
    } else {
      entry.score = static_cast<int16_t>(thread.history[entry.mover * 64 + move_to(entry.move)] * 70 / 65536);
    }
    list[count++] = entry;
  }
  // The list is closed with kListEnd; the count returned excludes it.
  list[count].move = kListEnd;
  return count;
}

// One pass over the root moves of MultiPV slot `slot` with the window (alpha, beta).
int search_root(SearchThread& thread, MoveEntry* list, int slot, int depth, int alpha, int beta) {
  // Moves before `slot` hold the lines of earlier MultiPV slots and are left out. The first move
  // searched, and every move at depth 1, gets the full window; later moves get a null window at
  // raised_alpha, possibly one ply shallower, and a full re-search when they beat it.
  Position& pos = thread.position;
  int side = pos.side;
  StackRecord& root = thread.stack[1];
  int best = kNoScore;
  int raised_alpha = std::max(alpha, kNoScore);
  // Packs alpha into the low 16 bits and beta into the high 16 bits, each as its 16-bit two's
  // complement.
  root.window = static_cast<uint16_t>(alpha) | (static_cast<uint32_t>(static_cast<uint16_t>(beta)) << 16);
  int searched = 0;
  bool has_piece_and_pawn = (pos.material[side] & kNonPawnMaterialMask) && (pos.material[side] & 15);
  Move child[kPvSize];
  int index = slot;
  for (; list[index].move != kListEnd; ++index) {
    best_to_front(&list[index]);
    MoveEntry& entry = list[index];
    // Skips moves that root_tablebases blanked out.
    if (entry.move == kNoMove) continue;
    int flags = move_flags(pos, entry);
    if (thread.thread_number == 0 && slot == 0 && searched == 0) report_progress();
    // Example: at depth 8 the fourth quiet move with a score at or below alpha is first searched
    // to depth 6.
    int reduction = depth > 4 && !flags && searched >= 3 && entry.score <= alpha && has_piece_and_pawn ? 1 : 0;
    // Until its search returns, the move scores below alpha, one lower per move already searched;
    // after an abort it keeps that value.
    entry.score = static_cast<int16_t>((alpha - 1) - searched);
    root.current = &entry;
    root.move_flags = static_cast<int16_t>(flags);
    make_move(pos, entry.move);
    int v;
    if (searched == 0 || depth == 1) {
      v = -search(thread, side ^ 1, 2, depth - 1, -beta, -alpha, 0, child);
    } else {
      v = -search(thread, side ^ 1, 2, depth - reduction - 1, -raised_alpha - 1, -raised_alpha, 1, child);
      // Only a null-window result above raised_alpha pays for the full-window, full-depth search.
      if (v > raised_alpha) v = -search(thread, side ^ 1, 2, depth - 1, -beta, -alpha, 0, child);
    }
    unmake_move(pos);
    // An aborted pass returns 0 without recording this move; callers test control.abort before
    // trusting the result.
    if (control.abort) return 0;
    entry.score = static_cast<int16_t>(v);
    ++searched;
    if (v > best) {
      thread.iteration_depth = static_cast<int8_t>(depth);
      thread.last_score = static_cast<int16_t>(v);
      thread.root_pv[0] = entry.move;
      thread.root_move = entry.move;
      // The child's variation is indexed by ply, so its first move sits at index 2 and lands at
      // root_pv[1].
      for (int i = 1; i < kMaxPly - 1; ++i) thread.root_pv[i] = child[i + 1];
      thread.root_pv[kMaxPly - 1] = kNoMove;
      // Only the main thread's first line publishes; helpers and later slots keep their results in
      // their own block.
      if (thread.thread_number == 0 && slot == 0) publish_result(thread, depth);
      raised_alpha = std::max(raised_alpha, v);
      best = v;
    }
    // 1 marks a fail low, 2 a fail high, 0 a score inside the window.
    thread.root_status = best <= alpha ? 1 : best >= beta ? 2 : 0;
    if (best >= beta) {
      // Steps past the cutoff move so the re-sort below includes it.
      ++index;
      break;
    }
  }
  for (int i = slot; i < index && list[i].move != kListEnd; ++i) best_to_front(&list[i]);
  // Moves left unsearched by a cutoff lose their stale scores.
  for (int i = index; list[i].move != kListEnd; ++i) list[i].score = kNoScore;
  return best;
}

void aspiration_search(SearchThread& thread, MoveEntry* list, int slot, int depth) {
  // Example: last score 80 gives delta 80 / 16 + 25 = 30; at depth 4 with a target rate above 1500
  // it grows by 30 to 60, so the window is (20, 140).
  int score = thread.last_score;
  int delta = std::abs(score) / 16 + 25;
  if (depth < 7 && control.target_nps > 1500) delta += 70 - 10 * depth;
  int alpha = kNoScore, beta = -kNoScore;
  // Depth 1 searches with the full window.
  if (depth >= 2) {
    alpha = std::max(score - delta, kNoScore);
    beta = std::min(score + delta, -kNoScore);
  }
  thread.root_status = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    int best = search_root(thread, list, slot, depth, alpha, beta);
    if ((alpha < best && best < beta) || control.abort) break;
    // Only the side that failed widens, by the current delta, which then grows by half: 60, 90,
    // 135 and so on, for at most 20 passes.
    if (best <= alpha) alpha -= delta;
    else beta += delta;
    delta += delta / 2;
  }
  if (thread.thread_number == 0 && settings.multipv >= 2 && !control.abort)
    print_search_info(0, slot + 1, depth, list[slot].score, thread.root_pv);
}

// A mate for the side to move in at most `moves` moves, counted as the info lines count them.
bool mate_within(int score, int moves) {
  // With moves = 3 the score must reach at least kMateScore - 7, and above kMateScore - 101 in
  // every case.
  return moves > 0 && score > kMateScore - 101 && score >= kMateScore - 1 - 2 * moves;
}

// True when the score is within `depth` of the mate bound for either side.
bool mate_found(int score, int depth) { return score >= kMateScore - 1 - depth || score < depth - (kMateScore - 1); }

// Helpers from depth 6 on with a single line may run ahead of the main iteration: threads with bit
// 4 set aim one deeper, at most three past the main depth, and a helper behind the main thread
// jumps to its depth. Example: helper 5 at loop depth 8 with the main thread at 6 gets target 9,
// and min(9, 9) = 9.
int helper_depth(int thread_number, int depth) {
  if (depth < 6 || settings.multipv != 1) return depth;
  int target = (thread_number & 4) ? depth + 1 : depth;
  int global = control.iteration_depth;
  depth = global <= target ? std::min(global + 3, target) : global;
  return std::min<int>(depth, control.limits.depth);
}

// Root with no legal move: mate or stalemate, published without a search.
void publish_no_move(SearchThread& thread, bool in_check) {
  thread.iteration_depth = 1;
  // Mated scores -9999, stalemate 0; setting abort ends the search without deepening.
  thread.last_score = static_cast<int16_t>(in_check ? -9999 : 0);
  std::memset(thread.root_pv, 0, sizeof(thread.root_pv));
  thread.root_move = kNoMove;
  control.published_depth = 1;
  control.published_score = thread.last_score.load();
  control.best_move = kNoMove;
  control.ponder_move = kNoMove;
  control.score_by_depth[1] = thread.last_score.load();
  control.abort = 1;
}

double branching_factor() {
  int d = control.last_reported_depth;
  // Below depth 6, at kMaxPly or without counts at both depths, 2 stands in. Example: 1,600,000
  // nodes at depth 10 against 100,000 at depth 6 gives 16 to the power 0.25 = 2.
  if (d < 6 || d >= kMaxPly || !control.nodes_by_depth[d] || !control.nodes_by_depth[d - 4]) return 2.0;
  return std::pow(static_cast<double>(control.nodes_by_depth[d]) / control.nodes_by_depth[d - 4], 0.25);
}

// The published result, read once the search threads have stopped.
Result collect_result() {
  Result result;
  result.best_move = control.best_move;
  result.ponder_move = control.ponder_move;
  result.score = control.published_score;
  result.depth = control.published_depth;
  result.nodes = total_nodes();
  result.seconds = control.elapsed;
  result.branching_factor = branching_factor();
  const uint64_t* s = control.statistics;
  result.counters = {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]};
  std::memcpy(result.pv, control.pv, sizeof(result.pv));
  result.pv_key = control.pv_key;
  result.root_qscore = root_qscore;
  return result;
}

}  // namespace

void seed_noise(uint32_t seed) {
  // Takes the lock that search_setup holds while it draws from this state.
  search_lock.lock();
  noise_random_state = seed;
  search_lock.unlock();
}

uint64_t total_nodes() {
  // Refreshes the sums first, so the count covers the threads as they stand now.
  recompute_totals();
  return control.statistics[0];
}

// Keeps the root moves that hold the tables' result, listing them; with the fifty-move
// counter running the DTZ choice may play a move outright (then returns true).
bool root_tablebases(SearchThread& thread, MoveEntry* list) {
  Position& pos = thread.position;
  control.root_tb_move = kNoMove;
  // -1 means the tables give no answer; 4 is reported as a win and 0 as a loss.
  int result = tablebase::tb_probe_search(pos, tablebase::kProbeAtAnyDepth);
  control.root_tb_result = result;
  if (result == -1) return false;
  const char* word = result == 4 ? "WIN" : result == 0 ? "LOSS" : "DRAW";
  char line[600];
  int length = std::snprintf(line, sizeof(line), "TB result is %s with moves: ", word);
  for (MoveEntry* e = list; e->move != kListEnd; ++e) {
    make_move(pos, e->move);
    int child = tablebase::tb_probe_search(pos, tablebase::kProbeAtAnyDepth);
    unmake_move(pos);
    // The child result is from the opponent's side, so 4 - child turns it into the mover's; a move
    // below the root result is blanked. Example: root 4, child 2 gives 2 < 4, so the move goes.
    if (child != -1 && 4 - child < result) {
      e->move = kNoMove;
      e->score = kNoScore;
    } else if (length < 480) {
      int from = move_from(e->move), to = move_to(e->move);
      length += std::snprintf(line + length, sizeof(line) - length, "%c%c%c%c ", 'a' + file_of(from),
                              '1' + rank_of(from), 'a' + file_of(to), '1' + rank_of(to));
    }
  }
  if (!base::quiet()) reporter->note(line);
  best_to_front(list);
  control.best_move = list[0].move;
  // The DTZ choice is asked only with the fifty-move counter at 10 or more and no castling rights.
  if (pos.rule50 < 10 || pos.castle_rights) return false;
  Move move;
  int decided = tablebase::tb_root_dtz(pos, move);
  if (decided == -1 || !move_is_legal(pos, pos.side, move)) return false;
  control.root_tb_result = decided;
  control.root_tb_move = move;
  // Depth 99 is published with a fixed score, and abort ends the search so iterate returns before
  // deepening.
  thread.iteration_depth = 99;
  thread.seldepth = 99;
  thread.last_score = static_cast<int16_t>(decided == 4 ? 9800 : decided == 0 ? -9800 : 0);
  std::memset(thread.root_pv, 0, sizeof(thread.root_pv));
  thread.root_pv[0] = move;
  thread.root_move = move;
  control.published_depth = 99;
  control.published_score = thread.last_score.load();
  control.best_move = move;
  control.ponder_move = kNoMove;
  std::memcpy(control.pv, thread.root_pv, sizeof(control.pv));
  control.abort = 1;
  return true;
}

void iterate(int thread_number) {
  // Helpers do not run once the root has a tablebase result.
  if (thread_number >= settings.threads || (thread_number > 0 && control.root_tb_result != -1)) return;
  SearchThread& thread = *thread_blocks[thread_number];
  Position& pos = thread.position;
  int side = pos.side;
  bool main = thread_number == 0;
  clear_history(thread);

  StackRecord& root = thread.stack[1];
  root.node_type = 0;
  root.current = nullptr;
  root.move_flags = 0;
  root.tb_result = -1;
  // The root is in check when any enemy piece attacks the king.
  int checker = least_valuable_attacker(pos, pos.king_square[side], side ^ 1, pos.occupancy());
  bool in_check = checker != kNoSquare;
  root.in_check = in_check;
  root.checker = static_cast<uint8_t>(checker);
  int eval = eval::evaluate(pos, thread.eval, thread.eval_context, side, 1, in_check);
  root.static_eval = static_cast<int16_t>(eval);
  // The record before the root holds the negated evaluation, as a parent node would.
  thread.stack[0].static_eval = static_cast<int16_t>(-eval);
  thread.stack[0].current = nullptr;
  thread.stack[0].tb_result = -1;

  MoveEntry* list = thread.move_lists[0];
  int count = collect_root_moves(thread, list);
  if (main) {
    if (count == 0) {
      publish_no_move(thread, in_check);
      return;
    }
    control.single_reply = count == 1;
    // A search stopped before its first root move finishes still answers a legal move.
    best_to_front(list);
    control.best_move = list[0].move;
    if (!in_check) {
      Move pv[kPvSize] = {};
      // With depth below 1 this is the whole answer: the quiescence line, or the first ordered
      // move if it is empty.
      root_qscore = quiescence(thread, side, 1, 0, kNoScore, -kNoScore, 0, pv);
      if (control.limits.depth < 1) {
        thread.iteration_depth = 1;
        thread.last_score = static_cast<int16_t>(root_qscore);
        std::memset(thread.root_pv, 0, sizeof(thread.root_pv));
        for (int i = 0; i < kMaxPly - 1; ++i) thread.root_pv[i] = pv[i + 1];
        if (!thread.root_pv[0]) thread.root_pv[0] = list[0].move;
        publish_result(thread, 1);
        control.abort = 1;
        return;
      }
    } else if (control.limits.depth < 1) {
      // In check the static evaluation and the first ordered move answer depth below 1.
      thread.last_score = static_cast<int16_t>(eval);
      thread.root_pv[0] = list[0].move;
      thread.root_pv[1] = kNoMove;
      publish_result(thread, 1);
      control.abort = 1;
      return;
    }
    if (root_tablebases(thread, list)) return;
  }
  // Every node below the root sees the root tablebase result.
  root.tb_result = control.root_tb_result;

  for (int d = 1;; ++d) {
    if (!main) {
      d = helper_depth(thread_number, d);
      // Helpers lower all but the first move by 0 to 14 at random so their orders differ from the
      // main thread's.
      for (int i = 1; i < count; ++i)
        list[i].score = static_cast<int16_t>(list[i].score - static_cast<int>(thread_random(thread) % 15));
    } else {
      control.iteration_depth = static_cast<int8_t>(d);
    }
    // Saves the first line's result, since later slots overwrite the thread's score and variation.
    int best_line_score = thread.last_score;
    Move best_line_move = thread.root_move;
    Move best_line[kMaxPly];
    std::memcpy(best_line, thread.root_pv, sizeof(best_line));
    for (int slot = 0; slot < settings.multipv && slot < count && !control.abort; ++slot) {
      aspiration_search(thread, list, slot, d);
      if (slot == 0) {
        best_line_score = thread.last_score;
        best_line_move = thread.root_pv[0];
        std::memcpy(best_line, thread.root_pv, sizeof(best_line));
      }
    }
    // With several lines the best one steers the next iteration and the mate test.
    thread.last_score = static_cast<int16_t>(best_line_score);
    std::memcpy(thread.root_pv, best_line, sizeof(best_line));
    thread.root_move = best_line_move;
    search_lock.lock();
    // Every thread adds its running node count under the lock.
    control.nodes_by_depth[std::min(d, kMaxPly - 1)] += thread.nodes;
    search_lock.unlock();
    if (main) control.last_reported_depth = static_cast<int8_t>(d);
    if (control.abort) break;
    // Ends on abort, on a mate within the depth, at the depth limit, on the "go mate" target, or
    // when the history or ply arrays would run out.
    if (mate_found(thread.last_score, d) || d >= control.limits.depth) break;
    if (mate_within(thread.last_score, control.limits.mate)) break;
    if (thread.game.undo_index + d > kHistoryRoom || d + 1 >= kMaxPly) break;
  }
  // The main thread's end stops the helpers.
  if (main) control.abort = 1;
}

Result think(int mode, const Position& root, const Limits& limits, Reporter& search_reporter, int threaded) {
  reporter = &search_reporter;
  root_position = root;
  control.state = static_cast<uint16_t>(mode);
  search_setup(limits);
  // Every block is made ready before any search thread starts: the thread table is then
  // fixed while they run (the main search thread sums the helpers' counters).
  int threads = threaded ? settings.threads : 1;
  for (int n = 0; n < threads; ++n) {
    // A block that cannot be allocated ends the program.
    if (prepare_thread(n, root) != 0) std::exit(-1);
    thread_blocks[n]->eval_context = eval_context;
  }
  if (!threaded) {
    iterate(0);
    add_state(kResultReady);
    return collect_result();
  }
  std::thread main_search([] {
    iterate(0);
    add_state(kResultReady);
  });
  while (control.iteration_depth < 1 && !control.abort) std::this_thread::yield();
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back(iterate, i);
  // The caller's thread checks the clock each millisecond and polls the reporter until a stop is
  // requested, the result is ready or the program quits.
  while (!settings.quit) {
    time_check();
    if (control.state & kResultReady) break;
    if (!(control.state & kStopRequested)) reporter->poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Sets abort before joining so every thread leaves its loops, then sends the final line from the
  // published values.
  control.abort = 1;
  main_search.join();
  for (std::thread& helper : helpers) helper.join();
  print_search_info(0, 1, control.published_depth, control.published_score, control.pv);
  add_state(kResultReady);
  search_timer(0);
  return collect_result();
}

}  // namespace search
