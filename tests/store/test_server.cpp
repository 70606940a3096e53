// Where the library is, and a library on a PostgreSQL server failing in every way a user can
// meet: each told in words naming the server, nothing written.

#include "store/database.h"
#include "store/libraryinit.h"
#include "store/session.h"
#include "store/snippets.h"
#include "store/storetesting.h"
#include "support/pgcluster.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillbox;
using qbx::test::RawConnection;
using store::Failure;

TEST(LibraryLocation, EnvironmentWinsOverTheSettingsFileWhichNeverGivesAPassword)
{
    const struct {
        const char *environment, *setting, *expected;
    } cases[] = {
        {"", "", nullptr},
        {"", "postgresql://ann:secret@db.example:5433/team?sslmode=require",
         "postgresql://ann@db.example:5433/team?sslmode=require"},
        {"postgresql://bob:pw@h/x", "postgresql://ann@db/team", "postgresql://bob:pw@h/x"},
    };
    for (const auto &c : cases) {
        qputenv("QUILLBOX_LIBRARY", c.environment);
        QSettings(store::settingsFilePath(), QSettings::IniFormat).setValue("Library/Location", c.setting);
        EXPECT_EQ(store::libraryLocation(), c.expected ? QString(c.expected) : store::databasePath());
    }
    qunsetenv("QUILLBOX_LIBRARY");

    const struct {
        const char *url, *host;
        int port;
        const char *user, *password, *database, *options, *display;
    } urls[] = {
        {"postgresql://ann:s%40cret@db.example:5433/team?sslmode=require&password=x", "db.example", 5433, "ann", "x",
         "team", "sslmode=require", "postgresql://ann@db.example:5433/team?sslmode=require"},
        {"postgresql://q@%2Ftmp%2Fpg/lib", "/tmp/pg", -1, "q", "", "lib", "", "postgresql://q@%2Ftmp%2Fpg/lib"},
        {"postgresql://q@/run/pg:5433/lib", "/run/pg", 5433, "q", "", "lib", "", "postgresql://q@/run/pg:5433/lib"},
        {"postgres:///lib?host=/tmp/s&user=q", "/tmp/s", -1, "q", "", "lib", "", "postgres:///lib?host=/tmp/s&user=q"},
    };
    for (const auto &u : urls) {
        const store::ServerAddress a = store::serverAddress(u.url);
        EXPECT_EQ(
            QStringList({a.host, QString::number(a.port), a.user, a.password, a.database, a.options.join(' '),
                         a.display, a.error}),
            QStringList({u.host, QString::number(u.port), u.user, u.password, u.database, u.options, u.display, ""}));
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
    for (const char *name : {"fail", "bare"})
        ASSERT_EQ(cluster->createDatabase(name), QString());
    const QString url = cluster->url("fail");
    ASSERT_TRUE(store::initServerLibrary(url).ok);
    ASSERT_TRUE(store::SnippetLibrary(url).add("Kept", "d", "c").done());
    using Held = std::shared_ptr<RawConnection>;
    const auto holding = [&](const QStringList &statements) {
        auto raw = std::make_shared<RawConnection>(url);
        for (const QString &s : statements)
            EXPECT_EQ(raw->run(s), QString());
        return raw;
    };
    const struct {
        const char *name;
        QString location;
        std::function<Held()> arrange;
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
        {"table missing", cluster->url("bare"), {}, Failure::MissingTable, "has no table TABLE1"},
        {"statement timeout", url + "?options=-c%20statement_timeout%3D100",
         [&] {
             return holding({"BEGIN", "LOCK TABLE TABLE1 IN ACCESS EXCLUSIVE MODE"});
         },
         Failure::TimedOut, "ran longer"},
        {"another writer holds the library", url,
         [&] { return holding({"SELECT pg_advisory_lock(5869713603743084408)"}); }, Failure::Locked, "in use"},
        {"standby",
         url + "?options=-c%20default_transaction_read_only%3Don",
         {},
         Failure::ReadOnly,
         "allows only reading"},
        {"connection lost", url,
         [&] {
             store::Session::setCheckedHook([&] {
                 holding(
                     {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'quillbox'"});
             });
             return Held(nullptr, [](RawConnection *) { store::Session::setCheckedHook({}); });
         },
         Failure::ConnectionLost, "was lost in the middle of the operation"},
    };
    store::DbConnection::setBusyTimeout(200);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Held held = c.arrange ? c.arrange() : Held();
        const store::Result r = store::SnippetLibrary(c.location).add("New", "d", "c");
        held.reset();
        EXPECT_EQ(r.error.kind, c.kind) << r.error.message.toStdString();
        EXPECT_TRUE(r.error.message.contains(store::serverAddress(c.location).display)
                    && r.error.message.contains(c.words))
            << r.error.message.toStdString();
        EXPECT_EQ(store::SnippetLibrary(url).headings().headings, QStringList{"Kept"});
    }
    store::DbConnection::setBusyTimeout(3000);
}
