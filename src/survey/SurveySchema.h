#pragma once

namespace sqlite {
class Database;
}

namespace survey {

// Brings a survey's schema from version `from` up to `to`, one step after the other, in the
// caller's transaction; PRAGMA user_version says where it stands.
void migrate(sqlite::Database& db, int from, int to);

}  // namespace survey
