/*
 * Implements the wrappers declared in Sqlite.h. Database opens a connection and turns a failing
 * result code into an Error through check. Statement keeps a pointer to its Database so that every
 * bind and step throws with that connection's message. Transaction begins as soon as it is built
 * and rolls back in its destructor unless commit succeeded. Statements are finalized by their own
 * destructors, and moving one hands over its handle.
 */
#include "survey/Sqlite.h"

#include <sqlite3.h>

namespace sqlite {

Error::Error(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code) {}

bool Error::busy() const {
    // primary strips the extended part of the code, so an extended busy code such as
    // SQLITE_BUSY_SNAPSHOT also counts as busy.
    return primary() == SQLITE_BUSY || primary() == SQLITE_LOCKED;
}

bool Error::damaged() const {
    return primary() == SQLITE_CORRUPT || primary() == SQLITE_NOTADB;
}

Database::Database(const QString& path, Mode mode) {
    // Serialized mode: SQLite locks the connection itself, so it may be used from more than one
    // thread.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::Create:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
    }
    // SQLite may hand back a handle even when opening fails; the message is taken from it when
    // present, and the handle is closed and cleared before throwing.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(rc, message);
    }
    // Extended codes make Error carry the detailed code, which primary reduces for busy and
    // damaged.
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database() {
    // Every statement is finalized by its own destructor first; close_v2 would wait for strays.
    sqlite3_close_v2(db_);
}

void Database::check(int code) const {
    // SQLITE_ROW and SQLITE_DONE count as success besides SQLITE_OK.
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw Error(code, QString::fromUtf8(sqlite3_errmsg(db_)));
}

void Database::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text =
            message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db_));
        // The message is allocated by SQLite and is freed here, after being copied and before the
        // throw.
        sqlite3_free(message);
        throw Error(sqlite3_extended_errcode(db_), text);
    }
}

Statement Database::prepare(const char* sql) {
    return Statement(*this, sql);
}

Statement Database::prepare(const QByteArray& sql) {
    return Statement(*this, sql.constData());
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const {
    return sqlite3_changes(db_);
}

void Database::setBusyTimeout(int ms) {
    check(sqlite3_busy_timeout(db_, ms));
}

std::int64_t Database::scalar(const char* sql) {
    Statement s(*this, sql);
    // A query that yields no row gives 0.
    return s.step() ? s.integer(0) : 0;
}

Statement::Statement(Database& db, const char* sql) : db_(&db) {
    // -1 lets SQLite read the SQL up to its terminating NUL; on failure check throws and no
    // Statement exists.
    db.check(sqlite3_prepare_v2(db.handle(), sql, -1, &st_, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(st_);
}

Statement::Statement(Statement&& o) noexcept : db_(o.db_), st_(o.st_) {
    // The moved-from handle is nulled so that its destructor's finalize does nothing.
    o.st_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(st_);
        db_ = o.db_;
        st_ = o.st_;
        o.st_ = nullptr;
    }
    return *this;
}

Statement& Statement::bind(int i, std::int64_t v) {
    db_->check(sqlite3_bind_int64(st_, i, v));
    return *this;
}

Statement& Statement::bind(int i, double v) {
    db_->check(sqlite3_bind_double(st_, i, v));
    return *this;
}

Statement& Statement::bind(int i, const QString& v) {
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which it must, because utf8 is gone when this
    // returns.
    db_->check(sqlite3_bind_text(st_, i, utf8.constData(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindBlob(int i, std::span<const std::byte> bytes) {
    // SQLITE_STATIC means SQLite does not copy: the caller's bytes must stay alive until the
    // statement has run or been reset.
    db_->check(sqlite3_bind_blob64(st_, i, bytes.data(), bytes.size(), SQLITE_STATIC));
    return *this;
}

Statement& Statement::bindNull(int i) {
    db_->check(sqlite3_bind_null(st_, i));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw Error(rc, QString::fromUtf8(sqlite3_errmsg(db_->handle())));
}

void Statement::run() {
    while (step()) {
    }
    // reset after the run lets the same Statement be bound and run again in a loop.
    reset();
}

void Statement::reset() {
    sqlite3_reset(st_);
    // Clearing the bindings makes any parameter left unbound on the next use NULL rather than the
    // previous value.
    sqlite3_clear_bindings(st_);
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(st_, col) == SQLITE_NULL;
}

std::int64_t Statement::integer(int col) const {
    return sqlite3_column_int64(st_, col);
}

double Statement::real(int col) const {
    return sqlite3_column_double(st_, col);
}

QString Statement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count is that of
    // the UTF-8 text; a NULL column gives a null QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
}

std::span<const std::byte> Statement::blob(int col) const {
    const auto* p = static_cast<const std::byte*>(sqlite3_column_blob(st_, col));
    // A NULL or empty blob gives a null pointer with size 0.
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))};
}

Transaction::Transaction(Database& db) : db_(db) {
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (open_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    db_.exec("COMMIT");
    open_ = false;
}

}  // namespace sqlite
