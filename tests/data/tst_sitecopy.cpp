// A site on a PostgreSQL server: set up in an empty database, copied there from its file and
// back into a new file, each all or nothing, and never over somebody else's data.

#include "data/database.h"
#include "data/demodata.h"
#include "data/errortrap.h"
#include "data/sitecopy.h"
#include "support/rawdb.h"
#include "support/tempdatabase.h"
#include "support/testserver.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrel;
using tavrel::test::RawDb;
using tavrel::test::ServerDatabase;

namespace {

// The tables of the server's database, by name.
QString serverTables(const ServerDatabase& db) {
    return db
        .scalar("SELECT coalesce(string_agg(tablename, ',' ORDER BY tablename), '') FROM pg_tables "
                "WHERE schemaname = 'public'")
        .toString();
}

// The demo site of July 2005 as a file in `dir`.
QString demoFile(const QTemporaryDir& dir) {
    QString error;
    if (!initWorkFolder(dir.path(), true, QDate(2005, 7, 4), &error))
        qWarning("%s", qPrintable(error));
    return QDir(dir.path()).filePath("tavrel.mdb");
}

} // namespace

class TestSiteCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { tavrel::test::useTestLocale(); }

    void roundTripGivesTheSameFile() {
        TAVREL_REQUIRE_SERVER();
        ServerDatabase server;
        QTemporaryDir site;
        const QString original = demoFile(site);
        {
            // What a file holds beyond the demo's plain rows: keys freed by deletions, rows of
            // taskweeks whose row ids have gaps, texts with COPY's special characters, a date
            // with a time, an amount with four decimals, an empty text beside a null one.
            RawDb db(original, true);
            QVERIFY(db.exec("DELETE FROM tasks WHERE taskid = (SELECT max(taskid) FROM tasks)"));
            QVERIFY(db.exec("DELETE FROM taskweeks WHERE rowid IN (SELECT rowid FROM taskweeks "
                            "ORDER BY rowid LIMIT 3 OFFSET 5)"));
            QVERIFY(db.exec("UPDATE tasks SET taskdesc = 'tab' || char(9) || 'line' || char(10) "
                            "|| 'cr' || char(13) || 'back\\slash \\N Größe ½', tools = '' "
                            "WHERE taskid = 1"));
            QVERIFY(db.exec("UPDATE assign SET compdate = '2005-03-01 14:30:00', parts = "
                            "12.3456 WHERE assid = (SELECT min(assid) FROM assign WHERE "
                            "completed)"));
            // The digests' addresses and their sent-log, a logged row deleted since.
            QVERIFY(db.exec("UPDATE employees SET email = 'o''connor+plant@example.com' WHERE "
                            "empid = 2; UPDATE managers SET email = '' WHERE manid = 1"));
            QVERIFY(db.exec("INSERT INTO digestsent (kind, recipid, address, sentday, senttime) "
                            "VALUES ('employee', 2, 'o''connor+plant@example.com', '2005-07-04', "
                            "'2005-07-04 06:00:00'), ('manager', 2, 'm@example.com', "
                            "'2005-07-04', '2005-07-04 06:00:01'), ('employee', 2, "
                            "'o''connor+plant@example.com', '2005-07-05', '2005-07-05 06:00:00');"
                            "DELETE FROM digestsent WHERE sentid = 3"));
        }
        const RawDb file(original);
        QVERIFY(file.column("SELECT count(*) FROM assign WHERE completed").value(0) > 0);

        QString error;
        QVERIFY2(copyToServer(original, server.url(), &error), qPrintable(error));
        QCOMPARE(server.scalar("SELECT count(*) FROM assign").toLongLong(),
                 file.column("SELECT count(*) FROM assign").value(0));
        // Yes/no values as the server keeps them: -1 for yes.
        QCOMPARE(server.scalar("SELECT count(*) FROM assign WHERE completed = -1").toLongLong(),
                 file.column("SELECT count(*) FROM assign WHERE completed").value(0));
        QCOMPARE(server.scalar("SELECT count(*) FROM assign WHERE completed NOT IN (0, -1)"),
                 QVariant("0"));
        // Each counter goes on past the highest key the file ever used, a deleted one too.
        const qint64 usedTasks =
            file.column("SELECT seq FROM sqlite_sequence WHERE name = 'tasks'").value(0);
        QVERIFY(usedTasks > file.column("SELECT max(taskid) FROM tasks").value(0));
        const auto lastKey = [&server](const char* table, const char* key) {
            return server
                .scalar(QStringLiteral("SELECT pg_sequence_last_value(pg_get_serial_sequence("
                                       "'%1', '%2')::regclass)")
                            .arg(table, key))
                .toLongLong();
        };
        QCOMPARE(lastKey("tasks", "taskid"), usedTasks);
        QCOMPARE(lastKey("taskweeks", "rowid"),
                 file.column("SELECT max(rowid) FROM taskweeks").value(0));
        QCOMPARE(server.scalar("SELECT taskdesc FROM tasks WHERE taskid = 1").toString(),
                 file.text("SELECT taskdesc FROM tasks WHERE taskid = 1"));
        QCOMPARE(server.scalar("SELECT email FROM employees WHERE empid = 2").toString(),
                 "o'connor+plant@example.com");
        QCOMPARE(server
                     .scalar("SELECT string_agg(kind || ' ' || sentday, ',' ORDER BY sentid) "
                             "FROM digestsent")
                     .toString(),
                 "employee 2005-07-04 00:00:00,manager 2005-07-04 00:00:00");
        QCOMPARE(lastKey("digestsent", "sentid"), 3);

        QTemporaryDir back;
        const QString copy = QDir(back.path()).filePath("tavrel.mdb");
        QVERIFY2(copyFromServer(server.url(), copy, &error), qPrintable(error));
        // Every table alike, value by value and storage class by class, the counters and the
        // row ids of the tables without a key of their own included.
        const QStringList copied = tavrel::test::siteRows(copy).split('\n');
        const QStringList expected = tavrel::test::siteRows(original).split('\n');
        QCOMPARE(copied.size(), expected.size());
        for (qsizetype i = 0; i < copied.size(); ++i)
            QCOMPARE(copied[i], expected[i]);
    }

    void copyIsAllOrNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // tasks is copied after assign: a refusal there must take assign's rows back too.
        QTest::newRow("a row the server refuses")
            << "UPDATE tasks SET purchdate = 'not a date' WHERE taskid = 3"
            << "refused a row of the table tasks";
        QTest::newRow("a column the server lacks")
            << "ALTER TABLE tasks ADD COLUMN extra TEXT"
            << "The table tasks of %1 has a column extra that the server's tables have no "
               "place for. Nothing was copied.";
        QTest::newRow("a table the server lacks")
            << "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"
            << "%1 has a table notes that the server's schema has no place for. Nothing was "
               "copied.";
    }

    void copyIsAllOrNothing() {
        TAVREL_REQUIRE_SERVER();
        QFETCH(QString, change);
        QFETCH(QString, message);
        ServerDatabase server;
        QTemporaryDir site;
        const QString original = demoFile(site);
        QVERIFY(RawDb(original, true).exec(change));
        const QByteArray before = tavrel::test::digest(original);
        QString error;
        QVERIFY(!copyToServer(original, server.url(), &error));
        if (message.contains("%1"))
            message = message.arg(QDir::toNativeSeparators(original));
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(serverTables(server), QString());
        QCOMPARE(server.scalar("SELECT count(*) FROM pg_collation WHERE collname = "
                               "'tavrel_text'"),
                 QVariant("0"));
        QCOMPARE(tavrel::test::digest(original), before);
    }

    // A file of an earlier version lacks columns added since: the server gives them their
    // defaults.
    void olderFileTakesTheServersDefaults() {
        TAVREL_REQUIRE_SERVER();
        ServerDatabase server;
        QTemporaryDir site;
        const QString original = demoFile(site);
        QVERIFY(RawDb(original, true)
                    .exec("ALTER TABLE employees DROP COLUMN inactive; ALTER TABLE employees "
                          "DROP COLUMN email; DROP TABLE digestsent"));
        QString error;
        QVERIFY2(copyToServer(original, server.url(), &error), qPrintable(error));
        QCOMPARE(server.scalar("SELECT count(*) FROM employees").toLongLong(),
                 RawDb(original).column("SELECT count(*) FROM employees").value(0));
        QCOMPARE(server.scalar("SELECT count(*) FROM employees WHERE inactive <> 0"),
                 QVariant("0"));
    }

    void setUpOnlyInAnEmptyDatabase() {
        TAVREL_REQUIRE_SERVER();
        QTemporaryDir site;
        const QString original = demoFile(site);
        QString error;

        ServerDatabase other;
        QVERIFY(other.exec("CREATE TABLE parts (id integer); INSERT INTO parts VALUES (7)"));
        const QString notEmpty = "The database localhost/" + other.name() +
                                 " is not empty (it has the tables parts); Tavrel sets up a "
                                 "site only in an empty database. Nothing was written.";
        QVERIFY(!createServerSite(other.url(), 2026, &error));
        QCOMPARE(error, notEmpty);
        QVERIFY(!copyToServer(original, other.url(), &error));
        QCOMPARE(error, notEmpty);
        QCOMPARE(serverTables(other), QString("parts"));
        QCOMPARE(other.scalar("SELECT id FROM parts"), QVariant("7"));

        ServerDatabase server;
        {
            ErrorTrap quiet([](const DbError&) {});
            Database db = Database::open(server.url());
            QVERIFY(db.isOpen());
            QVERIFY(!serverHoldsSite(db, &error));
            QCOMPARE(error, "The database localhost/" + server.name() +
                                " holds no Tavrel site. To set one up there, run: tavrel "
                                "--init --server " +
                                server.url() + " (or tavrel --copy-to " + server.url() +
                                " in the folder of an existing site).");
        }
        QVERIFY2(createServerSite(server.url(), 2026, &error), qPrintable(error));
        QCOMPARE(server.scalar("SELECT count(*) FROM weeks"), QVariant("52"));
        QCOMPARE(server.scalar("SELECT curdate FROM weeks WHERE weeid = 1"),
                 QVariant("2026-01-05 00:00:00"));
        QCOMPARE(server.scalar("SELECT curdate FROM weeks WHERE weeid = 52"),
                 QVariant("2026-12-28 00:00:00"));
        QCOMPARE(server.scalar("SELECT string_agg(curyear::text, ',') FROM settings"),
                 QVariant("2026"));
        {
            ErrorTrap quiet([](const DbError&) {});
            Database db = Database::open(server.url());
            QVERIFY(serverHoldsSite(db, &error));
        }
        const QString taken = "The database localhost/" + server.name() +
                              " holds a Tavrel site already; it was "
                              "left as it is.";
        QVERIFY(!createServerSite(server.url(), 2027, &error));
        QCOMPARE(error, taken);
        QVERIFY(!copyToServer(original, server.url(), &error));
        QCOMPARE(error, taken);
        QCOMPARE(server.scalar("SELECT count(*) FROM tasks"), QVariant("0"));

        // A failure half-way through the schema leaves nothing of it behind.
        ServerDatabase clash;
        QVERIFY(clash.exec("CREATE FUNCTION tavrel_bump_rowver() RETURNS integer LANGUAGE sql "
                           "AS 'SELECT 1'"));
        QVERIFY(!createServerSite(clash.url(), 2026, &error));
        QVERIFY2(error.contains("already exists"), qPrintable(error));
        QCOMPARE(clash.scalar("SELECT count(*) FROM pg_collation WHERE collname = "
                              "'tavrel_text'"),
                 QVariant("0"));
        QCOMPARE(serverTables(clash), QString());
    }

    void copyFromWritesOnlyANewFile() {
        TAVREL_REQUIRE_SERVER();
        ServerDatabase server;
        QTemporaryDir folder;
        const QString target = QDir(folder.path()).filePath("tavrel.mdb");
        QString error;

        // No site on the server: no file either.
        QVERIFY(!copyFromServer(server.url(), target, &error));
        QCOMPARE(error, "The database localhost/" + server.name() +
                            " holds no Tavrel site. Nothing was written.");
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        QVERIFY(createServerSite(server.url(), 2026, &error));
        QVERIFY(tavrel::test::writeFile(target, "keep me"));
        QVERIFY(!copyFromServer(server.url(), target, &error));
        QCOMPARE(error, QDir::toNativeSeparators(target) +
                            " exists already; Tavrel writes the site only into a new file. "
                            "Nothing was written.");
        QCOMPARE(tavrel::test::readFile(target), QByteArray("keep me"));
    }

    void passwordsStayOutOfAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("refused");
        QTest::newRow("user and password") << "postgresql://ann:secret@db.example/plant" << true;
        QTest::newRow("password parameter")
            << "postgresql://db.example/plant?password=secret" << true;
        QTest::newRow("user only") << "postgresql://ann@db.example/plant" << false;
        QTest::newRow("socket folder") << "postgresql:///plant?host=/run/postgresql" << false;
    }

    void passwordsStayOutOfAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, refused);
        const QString problem = serverUrlProblem(url);
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused) {
            QVERIFY(problem.contains("~/.pgpass"));
            // Nothing is tried with such an address.
            QString error;
            QVERIFY(!createServerSite(url, 2026, &error));
            QCOMPARE(error, problem);
        }
        QVERIFY(!serverUrlProblem("/srv/site/tavrel.mdb").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSiteCopy)
#include "tst_sitecopy.moc"
