#pragma once
// Where the server keeps its data: a SQLite file (the embedded default) or a
// PostgreSQL database, the same schema and the same statements on both,
// through SOCI. Every statement binds its values.

#include <soci/soci.h>

#include <memory>
#include <string>

namespace zelvor::server {

enum class DbEngine { Sqlite, Postgres };

struct DbTarget {
    DbEngine engine = DbEngine::Sqlite;
    std::string connect;  // SOCI's connection string for the engine
    std::string path;     // SQLite: the file
};

// "postgresql://..." or "postgres://..." (a libpq URI), "sqlite:PATH", or
// empty for `defaultPath`. False with a one-line message otherwise.
bool parseDbUrl(const std::string& url, const std::string& defaultPath, DbTarget& out,
                std::string& error);

class Database {
  public:
    // Opens `sessions` connections and makes the schema if it is not there.
    // Throws std::runtime_error with one line on failure.
    Database(const DbTarget& target, size_t sessions);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DbEngine engine() const { return target_.engine; }
    bool postgres() const { return target_.engine == DbEngine::Postgres; }
    soci::connection_pool& pool() { return *pool_; }
    // Two connections of their own for the engine's thread, so that replays
    // never wait behind a crowd of readers.
    soci::connection_pool& workerPool() { return *workerPool_; }

  private:
    void createSchema(soci::session& sql);
    void open(soci::session& s);
    DbTarget target_;
    size_t size_;
    std::unique_ptr<soci::connection_pool> pool_;
    std::unique_ptr<soci::connection_pool> workerPool_;
};

// A transaction: BEGIN (IMMEDIATE on SQLite, so that a writer never has to
// give up half way) until commit(); rolled back if never committed.
class Transaction {
  public:
    Transaction(soci::session& sql, bool sqlite);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    soci::session& sql_;
    bool open_ = true;
};

// Microseconds since 1970, UTC.
long long nowMicros();
// "2027-01-04T18:58:15.123Z"
std::string isoTime(long long micros);

}  // namespace zelvor::server
