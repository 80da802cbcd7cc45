/*
 * Turns what the server keeps into SQL over SOCI, on a pooled session that a method holds until
 * it, or an inner block of it, ends. A run enters as 'queued' through submitRun; replayNext hands
 * its record to the caller's replay function and leaves it 'verified' or 'rejected'. A verified
 * run also goes into the boards table, which board and boardAround read in the same order. Votes
 * are kept one row per player and counted back into the block's own row, so the block listings
 * never touch the votes table.
 */
#include "server/Store.h"

#include "server/Rules.h"

namespace zelvor::server {

namespace {

// SOCI throws when a NULL arrives with no indicator to report it; with one, the int merely holds
// no meaningful value, so it is dropped here for nullopt.
std::optional<int> nullable(int value, soci::indicator ind) {
    return ind == soci::i_ok ? std::optional<int>(value) : std::nullopt;
}

// The boards a verified run is listed on.
std::vector<std::string> boardsOf(const std::string& board) {
    std::vector<std::string> out = {"all"};
    // A run on "x" is listed on "all" and "x"; a run on "all" is listed once, so replayNext does
    // not write the same row twice.
    if (board != "all")
        out.push_back(board);
    return out;
}

}  // namespace

// The plain token exists only in the returned pair: the row gets its hash, so a caller that loses
// the token cannot ask for it again.
std::pair<Player, std::string> Store::createPlayer(const std::string& name) {
    soci::session sql(pool());
    Player player{randomHex(8), name};
    const std::string token = randomHex(32);
    const std::string hash = tokenHash(token);
    const long long now = nowMicros();
    sql << "INSERT INTO players (id, name, token_hash, created) VALUES (:id, :name, :hash, :now)",
        soci::use(player.id), soci::use(player.name), soci::use(hash), soci::use(now);
    return {player, token};
}

// Works because createPlayer stored the output of the same tokenHash; the token is hashed again
// and the hashes are compared, never the token itself.
std::optional<Player> Store::playerForToken(const std::string& token) {
    soci::session sql(pool());
    const std::string hash = tokenHash(token);
    Player player;
    sql << "SELECT id, name FROM players WHERE token_hash = :hash", soci::use(hash),
        soci::into(player.id), soci::into(player.name);
    if (!sql.got_data())
        return std::nullopt;
    return player;
}

// The repeat check comes before the queue check, so a player who sends a known record again gets
// its run back even when the queue is full. The digest stands for the record in that lookup, and
// is taken per player: two players may send the same record.
Store::Submission Store::submitRun(const std::string& player, const std::string& record,
                                   const std::string& board, long queueLimit) {
    const std::string digest = digestHex(record);
    Submission out;
    std::string again;
    {
        soci::session sql(pool());
        auto sentBefore = [&] {
            sql << "SELECT id FROM runs WHERE player = :p AND digest = :d", soci::use(player),
                soci::use(digest), soci::into(again);
            return sql.got_data();
        };
        if (!sentBefore()) {
            long count = 0;
            sql << "SELECT count(*) FROM runs WHERE status = 'queued'", soci::into(count);
            if (count >= queueLimit) {
                out.what = Submitted::QueueFull;
                return out;
            }
            const std::string id = randomHex(8);
            const long long now = nowMicros();
            // No transaction is open here, so each statement commits by itself and the session can
            // still run sentBefore after a failed insert; inside a PostgreSQL transaction the
            // failure would block the next query. If the lookup finds nothing, the error was
            // something else and goes on to the caller.
            try {
                sql << "INSERT INTO runs (id, player, digest, record, board, status, submitted)"
                       " VALUES (:id, :p, :d, :r, :b, 'queued', :now)",
                    soci::use(id), soci::use(player), soci::use(digest), soci::use(record),
                    soci::use(board), soci::use(now);
                out.run.id = id;
                out.run.player = player;
                out.run.board = board;
                out.run.status = "queued";
                return out;
            } catch (const soci::soci_error&) {
                // The same record sent twice at once: the other one is kept.
                if (!sentBefore())
                    throw;
            }
        }
    }
    out.what = Submitted::Again;
    // run takes a session of its own, which is why the block above ends first: holding one
    // connection while waiting for a second could stall a pool whose connections are all in use.
    // The dereference relies on runs never being deleted, and no method here deletes one.
    out.run = *run(again);
    return out;
}

std::optional<RunRow> Store::run(const std::string& id) {
    soci::session sql(pool());
    RunRow r;
    int score = 0, height = 0, diamonds = 0;
    // submitRun inserts no score, height, diamonds or reason, so a queued run has NULL in all
    // four. Afterwards the three numbers are set for rejected runs too, while a verified run keeps
    // a NULL reason, returned as an empty string.
    soci::indicator si = soci::i_null, hi = soci::i_null, di = soci::i_null, ri = soci::i_null;
    sql << "SELECT id, player, board, status, score, height, diamonds, reason, replays"
           " FROM runs WHERE id = :id",
        soci::use(id), soci::into(r.id), soci::into(r.player), soci::into(r.board),
        soci::into(r.status), soci::into(score, si), soci::into(height, hi),
        soci::into(diamonds, di), soci::into(r.reason, ri), soci::into(r.replays);
    if (!sql.got_data())
        return std::nullopt;
    r.score = nullable(score, si);
    r.height = nullable(height, hi);
    r.diamonds = nullable(diamonds, di);
    if (ri != soci::i_ok)
        r.reason.clear();
    return r;
}

std::optional<std::string> Store::record(const std::string& id) {
    soci::session sql(pool());
    std::string text;
    sql << "SELECT record FROM runs WHERE id = :id", soci::use(id), soci::into(text);
    if (!sql.got_data())
        return std::nullopt;
    return text;
}

long Store::queued() {
    soci::session sql(pool());
    long count = 0;
    sql << "SELECT count(*) FROM runs WHERE status = 'queued'", soci::into(count);
    return count;
}

// The run is read, replayed and written back on one session. On PostgreSQL one transaction spans
// all three steps; on SQLite the write transaction opens only after the replay, so the file is not
// locked for writing while the simulation runs.
bool Store::replayNext(const std::function<RunVerdict(const std::string& record)>& replay) {
    soci::session sql(pool());
    std::string id, player, board, text;
    // PostgreSQL: the row stays locked by this transaction while it replays.
    std::optional<Transaction> claim;
    if (!sqlite())
        claim.emplace(sql, false);
    sql << std::string(
               "SELECT id, player, board, record FROM runs WHERE status = 'queued'"
               " ORDER BY submitted, id LIMIT 1") +
               (sqlite() ? "" : " FOR UPDATE SKIP LOCKED"),
        soci::into(id), soci::into(player), soci::into(board), soci::into(text);
    if (!sql.got_data())
        return false;
    // If the replay throws, neither commit below is reached and no verdict has been written.
    const RunVerdict verdict = replay(text);
    const long long now = nowMicros();

    std::optional<Transaction> write;
    if (sqlite())
        write.emplace(sql, true);
    const std::string status = verdict.verified ? "verified" : "rejected";
    soci::indicator reasonInd = verdict.verified ? soci::i_null : soci::i_ok;
    // A prepared statement rather than a plain one, because the affected row count is needed
    // below. SOCI binds by reference, so status, now and the rest must be named variables that
    // live until execute. The status test in the WHERE makes a run that is no longer queued count
    // as zero rows, and then the boards are left alone.
    soci::statement update =
        (sql.prepare << "UPDATE runs SET status = :s, score = :score, height = :h,"
                        " diamonds = :dia, reason = :reason, verified = :now,"
                        " replays = replays + 1 WHERE id = :id AND status = 'queued'",
         soci::use(status), soci::use(verdict.score), soci::use(verdict.height),
         soci::use(verdict.diamonds), soci::use(verdict.reason, reasonInd), soci::use(now),
         soci::use(id));
    update.execute(true);
    if (update.get_affected_rows() == 1 && verdict.verified) {
        for (const std::string& b : boardsOf(board)) {
            // A board keeps one row per player, the best. With 500 on the board, a later 500
            // changes nothing and keeps its earlier time, which ranks first among equals; 510
            // replaces score, run and time together.
            sql << "INSERT INTO boards (board, player, score, run, at)"
                   " VALUES (:b, :p, :s, :r, :at)"
                   " ON CONFLICT (board, player) DO UPDATE SET score = excluded.score,"
                   " run = excluded.run, at = excluded.at WHERE excluded.score > boards.score",
                soci::use(b), soci::use(player), soci::use(verdict.score), soci::use(id),
                soci::use(now);
        }
    }
    if (write)
        write->commit();
    if (claim)
        claim->commit();
    return true;
}

BoardPage Store::board(const std::string& board, long limit, long offset) {
    soci::session sql(pool());
    BoardPage page;
    sql << "SELECT count(*) FROM boards WHERE board = :b", soci::use(board), soci::into(page.total);
    // A SOCI bulk fetch needs vectors that are not empty, so a limit of zero or less must stop
    // here. The caller still gets the total, also for a page past the end.
    if (limit <= 0 || offset >= page.total)
        return page;
    std::vector<std::string> players(static_cast<size_t>(limit)), names(players.size()),
        runs(players.size());
    std::vector<int> scores(players.size());
    std::vector<long long> ats(players.size());
    sql << "SELECT b.player, p.name, b.score, b.run, b.at FROM boards b"
           " JOIN players p ON p.id = b.player WHERE b.board = :b"
           " ORDER BY b.score DESC, b.at, b.player LIMIT :l OFFSET :o",
        soci::use(board), soci::use(limit), soci::use(offset), soci::into(players),
        soci::into(names), soci::into(scores), soci::into(runs), soci::into(ats);
    // The fetch shrinks the vectors to the rows it found, so the loop goes by their size and not
    // by limit. Ranks count on from the offset: with offset 20 the first entry is rank 21.
    for (size_t i = 0; i < players.size(); ++i) {
        page.entries.push_back(
            {offset + static_cast<long>(i) + 1, players[i], names[i], runs[i], scores[i], ats[i]});
    }
    return page;
}

std::optional<BoardPage> Store::boardAround(const std::string& board, const std::string& player,
                                            long limit) {
    long above = 0;
    {
        soci::session sql(pool());
        int score = 0;
        long long at = 0;
        sql << "SELECT score, at FROM boards WHERE board = :b AND player = :p", soci::use(board),
            soci::use(player), soci::into(score), soci::into(at);
        if (!sql.got_data())
            return std::nullopt;
        // Counts the entries ahead of the player by the same order as board: higher score, then
        // earlier time, then smaller player id. A change to one order must be made to both, or the
        // player drifts off the middle of the page.
        sql << "SELECT count(*) FROM boards WHERE board = :b AND (score > :s"
               " OR (score = :s2 AND (at < :at OR (at = :at2 AND player < :p))))",
            soci::use(board), soci::use(score), soci::use(score), soci::use(at), soci::use(at),
            soci::use(player), soci::into(above);
    }
    // With 7 entries above and a limit of 10 the offset is 2: ranks 3 to 12, the player at 8. With
    // 3 above it would be -2 and is raised to 0. The parameter hides the method's name, hence
    // this->.
    return this->board(board, limit, std::max(0L, above - limit / 2));
}

std::optional<BlockRow> Store::block(const std::string& code) {
    soci::session sql(pool());
    BlockRow b;
    sql << "SELECT b.code, b.name, b.player, p.name, b.height, b.fewest_taps, b.up, b.down,"
           " b.created FROM blocks b JOIN players p ON p.id = b.player WHERE b.code = :c",
        soci::use(code), soci::into(b.code), soci::into(b.name), soci::into(b.player),
        soci::into(b.playerName), soci::into(b.height), soci::into(b.fewestTaps), soci::into(b.up),
        soci::into(b.down), soci::into(b.created);
    if (!sql.got_data())
        return std::nullopt;
    return b;
}

std::optional<std::string> Store::blockFile(const std::string& code) {
    soci::session sql(pool());
    std::string file;
    sql << "SELECT library FROM blocks WHERE code = :c", soci::use(code), soci::into(file);
    if (!sql.got_data())
        return std::nullopt;
    return file;
}

// Only the columns named here are taken from the row: its up, down and playerName are ignored, as
// votes set the counts and the name comes from players.
bool Store::addBlock(const BlockRow& row, const std::string& file) {
    soci::session sql(pool());
    soci::statement insert =
        (sql.prepare << "INSERT INTO blocks (code, name, player, library, height, fewest_taps,"
                        " created) VALUES (:c, :n, :p, :f, :h, :t, :now)"
                        " ON CONFLICT (code) DO NOTHING",
         soci::use(row.code), soci::use(row.name), soci::use(row.player), soci::use(file),
         soci::use(row.height), soci::use(row.fewestTaps), soci::use(row.created));
    insert.execute(true);
    return insert.get_affected_rows() == 1;
}

std::pair<long, std::vector<BlockRow>> Store::blocks(bool top, long limit, long offset) {
    soci::session sql(pool());
    long total = 0;
    sql << "SELECT count(*) FROM blocks", soci::into(total);
    std::vector<BlockRow> out;
    if (limit <= 0 || offset >= total)
        return {total, out};
    const size_t n = static_cast<size_t>(limit);
    std::vector<std::string> codes(n), names(n), players(n), playerNames(n);
    std::vector<int> heights(n), taps(n), ups(n), downs(n);
    std::vector<long long> created(n);
    // The text joined in is one of two fixed orders, never a caller's string. By top, 12 up and 5
    // down (7) comes before 8 up and 2 down (6); the code comes last so that equal blocks keep
    // their places from page to page.
    sql << std::string(
               "SELECT b.code, b.name, b.player, p.name, b.height, b.fewest_taps, b.up, b.down,"
               " b.created FROM blocks b JOIN players p ON p.id = b.player ORDER BY ") +
               (top ? "(b.up - b.down) DESC, b.created DESC, b.code" : "b.created DESC, b.code") +
               " LIMIT :l OFFSET :o",
        soci::use(limit), soci::use(offset), soci::into(codes), soci::into(names),
        soci::into(players), soci::into(playerNames), soci::into(heights), soci::into(taps),
        soci::into(ups), soci::into(downs), soci::into(created);
    for (size_t i = 0; i < codes.size(); ++i)
        out.push_back({codes[i], names[i], players[i], playerNames[i], heights[i], taps[i], ups[i],
                       downs[i], created[i]});
    return {total, out};
}

std::optional<std::pair<int, int>> Store::vote(const std::string& code, const std::string& player,
                                               bool up) {
    soci::session sql(pool());
    Transaction tx(sql, sqlite());
    std::string found;
    // The block's row is held while its counts are worked out again.
    sql << std::string("SELECT code FROM blocks WHERE code = :c") + (sqlite() ? "" : " FOR UPDATE"),
        soci::use(code), soci::into(found);
    if (!sql.got_data())
        return std::nullopt;
    const int value = up ? 1 : 0;
    sql << "INSERT INTO votes (code, player, up) VALUES (:c, :p, :u)"
           " ON CONFLICT (code, player) DO UPDATE SET up = excluded.up",
        soci::use(code), soci::use(player), soci::use(value);
    // Counting afresh instead of adding one stays right when a vote is changed or repeated: a
    // switch from up to down lowers one count and raises the other, and the same vote again moves
    // neither.
    sql << "UPDATE blocks SET up = (SELECT count(*) FROM votes WHERE code = :c AND up = 1),"
           " down = (SELECT count(*) FROM votes WHERE code = :c2 AND up = 0) WHERE code = :c3",
        soci::use(code), soci::use(code), soci::use(code);
    int ups = 0, downs = 0;
    sql << "SELECT up, down FROM blocks WHERE code = :c", soci::use(code), soci::into(ups),
        soci::into(downs);
    tx.commit();
    return std::make_pair(ups, downs);
}

}  // namespace zelvor::server
