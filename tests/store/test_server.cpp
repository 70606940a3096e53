// Where the library is, and a library on a PostgreSQL server failing in every way a user can
// meet: each told in words naming the server, nothing written.

#include "store/database.h"
#include "store/libraryinit.h"
#include "store/pgcluster.h"
#include "store/session.h"
#include "store/snippets.h"
#include "store/storetesting.h"

#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quillbox;
using qbx::test::RawConnection;
using store::Failure;

TEST(LibraryLocation, EnvironmentWinsOverTheSettingsFileWhichNeverGivesAPassword)
{
    // QUILLBOX_LIBRARY; [Library] Location; where the library is (empty: the file)
    for (const QString c :
         {";;", ";postgresql://ann:secret@db/team?sslmode=require;postgresql://ann@db/team?sslmode=require",
          "postgresql://bob:pw@h/x;postgresql://ann@db/team;postgresql://bob:pw@h/x",
          ";postgresql://ann@db/team?%70assword=S3cret&Password%20=x;postgresql://ann@db/team"}) {
        qputenv("QUILLBOX_LIBRARY", c.section(';', 0, 0).toUtf8());
        QSettings(store::settingsFilePath(), QSettings::IniFormat).setValue("Library/Location", c.section(';', 1, 1));
        // [Library] Location never gives a password, however its key is spelled
        EXPECT_EQ(store::libraryLocation(), c.endsWith(';') ? store::databasePath() : c.section(';', 2));
    }
    qunsetenv("QUILLBOX_LIBRARY");

    // URL: host port user password database options | the URL shown
    for (const QString c :
         {"postgresql://ann:s%40cret@db.example:5433/team?sslmode=require&password=x: db.example 5433 "
          "ann x team sslmode=require | postgresql://ann@db.example:5433/team?sslmode=require",
          "postgresql://q@%2Ftmp%2Fpg/lib: /tmp/pg -1 q  lib  | postgresql://q@%2Ftmp%2Fpg/lib",
          "postgresql://q@/run/pg:5433/lib: /run/pg 5433 q  lib  | postgresql://q@/run/pg:5433/lib",
          "postgres:///lib?host=/tmp/s&user=q: /tmp/s -1 q  lib  | postgres:///lib?host=/tmp/s&user=q",
          // A password in any spelling of the key, or holding '?', '@' and '/', is never shown.
          "postgresql://alice@127.0.0.1:5432/team?%70assword=S3cret: 127.0.0.1 5432 alice S3cret team  | "
          "postgresql://alice@127.0.0.1:5432/team",
          "postgresql://alice@h/team?password%20=S3cret&sslmode=require: h -1 alice S3cret team sslmode=require | "
          "postgresql://alice@h/team?sslmode=require",
          "postgresql://alice:S3c?r3t@h:5433/team: h 5433 alice S3c?r3t team  | postgresql://alice@h:5433/team",
          "postgresql://ann:p@ss@h/team?x=a@b: h -1 ann p@ss team x=a@b | postgresql://ann@h/team?x=a@b"}) {
        const store::Location where(c.section(": ", 0, 0));
        const store::ServerAddress &a = where.server();
        EXPECT_FALSE(where.fault()) << where.fault().message.toStdString();
        EXPECT_EQ(QStringList({a.host, QString::number(a.port), a.user, a.password, a.database, a.options.join(' '),
                               "|", a.display})
                      .join(' '),
                  c.section(": ", 1));
    }
    EXPECT_EQ(store::Location("postgresql://db.example").fault().kind, Failure::CannotOpen) << "no database named";
    const store::Result refused = store::SnippetLibrary("team-library").headings();
    EXPECT_EQ(refused.error.kind, Failure::CannotOpen);
    EXPECT_TRUE(refused.error.message.contains("postgresql://user@host:port/dbname"));
}

