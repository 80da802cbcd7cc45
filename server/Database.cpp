#include "server/Database.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace zelvor::server {

namespace {

// The schema, the same text for both engines. Times are microseconds since
// 1970 (UTC); identifiers are random hex text.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY, name TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE,"
    " created BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id TEXT PRIMARY KEY, player TEXT NOT NULL REFERENCES players(id), digest TEXT NOT NULL,"
    " record TEXT NOT NULL, board TEXT NOT NULL, status TEXT NOT NULL,"
    " score INTEGER, height INTEGER, diamonds INTEGER, reason TEXT,"
    " submitted BIGINT NOT NULL, verified BIGINT, replays INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (player, digest))",
    "CREATE INDEX IF NOT EXISTS runs_queue ON runs (status, submitted, id)",
    "CREATE TABLE IF NOT EXISTS boards ("
    " board TEXT NOT NULL, player TEXT NOT NULL REFERENCES players(id), score INTEGER NOT NULL,"
    " run TEXT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (board, player))",
    "CREATE INDEX IF NOT EXISTS boards_rank ON boards (board, score DESC, at, player)",
    "CREATE TABLE IF NOT EXISTS blocks ("
    " code TEXT PRIMARY KEY, name TEXT NOT NULL, player TEXT NOT NULL REFERENCES players(id),"
    " library TEXT NOT NULL, height INTEGER NOT NULL, fewest_taps INTEGER NOT NULL,"
    " up INTEGER NOT NULL DEFAULT 0, down INTEGER NOT NULL DEFAULT 0, created BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS blocks_new ON blocks (created DESC, code)",
    "CREATE INDEX IF NOT EXISTS blocks_top ON blocks ((up - down) DESC, created DESC, code)",
    "CREATE TABLE IF NOT EXISTS votes ("
    " code TEXT NOT NULL REFERENCES blocks(code), player TEXT NOT NULL REFERENCES players(id),"
    " up INTEGER NOT NULL, PRIMARY KEY (code, player))",
};

}  // namespace

bool parseDbUrl(const std::string& url, const std::string& defaultPath, DbTarget& out,
                std::string& error) {
    out = DbTarget();
    std::string path;
    if (url.empty()) {
        path = defaultPath;
    } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        // SOCI takes libpq's keyword form: the URI is read by libpq itself
        // and written out again, every value quoted.
        char* why = nullptr;
        PQconninfoOption* options = PQconninfoParse(url.c_str(), &why);
        if (!options) {
            std::string message = why ? why : "not a PostgreSQL URL";
            PQfreemem(why);
            std::replace(message.begin(), message.end(), '\n', ' ');
            error = "--db: " + message;
            return false;
        }
        std::string connect;
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val)
                continue;
            std::string value;
            for (const char* c = o->val; *c; ++c) {
                if (*c == '\\' || *c == '\'')
                    value += '\\';
                value += *c;
            }
            connect += std::string(connect.empty() ? "" : " ") + o->keyword + "='" + value + "'";
        }
        PQconninfoFree(options);
        out.engine = DbEngine::Postgres;
        out.connect = connect;
        return true;
    } else if (url.rfind("sqlite:", 0) == 0) {
        path = url.substr(7);
        if (path.rfind("//", 0) == 0)
            path = path.substr(2);
    } else {
        error = "--db '" + url + "': give postgresql://..., sqlite:PATH, or leave it out";
        return false;
    }
    if (path.empty() || path.find_first_of(" '\"\\=") != std::string::npos) {
        error = "--db '" + url + "': a SQLite path without spaces, quotes, '=' or '\\', please";
        return false;
    }
    out.engine = DbEngine::Sqlite;
    out.path = path;
    // SOCI's own options; a busy file is waited for, never failed at once.
    out.connect = "db=" + path + " timeout=30";
    return true;
}

Database::Database(const DbTarget& target, size_t sessions) : target_(target), size_(sessions) {
    if (target_.engine == DbEngine::Sqlite) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(target_.path).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
    }
    if (target_.engine == DbEngine::Sqlite) {
        // SQLite counts its memory under one lock for the whole process by
        // default; with many connections busy at once that lock is the
        // bottleneck, and nothing here reads the counts. (Only possible
        // before SQLite starts; later it is refused and changes nothing.)
        sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // SOCI puts SQLite in a namespace
    }
    pool_ = std::make_unique<soci::connection_pool>(size_);
    workerPool_ = std::make_unique<soci::connection_pool>(2);
    try {
        for (size_t i = 0; i < size_; ++i)
            open(pool_->at(i));
        for (size_t i = 0; i < 2; ++i)
            open(workerPool_->at(i));
        soci::session sql(*pool_);
        createSchema(sql);
    } catch (const std::exception& e) {
        // One line: the driver's own message may run over several.
        std::string what = e.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        while (!what.empty() && what.back() == ' ')
            what.pop_back();
        throw std::runtime_error("cannot open the database: " + what);
    }
}

Database::~Database() = default;

void Database::open(soci::session& s) {
    if (target_.engine == DbEngine::Sqlite) {
        s.open(soci::sqlite3, target_.connect);
        // WAL: readers never wait for the writer; FULL: a commit is on
        // the disk before the answer that depends on it.
        s << "PRAGMA journal_mode=WAL";
        s << "PRAGMA synchronous=FULL";
        s << "PRAGMA foreign_keys=ON";
        // Each connection keeps a small page cache of its own: the
        // file's pages are in the system's cache anyway.
        s << "PRAGMA cache_size=-1024";
    } else {
        s.open(soci::postgresql, target_.connect);
        // "already exists, skipping" and such are not worth a line.
        s << "SET client_min_messages TO WARNING";
    }
}

void Database::createSchema(soci::session& sql) {
    // Two servers starting on one PostgreSQL database make the schema once.
    if (postgres())
        sql << "SELECT pg_advisory_lock(72401)";
    try {
        for (const char* statement : kSchema)
            sql << statement;
    } catch (...) {
        if (postgres())
            sql << "SELECT pg_advisory_unlock(72401)";
        throw;
    }
    if (postgres())
        sql << "SELECT pg_advisory_unlock(72401)";
}

Transaction::Transaction(soci::session& sql, bool sqlite) : sql_(sql) {
    sql_ << (sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        sql_ << "ROLLBACK";
    } catch (...) {
        // The connection is gone; so is the transaction.
    }
}

void Transaction::commit() {
    sql_ << "COMMIT";
    open_ = false;
}

long long nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string isoTime(long long micros) {
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((micros / 1000) % 1000));
    return text;
}

}  // namespace zelvor::server
