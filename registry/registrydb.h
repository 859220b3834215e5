#pragma once

#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "statement.h"
#include "submission.h"
#include "submissionvalidator.h"

struct sqlite3;

namespace emlo::registry {

// Where the registry lives: a SQLite file (any path) or a PostgreSQL server
// (postgresql://user:password@host:port/database, or ?host=/socket/folder).
struct DbTarget {
    bool Postgres = false;
    QString Path;  // SQLite file
    QString Host;
    int Port = -1;
    QString Database;
    QString User;
    QString Password;

    // Parses --db. False with the reason for a postgresql:// text it cannot use.
    static bool Parse(const QString& spec, DbTarget* target, QString* error);
};

// Rows of one reference table before and after a reload.
struct ReferenceCount {
    QString Csv;    // "cont.csv"
    QString Title;  // what the table holds, for people
    qint64 Before = 0;
    qint64 After = 0;
};

// Codes that stored submissions use but a reference table lacks.
struct MissingCodes {
    QString Title;  // the kind of code, for people
    QStringList Codes;
};

// What storing one submission did.
enum class StoreOutcome {
    Added,      // first submission of this EDRPOU and year
    Replaced,   // a newer one: the previous became history
    Unchanged,  // the same files as the current submission: nothing stored
};

// The registry's database: one schema for SQLite and PostgreSQL, created and
// upgraded by numbered migrations, with the reference tables loaded from the
// classifier CSV files. Each stored submission is all or nothing: one
// transaction, or a savepoint of a group commit (see SetGroupCommit).
//
// Errors are returned as texts in the program's words with the driver's
// message appended; nothing is thrown.
class RegistryDb {
public:
    RegistryDb();
    ~RegistryDb();
    RegistryDb(const RegistryDb&) = delete;
    RegistryDb& operator=(const RegistryDb&) = delete;

    // Connects and brings the schema up to date (up to `version`, the newest
    // by default), loading the reference tables from refdataDir when they are
    // new. Several processes may open one database at once.
    bool Open(const DbTarget& target, const QString& refdataDir, QString* error, int version = -1);
    static int LatestVersion();
    int SchemaVersion();

    bool IsPostgres() const { return m_target.Postgres; }
    QSqlDatabase Database() const;

    // Replaces the contents of every reference table by the classifier CSV
    // files in refdataDir, all of them or none: a file that cannot be read or
    // holds a faulty row leaves the tables as they were. Reports name and
    // judge stored submissions by the new tables at once; later imports are
    // checked against them.
    bool ReloadReferenceTables(const QString& refdataDir, QList<ReferenceCount>* counts, QString* error);
    // Codes of current submissions that the reference tables lack (after a
    // reload: the classifier dropped them), at most `limit` of each kind.
    bool MissingReferenceCodes(QList<MissingCodes>* missing, int limit, QString* error);

    // The codes that submissions are checked against.
    bool ReadReferenceSets(ReferenceSets* sets, QString* error);

    // Stores a validated submission as the current one for its EDRPOU and
    // year; the one it replaces stays as history with the time it was
    // replaced. Concurrent stores of the same EDRPOU and year are serialised
    // by a lock on the enterprise row, so none is lost or stored twice.
    bool Store(const SubmissionData& submission, int year, const QString& sourcePath, StoreOutcome* outcome,
               QString* error);

    // Store commits each submission on its own but, to keep an import from
    // waiting for the disk once per submission, does not wait for the
    // commit to reach it (PostgreSQL: synchronous_commit off; SQLite: WAL
    // with synchronous NORMAL). A crash of the machine may then lose the
    // last stores, whole, never a part of one. Flush waits once until
    // everything stored so far is on disk; an import calls it before it
    // reports what it stored.
    bool Flush(QString* error);

    // Group commit, for imports into SQLite: stores then go into one
    // transaction, each under a savepoint of its own, and the group is
    // committed when GroupDue says so (a few hundred stores, a quarter of a
    // second) and by Flush. A crash or a failed commit loses the stores of
    // the open group, each whole, never a part of one; the caller counts
    // them as stored only once CommitGroup or Flush succeeded. PostgreSQL,
    // where several importers write at once, keeps a transaction per store.
    void SetGroupCommit(bool on);
    bool GroupOpen() const { return m_groupOpen; }
    bool GroupDue() const;
    bool CommitGroup(QString* error);

    // Refreshes the planner's statistics after a large import, so that the
    // reports' plans follow the data. Failures are not errors of the import.
    void UpdateStatistics();

private:
    bool exec(const QString& sql, QString* error);
    bool execCached(const QString& sql, QString* error);  // prepared once per connection
    bool migrate(const QString& refdataDir, int version, QString* error);
    bool loadReferenceTables(const QString& refdataDir, QString* error);
    bool count(const QString& sql, qint64* value, QString* error);
    // edrpou: the submission's enterprise code, read once by Store().
    bool storeOnce(const SubmissionData& submission, const QString& edrpou, int year, const QString& sourcePath,
                   StoreOutcome* outcome, QString* error, bool* retry);
    bool storeInGroup(const SubmissionData& submission, const QString& edrpou, int year, const QString& sourcePath,
                      StoreOutcome* outcome, QString* error);
    bool writeSubmission(const SubmissionData& submission, const QString& edrpou, int year, const QString& sourcePath,
                         StoreOutcome* outcome, QString* error, bool* retry);
    void abandonGroup();
    bool insertEmissions(qint64 submissionId, const SubmissionData& submission, QString* error);
    bool begin(QString* error);
    bool commit(QString* error);
    void rollback();
    bool beginExclusive(QString* error);  // a transaction no migration or reload runs beside
    // Prepared once per connection; null when it cannot be (error set).
    Statement* statement(const QString& sql, QString* error);
    Statement* emissionInsert(qsizetype rows, QString* error);
    static QString nowText();

    DbTarget m_target;
    QString m_connection;
    sqlite3* m_sqlite = nullptr;  // SQLite's own handle of the connection; see Statement
    std::map<QString, std::unique_ptr<Statement>> m_statements;
    std::map<qsizetype, Statement*> m_emissionInserts;  // in m_statements, by the number of rows
    QString m_unflushedEdrpou;                          // an enterprise of a store not yet known to be on disk
    bool m_asyncCommits = false;
    bool m_groupCommit = false;
    bool m_groupOpen = false;
    bool m_groupLost = false;  // the open group was undone before its commit
    int m_groupStores = 0;
    QElapsedTimer m_groupAge;
};

// The database message of a failed query or connection, for error texts.
QString DbErrorText(const class QSqlError& error);
// The text a failed database step reports: "Помилка бази даних: " and the detail.
QString DbFailure(const QString& detail);
QString DbFailure(const class QSqlError& error);

}  // namespace emlo::registry