// Each case with the library holding one snippet; the operation fails as the user is told,
// and the snippet is all there is afterwards.
TEST(ServerLibrary, FailuresAreToldInWordsNamingTheServerAndWriteNothing)
{
    QBX_NEED_CLUSTER(cluster);
    const QString url = cluster->library("fail");
    ASSERT_FALSE(url.isEmpty());
    ASSERT_TRUE(store::SnippetLibrary(url).add("Kept", "d", "c").done());
    const QString terminate = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
                              "'quillbox'";
    const struct {
        const char *name;
        QString location;
        QStringList held; // run on another connection, open until the add ends
        Failure kind;
        const char *words;
    } cases[] = {
        {"server down",
         "postgresql://quillbox@%2Fno-such-qbx-server/fail",
         {},
         Failure::Unreachable,
         "cannot be reached"},
        {"user refused", cluster->url("fail", "intruder"), {}, Failure::AuthRefused, "refused the connection"},
        {"database missing", cluster->url("gone"), {}, Failure::MissingFile, "database \"gone\" does not exist"},
        {"table missing", cluster->url("postgres"), {}, Failure::MissingTable, "has no table TABLE1"},
        {"statement timeout",
         url + "?options=-c%20statement_timeout%3D100",
         {"BEGIN", "LOCK TABLE TABLE1 IN ACCESS EXCLUSIVE MODE"},
         Failure::TimedOut,
         "ran longer"},
        {"another writer holds the library",
         url,
         {"SELECT pg_advisory_lock(5869713603743084408)"},
         Failure::Locked,
         "in use"},
        {"standby",
         url + "?options=-c%20default_transaction_read_only%3Don",
         {},
         Failure::ReadOnly,
         "allows only reading"},
        {"connection lost", url, {}, Failure::ConnectionLost, "was lost in the middle of the operation"},
    };
    store::LibraryOptions options;
    options.busyTimeout = 200;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store::Result r;
        {
            RawConnection other(url);
            for (const QString &statement : c.held)
                EXPECT_EQ(other.run(statement), QString());
            options.checked = [&] { c.kind == Failure::ConnectionLost &&other.run(terminate).isEmpty(); };
            r = store::SnippetLibrary(c.location, options).add("New", "d", "c");
        }
        EXPECT_EQ(r.error.kind, c.kind) << r.error.message.toStdString();
        EXPECT_TRUE(r.error.message.contains(store::shownServer(c.location)) && r.error.message.contains(c.words))
            << r.error.message.toStdString();
        EXPECT_EQ(store::SnippetLibrary(url).headings().headings, QStringList{"Kept"});
    }
}

// A second init is quiet; a read behind another session's lock gives up as a write does; a
// search works whatever the server makes of backslashes; a row another client deletes between
// the check and the write, without taking the library's lock, is reported gone.
TEST(ServerLibrary, InitAgainIsQuietReadsAreBoundedSearchesSendValuesAndARowDeletedMidwayIsTold)
{
    QBX_NEED_CLUSTER(cluster);
    const QString url = cluster->library("bounds");
    ASSERT_FALSE(url.isEmpty());
    const store::SnippetLibrary library(url);
    // Setting up a library that is there already says so, without the server's notices (which
    // its client library would write straight to standard error).
    QTemporaryFile said;
    ASSERT_TRUE(said.open());
    std::fflush(stderr);
    const int standardError = ::dup(STDERR_FILENO);
    ::dup2(said.handle(), STDERR_FILENO);
    const store::SetupResult again = store::initServerLibrary(library);
    std::fflush(stderr);
    ::dup2(standardError, STDERR_FILENO);
    ::close(standardError);
    EXPECT_TRUE(again.done() && again.report.join(' ').contains("already has its table TABLE1"));
    EXPECT_EQ(QString::fromUtf8(qbx::test::fileBytes(said.fileName())), QString());
    ASSERT_TRUE(library.add("Kept", "'a\\b 50%", "c").done() && library.add("Gone", "d", "c").done());
    {
        RawConnection other(url);
        EXPECT_EQ(other.run("BEGIN"), QString());
        EXPECT_EQ(other.run("LOCK TABLE TABLE1 IN ACCESS EXCLUSIVE MODE"), QString());
        EXPECT_EQ(store::SnippetLibrary(url, {.busyTimeout = 200, .opened = {}, .locked = {}, .checked = {}})
                      .headings()
                      .error.kind,
                  Failure::Locked);
    }
    const store::SnippetLibrary oldStrings(url + "?options=-c%20standard_conforming_strings%3Doff");
    for (const char *words : {"a\\b", "50%", "KEPT"}) {
        const store::SearchResult found = oldStrings.search(words);
        EXPECT_TRUE(found.done()) << words << ": " << found.error.message.toStdString();
        EXPECT_EQ(found.hits.size(), 1) << words;
    }
    const store::SearchResult tooMany = library.search(QString("w ").repeated(500) + "x y");
    EXPECT_TRUE(tooMany.done()) << "the same word many times is one word";
    QStringList many;
    for (int i = 0; i <= store::kMostSearchWords; ++i)
        many << QString("w%1").arg(i);
    EXPECT_EQ(library.search(many.join(' ')).error.message, store::tooManyWords());

    RawConnection other(url);
    for (const bool modifying : {true, false}) {
        ASSERT_TRUE(library.add("Gone", "d", "c").done() || modifying);
        store::LibraryOptions midway;
        midway.checked = [&] { other.run("DELETE FROM TABLE1 WHERE CodeName = 'Gone'"); };
        const store::SnippetLibrary deleting(url, midway);
        const store::Result r = modifying ? deleting.modify("Gone", "Gone", "d", "new") : deleting.remove("Gone");
        EXPECT_EQ(r.outcome, store::Outcome::Vanished) << (modifying ? "modify" : "delete");
    }
    EXPECT_EQ(library.headings().headings, QStringList{"Kept"});
}
