// Where the library is, and a library on a PostgreSQL server failing in every way a user can
// meet: each told in words naming the server, nothing written.

#include "store/database.h"
#include "store/libraryinit.h"
#include "store/pgcluster.h"
#include "store/session.h"
#include "store/snippets.h"
#include "store/storetesting.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace quillbox;
using qbx::test::RawConnection;
using store::Failure;

TEST(LibraryLocation, EnvironmentWinsOverTheSettingsFileWhichNeverGivesAPassword)
{
    // QUILLBOX_LIBRARY; [Library] Location; where the library is (empty: the file)
    for (const QString c :
         {";;", ";postgresql://ann:secret@db/team?sslmode=require;postgresql://ann@db/team?sslmode=require",
          "postgresql://bob:pw@h/x;postgresql://ann@db/team;postgresql://bob:pw@h/x"}) {
        qputenv("QUILLBOX_LIBRARY", c.section(';', 0, 0).toUtf8());
        QSettings(store::settingsFilePath(), QSettings::IniFormat).setValue("Library/Location", c.section(';', 1, 1));
        EXPECT_EQ(store::libraryLocation(), c.endsWith(';') ? store::databasePath() : c.section(';', 2));
    }
    qunsetenv("QUILLBOX_LIBRARY");

    // URL: host port user password database options | the URL shown
    for (const QString c :
         {"postgresql://ann:s%40cret@db.example:5433/team?sslmode=require&password=x: db.example 5433 "
          "ann x team sslmode=require | postgresql://ann@db.example:5433/team?sslmode=require",
          "postgresql://q@%2Ftmp%2Fpg/lib: /tmp/pg -1 q  lib  | postgresql://q@%2Ftmp%2Fpg/lib",
          "postgresql://q@/run/pg:5433/lib: /run/pg 5433 q  lib  | postgresql://q@/run/pg:5433/lib",
          "postgres:///lib?host=/tmp/s&user=q: /tmp/s -1 q  lib  | postgres:///lib?host=/tmp/s&user=q"}) {
        const store::ServerAddress a = store::serverAddress(c.section(": ", 0, 0));
        EXPECT_EQ(QStringList({a.host, QString::number(a.port), a.user, a.password, a.database, a.options.join(' '),
                               "|", a.display + a.error})
                      .join(' '),
                  c.section(": ", 1));
    }
    EXPECT_FALSE(store::serverAddress("postgresql://db.example").error.isEmpty()) << "no database named";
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
    store::DbConnection::setBusyTimeout(200);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store::Result r;
        {
            RawConnection other(url);
            for (const QString &statement : c.held)
                EXPECT_EQ(other.run(statement), QString());
            store::Session::setCheckedHook([&] { c.kind == Failure::ConnectionLost &&other.run(terminate).isEmpty(); });
            r = store::SnippetLibrary(c.location).add("New", "d", "c");
            store::Session::setCheckedHook({});
        }
        EXPECT_EQ(r.error.kind, c.kind) << r.error.message.toStdString();
        EXPECT_TRUE(r.error.message.contains(store::serverAddress(c.location).display)
                    && r.error.message.contains(c.words))
            << r.error.message.toStdString();
        EXPECT_EQ(store::SnippetLibrary(url).headings().headings, QStringList{"Kept"});
    }
    store::DbConnection::setBusyTimeout(3000);
}
