/*
 * Keeps one lock-free transposition table that all search threads share. The table is split into
 * two halves chosen by the side to move, and each position maps to a four-entry bucket at its low
 * key bits masked to a power of two. allocate_hash_table must run before any use, and
 * tt_new_search moves a 5-bit age on at each search so that entries of earlier searches are
 * replaced first. tt_store picks a slot by key, stale age or shallowest depth. tt_probe accepts an
 * entry only if its check word matches and hash_move_problem passes its move; a failing move is
 * reported and erased. Mate scores are shifted by ply on store and probe.
 */
#include "search/tt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "position/bitboard.h"
#include "position/legality.h"
#include "position/makemove.h"
#include "position/zobrist.h"
#include "search/control.h"
#include "search/thread.h"

namespace search {

using namespace position;

namespace {

// With 16-byte entries this is 65536 per megabyte, so every table size is a multiple of 64 bytes,
// as aligned_alloc requires.
constexpr uint64_t kEntriesPerMb = (1ULL << 20) / sizeof(TTEntry);
// Tables up to this many entries, or any table with one thread, are cleared on the calling thread.
constexpr uint64_t kOnePassClear = 0x80000;
// Scores above 9798 or below -9799 are treated as mate scores and adjusted by ply.
constexpr int kMateBandHigh = 9798;
constexpr int kMateBandLow = -9799;

TTEntry* storage = nullptr;
uint64_t entry_count = 0;
// The half for the side to move; the second starts count/2 + 8 entries in, so a bucket starting at
// the last index still fits inside the 16 spare entries.
TTEntry* sub_table[2] = {nullptr, nullptr};
// The largest power of two not above count/2, minus one: 1 MB gives 65536 entries, a half of 32768
// and mask 32767, while 3 MB gives a half of 98304 but still only 65536 indices. Buckets start at
// any index, so neighbouring buckets share three entries.
uint64_t index_mask = 0;
// Makes the age bounce between 0 and 31, so it always fits the five age bits of flags.
int age_step = 1;
float hashfull = 0.0f;

// Adding 12000 keeps the score part from going negative. A reader rebuilds this word from the
// fields it read, so fields taken from two different writes rarely match. The high key half is
// used only here.
uint32_t check_word(int score, Move move, uint64_t key) {
  return (static_cast<uint32_t>(score + 12000) + (static_cast<uint32_t>(move) << 16)) ^ static_cast<uint32_t>(key >> 32);
}

// Every search thread reads and writes entries without a lock. Each field goes through a
// relaxed atomic access (a plain move on this processor), and the check word rejects an
// entry whose fields come from different writes.
template <typename T>
T read(const T& field) {
  // atomic_ref needs a non-const object, hence the cast.
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T, typename V>
void write(T& field, V value) {
  std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

// The slot of the bucket that holds `key_low`, or null (the four tests written out: the
// compiler does not unroll a loop of atomic loads).
TTEntry* entry_for(TTEntry* bucket, uint32_t key_low) {
  if (read(bucket[0].key_low) == key_low) return bucket;
  if (read(bucket[1].key_low) == key_low) return bucket + 1;
  if (read(bucket[2].key_low) == key_low) return bucket + 2;
  if (read(bucket[3].key_low) == key_low) return bucket + 3;
  return nullptr;
}

TTEntry* bucket_of(const Position& pos) { return sub_table[pos.side] + (pos.key & index_mask); }

int current_age() { return control.tt_age; }

bool usable() { return storage && control.tt_enabled; }

void zero_entries(TTEntry* first, uint64_t count) { std::memset(static_cast<void*>(first), 0, count * sizeof(TTEntry)); }

Reporter silent_reporter;
Reporter* fault_reporter = &silent_reporter;

// Under the lock, so that two threads' reports never interleave.
void report_bad_move(const Position& pos, Move move, int code) {
  search_lock.lock();
  fault_reporter->bad_table_move(pos, move, code);
  search_lock.unlock();
}

// Code 6 is a promotion flag off the seventh rank; code 7 is any other unplayable pawn move.
int pawn_move_problem(const Position& pos, int side, int from, int to, Move move) {
  int step = side == kWhite ? 8 : -8;
  int promotion_rank = side == kWhite ? 7 : 0;
  int seventh = side == kWhite ? 6 : 1;
  int second = side == kWhite ? 1 : 6;
  bool flagged = move & kFlagMask;
  if (flagged && rank_of(from) != seventh) return 6;
  if (!flagged && rank_of(to) == promotion_rank) return 7;
  int file_step = file_of(to) - file_of(from);
  // The file difference excludes wrapping: white e4 (28) to d5 (35) is 28 + 8 - 1 with file_step
  // -1. A capture needs an occupant, or the en passant square with an enemy pawn behind it.
  if (to == from + step + file_step && (file_step == 1 || file_step == -1)) {
    if (pos.board[to]) return 0;
    if (to == pos.ep_square && pos.board[to - step] == piece_code(side ^ 1, kPawn)) return 0;
    return 7;
  }
  if (to == from + step) return pos.board[to] ? 7 : 0;
  // A double push starts on the second rank and needs both squares empty.
  if (to == from + 2 * step && rank_of(from) == second && !pos.board[from + step] && !pos.board[to]) return 0;
  return 7;
}

}  // namespace

int tt_enabled() { return usable() ? 1 : 0; }
int tt_age() { return current_age(); }
uint64_t tt_entry_count() { return entry_count; }

int allocate_hash_table() {
  uint64_t count = static_cast<uint64_t>(base::settings.hash_mb) * kEntriesPerMb;
  TTEntry* fresh = nullptr;
  // A size of zero frees the table and switches it off.
  if (count) {
    size_t bytes = (count + 16) * sizeof(TTEntry);
    fresh = static_cast<TTEntry*>(std::aligned_alloc(64, bytes));
    if (!fresh) return 0;  // the table in force stays
  }
  free_hash_table();
  init_zobrist();
  storage = fresh;
  entry_count = count;
  control.tt_enabled = count ? 1 : 0;
  if (count) {
    sub_table[0] = storage;
    sub_table[1] = storage + count / 2 + 8;
    uint64_t half = count / 2, power = 1;
    while (power * 2 <= half) power *= 2;
    index_mask = power - 1;
  }
  clear_hash_table();
  return 1;
}

void free_hash_table() {
  std::free(storage);
  storage = nullptr;
  entry_count = 0;
  sub_table[0] = sub_table[1] = nullptr;
  index_mask = 0;
}

void clear_hash_table() {
  hashfull = 0.0f;
  if (!usable()) return;
  uint64_t total = entry_count + 16;
  int threads = base::settings.threads;
  if (threads <= 1 || entry_count <= kOnePassClear) {
    zero_entries(storage, total);
    return;
  }
  // For example, 1048576 entries and 3 threads give 349525 entries each, and the last thread also
  // takes the remainder and the 16 spare entries.
  uint64_t share = entry_count / static_cast<uint64_t>(threads);
  std::vector<std::thread> clearers;
  for (int i = 0; i < threads; ++i) {
    uint64_t first = i * share;
    uint64_t count = i == threads - 1 ? total - first : share;
    clearers.emplace_back(zero_entries, storage + first, count);
  }
  for (std::thread& t : clearers) t.join();
}

const TTEntry* tt_bucket(const Position& pos) { return usable() ? bucket_of(pos) : nullptr; }

void tt_store(const Position& pos, int ply, int depth, Move move, int eval, int score, int bound) {
  // Results without a move are never stored.
  if (!usable() || move == kNoMove) return;
  // For example, 9900 found at ply 4 is stored as 9904, and a probe at ply 2 returns 9902.
  if (score < kMateBandLow) score -= ply;
  else if (score > kMateBandHigh) score += ply;

  uint32_t key_low = static_cast<uint32_t>(pos.key);
  int age = current_age();
  TTEntry* bucket = bucket_of(pos);
  TTEntry* target = nullptr;
  TTEntry* shallowest = bucket;
  // The first slot holding this key or an entry of another age is taken; otherwise the shallowest
  // of the four is replaced.
  for (int i = 0; i < 4; ++i) {
    TTEntry* e = bucket + i;
    if (read(e->key_low) == key_low || (read(e->flags) & 31) != age) {
      target = e;
      break;
    }
    if (read(e->depth) < read(shallowest->depth)) shallowest = e;
  }
  if (!target) target = shallowest;
  // The same position keeps its deeper entry unless the new depth is within two: against a stored
  // depth of 10, depth 7 is dropped and depth 8 is written.
  if (read(target->key_low) == key_low && depth < read(target->depth) - 2) return;

  write(target->depth, depth);
  write(target->move, move);
  write(target->flags, bound * 32 + age);
  write(target->eval, eval);
  write(target->score, score);
  write(target->check, check_word(score, move, pos.key));
  write(target->key_low, key_low);
}

int tt_probe(const Position& pos, int ply, TTProbe& hit) {
  hit.probed = usable();
  if (!hit.probed) return 0;
  uint32_t key_low = static_cast<uint32_t>(pos.key);
  TTEntry* bucket = bucket_of(pos);
  TTEntry* e = entry_for(bucket, key_low);
  if (!e) return 0;

  uint32_t check = read(e->check);
  Move move = read(e->move);
  int score = read(e->score);
  int depth = read(e->depth);
  int flags = read(e->flags);
  int bound = flags >> 5;
  int age = current_age();
  // An entry of an earlier search is re-stamped on its first touch and loses two plies of depth,
  // so it no longer counts as stale.
  if ((flags & 31) != age) {
    depth -= 2;
    write(e->depth, depth);
    write(e->flags, bound * 32 + age);
  }
  if (check != check_word(score, move, pos.key)) return 0;
  if (int code = hash_move_problem(pos, move)) {
    report_bad_move(pos, move, code);
    // Since the move enters the check word, later probes of this entry miss until it is
    // overwritten.
    write(e->move, 0);
    return 0;
  }
  if (score < kMateBandLow) score += ply;
  else if (score > kMateBandHigh) score -= ply;
  hit.score = score;
  hit.eval = read(e->eval);
  hit.depth = depth;
  hit.move = move;
  hit.bound = bound;
  return 1;
}

int hash_move_problem(const Position& pos, Move move) {
  int side = pos.side;
  int from = move_from(move), to = move_to(move);
  int type = type_of(pos.board[from]);
  // This also catches an empty from-square.
  if (type < kPawn || type > kKing) return 2;
  if (type == kKing && (move & kFlagMask)) {
    // Castling: the right must still exist and the move must be the generator's form.
    int index = 2 * side + ((move & kFlagKingSide) ? 0 : 1);
    int home_rank = side == kWhite ? 0 : 7;
    bool right = (pos.castle_rights & (1 << index)) && colour_of(pos.board[from]) == side &&
                 (pos.castle_pieces[index] & bit(from)) && to == make_square((move & kFlagKingSide) ? 6 : 2, home_rank) &&
                 !(pos.castle_path[index] & pos.occupancy());
    if (!right || rank_of(from) != home_rank) return 12;
    return move_is_legal(pos, side, move) ? 0 : 14;
  }
  if (from == to) return 1;
  if (type_of(pos.board[to]) == kKing) return 2;
  if (!(pos.pieces[side][type] & bit(from))) return 3;
  if (pos.pieces[side][0] & bit(to)) return 4;
  if (pos.pieces[side ^ 1][kKing] & bit(to)) return 5;
  int flags = move & kFlagMask;
  // Flags belong only to pawn moves and may set only one bit; castling was handled above.
  if (flags && (type != kPawn || popcount(flags) > 1)) return 6;
  Bitboard occupancy = pos.occupancy();
  int code = 0;
  switch (type) {
    case kPawn: code = pawn_move_problem(pos, side, from, to, move); break;
    case kKnight: code = (knight_attacks[from] & bit(to)) ? 0 : 8; break;
    case kBishop: code = (bishop_attacks(from, occupancy) & bit(to)) ? 0 : 9; break;
    case kRook: code = (rook_attacks(from, occupancy) & bit(to)) ? 0 : 10; break;
    case kQueen: code = ((bishop_attacks(from, occupancy) | rook_attacks(from, occupancy)) & bit(to)) ? 0 : 11; break;
    default: code = (king_attacks[from] & bit(to)) ? 0 : 13; break;
  }
  if (code) return code;
  return move_is_legal(pos, side, move) ? 0 : 14;
}

void report_table_faults_to(Reporter& reporter) { fault_reporter = &reporter; }

void tt_new_search() {
  int age = current_age();
  if (age <= 0) age_step = 1;
  if (age > 30) age_step = -1;
  control.tt_age = static_cast<int16_t>(age + age_step);
}

int hashfull_estimate() {
  hashfull = 0.0f;
  // The sample is the first 500 entries of each half: 412 entries of the current age give 0.412,
  // reported as 412.
  if (!storage || entry_count <= 2999) return 0;
  int count = 0, age = current_age();
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 500; ++i)
      if ((read(sub_table[side][i].flags) & 31) == age) ++count;
  hashfull = static_cast<float>(count * 0.001);
  return static_cast<int>(1000 * hashfull + 0.5f);
}

void tt_variation(Position& pos, int index, Move* buffer) {
  // Index 76 is the deepest filled, so the terminator write stays within 78 moves.
  if (index > 76) return;
  if (buffer[index] == kNoMove) {
    buffer[index + 1] = kNoMove;
    TTProbe hit;
    // The walk stops at a miss, a stored empty move or a draw.
    if (!tt_probe(pos, 0, hit) || !hit.move || is_draw(pos, 0)) return;
    buffer[index] = hit.move;
  }
  // An unplayable move, whether given or from the table, cuts the line here.
  if (!is_legal_move(pos, buffer[index])) {
    buffer[index] = kNoMove;
    return;
  }
  make_move(pos, buffer[index]);
  tt_variation(pos, index + 1, buffer);
  // The position is restored on the way back, so the caller's board is unchanged.
  unmake_move(pos);
}

}  // namespace search
