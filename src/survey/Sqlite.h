#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer of our own over SQLite's C API: a connection, its statements and transactions,
// each closed or rolled back on every way out. Every failure is thrown with SQLite's message.
namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const QString& message);
    int code() const { return code_; }
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_FULL, SQLITE_CORRUPT, ...).
    int primary() const { return code_ & 0xff; }
    QString message() const { return QString::fromUtf8(what()); }
    bool busy() const;
    bool damaged() const;

private:
    int code_;
};

class Statement;

class Database {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };
    // Opens path; Create makes the file when missing. Nothing is read yet: SQLite reads the file
    // at the first statement.
    Database(const QString& path, Mode mode);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql);
    Statement prepare(const char* sql);
    Statement prepare(const QByteArray& sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    // How long a statement waits for another connection's lock before it fails busy.
    void setBusyTimeout(int ms);
    // One integer of a pragma or a query of one value.
    std::int64_t scalar(const char* sql);
    sqlite3* handle() const { return db_; }
    // Throws Error with this connection's message when code is no success.
    void check(int code) const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&& o) noexcept;

    // Parameters count from 1, as SQLite's do.
    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
    Statement& bind(int i, double v);
    Statement& bind(int i, const QString& v);
    Statement& bindBlob(int i, std::span<const std::byte> bytes);
    Statement& bindNull(int i);
    // The next row: true while there is one.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    bool isNull(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    QString text(int col) const;
    // The blob's bytes, valid until the next step or reset.
    std::span<const std::byte> blob(int col) const;

private:
    Database* db_;
    sqlite3_stmt* st_ = nullptr;
};

// A write transaction, taken at once (BEGIN IMMEDIATE: a second writer waits or fails busy at
// its start, never halfway), rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace sqlite
