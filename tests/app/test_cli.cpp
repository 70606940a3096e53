// The quillbox program from the command line, run as a separate process with no display.

#include "app/cli.h"
#include "store/libraryinit.h"
#include "store/storetesting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qbx::test::fileBytes;
using qbx::test::putFile;
using qbx::test::storedRows;
using quillbox::store::databasePath;

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

// Where the program's standard output goes, and whether its input is a terminal.
enum class Stdout { Read, Full, Closed };
enum class Stdin { Pipe, Terminal };

// Runs the program without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, in the given folders.
Result runQuillbox(const QStringList &args, const qbx::test::FreshUserFolders &folders, const QByteArray &input = {},
                   Stdout output = Stdout::Read, Stdin from = Stdin::Pipe)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folders.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.configHome());
    QProcess p;
    p.setProcessEnvironment(env);
    if (output == Stdout::Full)
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
    if (output == Stdout::Closed)
        p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    // Typed at a terminal: the input, then Ctrl+D at the start of a line.
    const int tty = from == Stdin::Terminal ? ::posix_openpt(O_RDWR | O_NOCTTY) : -1;
    if (tty >= 0 && ::grantpt(tty) == 0 && ::unlockpt(tty) == 0)
        p.setStandardInputFile(QString::fromLatin1(::ptsname(tty)));
    p.start(qbx::test::binDir() + QStringLiteral("/quillbox"), args);
    EXPECT_TRUE(tty < 0 ? p.write(input) == input.size()
                        : ::write(tty, (input + '\x04').constData(), input.size() + 1) > 0);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    if (tty >= 0)
        ::close(tty);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A new library holding these rows, given as SQL values (heading, description, code).
void makeLibrary(const char *rows)
{
    ASSERT_TRUE(quillbox::store::initLibrary(false).done());
    ASSERT_EQ(qbx::test::RawConnection(databasePath()).run("INSERT INTO TABLE1 VALUES " + QString::fromUtf8(rows)),
              QString());
}

// One run: the arguments, the exit code, then the whole output or, on failure, a part of
// what the error output says; and what goes to standard input, a pipe or a terminal.
struct Case {
    QStringList args;
    int exitCode;
    QString says;
    QByteArray input = {};
    Stdin from = Stdin::Pipe;
};

void check(const std::vector<Case> &cases, const qbx::test::FreshUserFolders &folders)
{
    for (const Case &c : cases) {
        const Result r = runQuillbox(c.args, folders, c.input, Stdout::Read, c.from);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(c.exitCode == 0          ? r.out + r.err
                  : r.err.contains(c.says) ? c.says + r.out
                                           : r.err,
                  c.says)
            << c.args.join(' ').toStdString();
    }
}

} // namespace

TEST(Cli, InitVersionAndHelpWorkWithoutADisplay)
{
    qbx::test::FreshUserFolders folders;
    Result r = runQuillbox({"--version"}, folders);
    EXPECT_EQ(std::pair(r.exitCode, r.out),
              std::pair(0, QStringLiteral("Quillbox 1.00 (Quillbox Ver 1.0, file version 1.00)\n")));
    // Help ends by naming the library in use, a server without its password.
    for (const auto &[library, named] :
         {std::pair<QByteArray, QString>{"", "the file " + folders.libraryFolder() + "/Quillbox.mdb.\n"},
          {"postgresql://ann:secret@db.example/team", "on the server postgresql://ann@db.example/team.\n"}}) {
        qputenv("QUILLBOX_LIBRARY", library);
        r = runQuillbox({"--help"}, folders);
        EXPECT_TRUE(r.exitCode == 0 && r.out.startsWith("Usage: quillbox")
                    && r.out.endsWith("\nThe library is " + named))
            << r.out.toStdString();
    }
    qunsetenv("QUILLBOX_LIBRARY");
    // Without a display it says why, and what the command line can do instead.
    r = runQuillbox({}, folders);
    EXPECT_TRUE(r.exitCode == 1 && r.err.contains("Usage: quillbox")
                && r.err.contains("there is no display to open the window on (DISPLAY is not set)."))
        << r.err.toStdString();

    // What init makes is the store's to test; here, that what it did is printed.
    r = runQuillbox({"init", "--samples"}, folders);
    EXPECT_TRUE(r.exitCode == 0 && r.out.contains("Created the library folder") && r.out.contains("sample"))
        << r.err.toStdString();
}

TEST(Cli, ListAndShowPrintTheLibraryAsTheWindowComposesItAndWrongUseSaysWhy)
{
    qbx::test::FreshUserFolders folders;
    check({{{"frobnicate"}, 2, "unknown command frobnicate"}, {{"init", "--sample"}, 2, "unknown option --sample"}},
          folders);
    makeLibrary(
        "('Swap', 'Exchanges two values', 't = a\r\na = b'), (' Centre ', 'Puts a form mid-screen', 'Me.Move 0, 0'), "
        "(NULL, 'no heading', 'lost = 1'), ('swap', 'lower case', 'y = 2'), ('Centre', 'second', 'z = 3'), "
        "('Breaks', 'one\r\ntwo', 'a\rb\nc\r\n  d  '), ('Größe', '', 'x = 1'), ('--crlf', 'it''s', 'dim a'), "
        "('Html', '''<b> & \"q\" é 😀', 'dim s as string: s = \"<&>\"'), ('Two\nlines', '', ''), "
        "('Log', '''Opens ${F}', 'open ${F:\"a.txt\"} for append as #${N:1}')");
    const QByteArray before = fileBytes(databasePath());
    const QString html =
        "<pre style=\"font-family: Consolas, 'Courier New', monospace; color: #000000; background-color: #ffffff;\">"
        "<span style=\"color: #008000;\">&#39;Html</span>\n\n<span style=\"color: #008000;\">&#39;&lt;b&gt; &amp; "
        "&quot;q&quot; &#233; &#128512;</span>\n\n<span style=\"color: #000080;\">Dim</span> s <span "
        "style=\"color: #000080;\">As</span> string: s = &quot;&lt;&amp;&gt;&quot;</pre>\n";
    check(
        {// Spaces and duplicates kept, the row without a heading left out.
         {{"list"}, 0, "Swap\n Centre \nswap\nCentre\nBreaks\nGröße\n--crlf\nHtml\nTwo\nlines\nLog\n"},
         {{"list", "-0"},
          0,
          QString("Swap| Centre |swap|Centre|Breaks|Größe|--crlf|Html|Two\nlines|Log|").replace('|', QChar())},
         // Blanks as stored, or filled: the values go in after the keywords' case is set.
         {{"show", "Log"}, 0, "'Log\n\n'Opens ${F}\n\nOpen ${F:\"a.txt\"} For Append As #${N:1}\n"},
         {{"show", "--defaults", "Log"}, 0, "'Log\n\n'Opens \"a.txt\"\n\nOpen \"a.txt\" For Append As #1\n"},
         {{"show", "--fill", "N=7", "--fill=F=for.txt", "Log"},
          0,
          "'Log\n\n'Opens for.txt\n\nOpen for.txt For Append As #7\n"},
         {{"show", "--fill", "N", "Log"}, 2, "--fill takes NAME=VALUE, not \"N\""},
         {{"show", "Swap"}, 0, "'Swap\n\nExchanges two values\n\nt = a\na = b\n"},
         // The first of two matches is shown with the keywords in their proper case, as Copy
         // Code gives it, or as stored.
         {{"show", "  swap "}, 0, "'swap\n\nlower Case\n\ny = 2\n"},
         {{"show", "--as-stored", "  swap "}, 0, "'swap\n\nlower case\n\ny = 2\n"},
         {{"show", "--html", "Html"}, 0, html},
         // Every kind of line break becomes the one asked for.
         {{"show", "Breaks", "--crlf"}, 0, "'Breaks\r\n\r\none\r\ntwo\r\n\r\na\r\nb\r\nc\r\n  d  \r\n"},
         // Each line of a heading another program stored with a break is a comment line.
         {{"show", "Two\nlines"}, 0, "'Two\n'lines\n\n\n\n\n"},
         // After -- a heading may look like an option.
         {{"show", "--crlf", "--", "--crlf"}, 0, "'--crlf\r\n\r\nit's\r\n\r\nDim a\r\n"},
         // Search: the words in the columns asked for (the store's rules), in table order.
         {{"search", "--in", "code", "DIM"}, 0, "--crlf\nHtml\n"},
         {{"search", "--in", "title", "x"}, 2, "not \"title\""},
         {{"search", " ", ""}, 2, "quillbox search: give one or more words to look for"},
         {[] {
              QStringList words{"search"};
              for (int i = 0; i <= 64; ++i)
                  words << QString("w%1").arg(i);
              return words;
          }(),
          2, "A search takes at most 64 words."},
         {{"show", "  Nope  ", "--crlf"}, 1, "quillbox show: there is no code named \"Nope\" in the library"},
         {{"list", "extra"}, 2, "unexpected argument extra"},
         {{"show", "-x", "Swap"}, 2, "unknown option -x"},
         {{"show", "--html", "--as-stored", "Swap"}, 2, "cannot go together"},
         {{"show", "Swap", "Centre"}, 2, "give one heading"},
         // copy and pick need a display; copy finds the snippet first.
         {{"copy", "--defaults", "Log"}, 1, "quillbox copy: There is no display to put the text on the clipboard of"},
         {{"copy", "Nope"}, 1, "quillbox copy: there is no code named \"Nope\" in the library"},
         {{"copy", "--fill", "N", "Log"}, 2, "--fill takes NAME=VALUE, not \"N\""},
         {{"pick"}, 1, "quillbox pick: there is no display to open the window on"}},
        folders);
    EXPECT_TRUE(fileBytes(databasePath()) == before) << "reading commands leave the library untouched";
}

TEST(Cli, OutputThatCannotBeWrittenIsReportedAndExitsOne)
{
    qbx::test::FreshUserFolders folders;
    for (const Stdout output : {Stdout::Full, Stdout::Closed})
        for (const QStringList &args :
             {QStringList{"init", "--samples"}, {"list"}, {"show", "Swap two values"}, {"--help"}, {"export", "-"}}) {
            const Result r = runQuillbox(args, folders, {}, output);
            EXPECT_EQ(
                std::pair(r.exitCode, r.err),
                std::pair(1, "quillbox " + args.first() + ": write error: "
                                 + (output == Stdout::Full ? "No space left on device\n" : "Bad file descriptor\n")))
                << args.join(' ').toStdString();
        }
}

TEST(Cli, ALibraryFailureIsToldAfterTheCommandsNameOnAServerToo)
{
    qbx::test::FreshUserFolders folders;
    const QString server = "postgresql://nobody@%2Fno-such-folder/team";
    qputenv("QUILLBOX_LIBRARY", server.toUtf8());
    std::vector<Case> cases;
    for (const QString &command :
         QStringList{"list", "show A", "add A", "delete A --yes", "rename A B", "search a",
                     "export " + folders.dataHome() + "/all.json", "import -", "init --server " + server}) {
        const QStringList args = command.split(' ');
        cases.push_back(
            {args, 1,
             "quillbox " + args.first() + ": The server of the snippet library " + server + " cannot be reached",
             args.first() == "import" ? R"({"quillbox": 1, "snippets": []})" : "x"});
    }
    check(cases, folders);
    qunsetenv("QUILLBOX_LIBRARY");
}

TEST(Cli, AddDeleteAndRenameFollowTheWindowsRulesAndWriteAllOrNothing)
{
    qbx::test::FreshUserFolders folders;
    makeLibrary("('Swap', '''a', 'x'), ('Größe', '''b', 'y')");
    const QString code = folders.dataHome() + "/code.bas";
    ASSERT_TRUE(putFile(code, "Sub A()\nEnd Sub\n"));
    check({{{"add", "  New one ", "--description", "first\n  'second\n", "--code-file", code}, 0, ""},
           {{"add", "From input"}, 0, "", "a = 1\r\n\n"},
           {{"add", "Typed"}, 0, "Type the code, then Ctrl+D\n", "b = 2\n", Stdin::Terminal},
           {{"add", " new ONE"}, 3, "quillbox add: This Code Name Already Exists", "x"},
           {{"add", "   "}, 2, "Please Enter a heading for the code", "x"},
           {{"add", "No code"}, 2, "Please Enter the code", "   "},
           {{"add", "multi\nline"}, 2, "quillbox add: A heading is one line: it cannot hold a line break.", "x"},
           {{"rename", "Swap", "Line\rbreak"}, 2, "cannot hold a line break"},
           {{"add", "Bad", "--code-file", folders.dataHome() + "/none"}, 1, "none cannot be read"},
           {{"add", "Bad"}, 1, "standard input is not UTF-8 text", "\xff\xfe"},
           {{"rename", "Swap", "  swap  "}, 0, ""},
           {{"rename", "swap", "größe"}, 3, "This Code Name Already Exists"},
           {{"rename", "Nope", "Other"}, 1, "there is no code named \"Nope\""},
           {{"delete", "Größe"}, 2, "there is no terminal to ask on: give --yes to delete \"Größe\""},
           {{"delete", "Größe", "--yes"}, 0, ""}},
          folders);
    // Line breaks as CR LF; description lines marked, trimmed as a whole.
    EXPECT_EQ(storedRows(databasePath()),
              (QStringList{"swap|'a|x", "New one|'first\r\n  'second\r\n'|Sub A()\r\nEnd Sub", "From input|'|a = 1\r\n",
                           "Typed|'|b = 2"}));
}

TEST(Cli, OwnFormatKeepsEveryRowAndBadInputWritesNothing)
{
    qbx::test::FreshUserFolders from;
    makeLibrary(
        "('Swap', '''a\r\n''b', 'x\ry\r\n'), (NULL, NULL, 'c'), ('Größe 😀', '', NULL), (' T\t', ' ', ' \"q\" ')");
    const QString file = from.dataHome() + "/all.json";
    EXPECT_EQ(runQuillbox({"export", file}, from).out, "Exported 4 snippets to " + file + ".\n");
    const QStringList before = storedRows(databasePath());

    qbx::test::FreshUserFolders to;
    ASSERT_TRUE(quillbox::store::initLibrary(false).done());
    const auto bad = [&](const char *name, const QByteArray &bytes) {
        EXPECT_TRUE(putFile(to.dataHome() + "/" + name, bytes));
        return to.dataHome() + "/" + name;
    };
    // The formats' own faults are the transfer library's to test; here, how the command says so.
    check({{{"import", file}, 0, "Imported 4 snippets from " + file + ".\n"},
           {{"import", bad("twice.json", R"({"quillbox": 1, "snippets": [{"heading": "A", "description": "'d",
                "code": null}, {"heading": " a ", "description": "", "code": ""}]})")},
            1,
            "twice.json lists the heading \"a\" twice; nothing was imported"},
           {{"import", file, "--on-taken", "maybe"}, 2, "--on-taken is skip, rename or fail"},
           {{"export", "-", "--format", "folder"}, 2, "a folder cannot go to standard output"},
           {{"export", to.dataHome() + "/missing/all.json"}, 1, "cannot be written: the folder does not exist"}},
          to);
    EXPECT_EQ(storedRows(databasePath()), before) << "the same rows in the same order, and nothing of the bad files";

    const QString taken = bad("taken.json", R"({"quillbox": 1, "snippets": [{"heading": "new", "description": null,
        "code": "n"}, {"heading": "swap ", "description": null, "code": "s"}, {"heading": "GRÖSSE 😀", "description":
        null, "code": "g"}]})");
    check(
        {// Skipped and renamed headings are counted, and named one a line with --verbose.
         {{"import", taken, "--on-taken", "skip"},
          0,
          "Imported 1 snippet from " + taken
              + ".\nLeft out 2 snippets whose heading is taken (--verbose names them).\n"},
         {{"import", "--verbose", taken, "--on-taken", "skip"},
          0,
          "Imported 0 snippets from " + taken
              + ".\nLeft out 3 snippets whose heading is taken:\n  \"new\"\n  \"swap\"\n  \"GRÖSSE 😀\"\n"},
         {{"import", taken, "--on-taken=rename", "--verbose"},
          0,
          "Imported 3 snippets from " + taken
              + ".\nRenamed 3 snippets whose heading is taken:\n  \"new\" as \"new (2)\"\n  \"swap\" as \"swap (2)\"\n"
                "  \"GRÖSSE 😀\" as \"GRÖSSE 😀 (2)\"\n"}},
        to);
}

// What the other formats' commands report; the formats themselves are the transfer library's
// to test.
TEST(Cli, EditorSnippetsAndBasFoldersReportWhatTheyLeftOutAndRewrote)
{
    qbx::test::FreshUserFolders from;
    makeLibrary("('Swap two', '''d', 'a = $b'), (NULL, '', ''), ('Plain', '''', 'dim x')");
    const QString json = from.dataHome() + "/vb.json", folder = from.dataHome() + "/bas";
    check({{{"export", json, "--format", "vscode"},
            0,
            "Exported 2 snippets to " + json + ".\nLeft out 1 row without a heading.\n"},
           {{"export", folder, "--format", "folder"},
            0,
            "Exported 2 snippets to " + folder + ".\nLeft out 1 row without a heading.\n"}},
          from);
    ASSERT_TRUE(QFile::link("/dev/zero", folder + "/zero.bas"));
    qbx::test::FreshUserFolders to;
    ASSERT_TRUE(quillbox::store::initLibrary(false).done());
    const QString edited = to.dataHome() + "/edited.code-snippets";
    ASSERT_TRUE(putFile(edited, R"({"Loop": {"body": ["For ${1:i} = 1 To 9"]}, "Plain": {"body": "Beep"},
        "JS": {"body": "x", "scope": "javascript"}})"));
    check({{{"import", folder},
            0,
            "Imported 2 snippets from " + folder
                + ".\nLeft out 1 entry that is not a regular file (a link, a folder, a device or a pipe).\n"},
           {{"import", edited, "--format", "vscode", "--on-taken", "rename"},
            0,
            "Imported 2 snippets from " + edited
                + ".\nRenamed 1 snippet whose heading is taken (--verbose names them).\nLeft out 1 snippet for other "
                  "languages than Visual Basic (--all-scopes takes them).\nKept the tab stops and placeholders of "
                  "1 snippet as blanks that Copy Code fills in.\n"},
           {{"import", json}, 3, "Taken in the library:\n  Swap two\n  Plain\n"}},
          to);
}

namespace {

// The JSON a command printed: one document on one line.
QJsonObject parsedJson(const Result &r)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_TRUE(error.error == QJsonParseError::NoError && r.out.endsWith('\n') && r.out.count('\n') == 1)
        << r.out.toStdString() << r.err.toStdString();
    return document.object();
}

QJsonValue jsonColumn(const QVariant &column)
{
    return column.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(column.toString());
}

} // namespace

TEST(Cli, JsonOutputHoldsEveryCharacterAsStoredAndGoesWithNoOtherForm)
{
    qbx::test::FreshUserFolders folders;
    ASSERT_TRUE(quillbox::store::initLibrary(false).done());
    const QString unit = QString(QChar(1));
    const std::vector<std::array<QVariant, 3>> rows = {
        {"Quote \"q\" and back\\slash", "'line one\r\n'two\ttab", "If a Then\r\n  b = \"x\"\r\nEnd If\r\n"},
        {"A" + unit + "B", QVariant(), "c" + QString(QChar(0x1f)) + "\b\f\x7f"},
        {"Größe 😀 \u2028 x", "", "x = \"é\" ' 中文"}};
    qbx::test::RawConnection raw(databasePath());
    for (const auto &row : rows)
        ASSERT_EQ(raw.run("INSERT INTO TABLE1 VALUES (?, ?, ?)", {row[0], row[1], row[2]}), QString());
    // Bytes that are no UTF-8, as another program may store them, still give valid JSON.
    ASSERT_EQ(raw.run("INSERT INTO TABLE1 VALUES (CAST(x'41ff42' AS TEXT), 'd', 'x')"), QString());

    EXPECT_EQ(parsedJson(runQuillbox({"list", "--json"}, folders)),
              (QJsonObject{{"headings", QJsonArray{rows[0][0].toString(), rows[1][0].toString(), rows[2][0].toString(),
                                                   "A\uFFFDB"}}}));
    for (const auto &row : rows)
        EXPECT_EQ(parsedJson(runQuillbox({"show", "--json", row[0].toString()}, folders)),
                  (QJsonObject{{"heading", jsonColumn(row[0])},
                               {"description", jsonColumn(row[1])},
                               {"code", jsonColumn(row[2])}}));
    // The hits, their lines and their ranks as the store's search gives them, in its order.
    const quillbox::store::SnippetLibrary library(databasePath());
    for (const QStringList &words : {QStringList{"x"}, {"größe"}, {"b"}, {"nowhere"}}) {
        const auto found =
            library.search(words.join(' '), quillbox::store::allSearchFields, quillbox::store::kEveryLine);
        QJsonArray hits;
        for (const auto &hit : found.hits)
            hits.append(QJsonObject{{"heading", hit.heading}, {"line", hit.line}, {"rank", hit.rank}});
        EXPECT_EQ(parsedJson(runQuillbox(QStringList{"search", "--json"} + words, folders)),
                  (QJsonObject{{"hits", hits}}))
            << words.join(' ').toStdString();
    }
    check({{{"list", "--json", "-0"}, 2, "quillbox list: --json cannot go with -0"},
           {{"show", "--crlf", "--json", "X"},
            2,
            "quillbox show: --json prints the columns as stored; it cannot go with --crlf"},
           {{"show", "--json", "--fill", "a=b", "X"}, 2, "it cannot go with --fill"},
           {{"show", "--json", "Nope"}, 1, "there is no code named \"Nope\""},
           {{"search", "--json"}, 2, "give one or more words to look for"}},
          folders);
}

TEST(Cli, EditorCommandsAreSplitAsAShellSplitsThem)
{
    const struct {
        QString command;
        QStringList words; // empty: refused
    } cases[] = {{"vi", {"vi"}},
                 {" \tcode  --wait ", {"code", "--wait"}},
                 {R"('/my tools/ed' "x y" z\ w)", {"/my tools/ed", "x y", "z w"}},
                 {R"(a"b\"c\d"'\' '')", {R"(ab"c\d\)", ""}},
                 {"'open", {}},
                 {"ed \"open", {}}};
    for (const auto &c : cases) {
        QStringList words;
        QString wrong;
        const bool read = quillbox::app::cli::splitCommand(c.command, words, wrong);
        EXPECT_EQ(read ? words : QStringList{wrong.isEmpty() ? "no reason" : "refused"},
                  c.words.isEmpty() ? QStringList{"refused"} : c.words)
            << c.command.toStdString();
    }
}

TEST(Cli, EditStoresOnlyWhatTheEditorChangedAndKeepsTheFileWhenNothingCanBeStored)
{
    qbx::test::FreshUserFolders folders;
    const QString tmp = folders.dataHome() + "/tmp", log = folders.dataHome() + "/args";
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // The editor: a script that works on its last argument, and notes its arguments.
    const auto editor = [&](const QString &name, const QByteArray &body) {
        const QString path = folders.dataHome() + "/" + name;
        EXPECT_TRUE(qbx::test::putFile(path, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + QFile::encodeName(log)
                                                 + "'\nfor f; do :; done\n" + body + "\n"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QByteArray quillbox = QFile::encodeName(qbx::test::binDir() + "/quillbox");
    const QString before = "Swap|plain desc|a = b\nb = t", other = "Other|'d|x";
    const struct {
        QByteArray body;
        int exitCode;
        QString says; // in the error output
        QString swap; // the row afterwards; empty when it is gone
        bool kept;
    } cases[] = {
        {":", 0, "quillbox edit: unchanged\n", before, false},
        // Only the code was changed: the description keeps its stored form, unmarked.
        {"sed -i 's/a = b/a = c/' \"$f\"", 0, "", "Swap|plain desc|a = c\r\nb = t", false},
        {"sed -i 's/: Swap/: Swap two/; s/plain/new/' \"$f\"", 0, "", "Swap two|'new desc|a = b\nb = t", false},
        {"sed -i 's/a = b/a = c/' \"$f\"; exit 3", 1, "the editor " + folders.dataHome() + "/ed.sh exited with 3",
         before, true},
        {"kill -9 $$", 1, "was ended by signal 9", before, true},
        {"sed -i 's/: Swap/: OTHER /' \"$f\"", 3, "quillbox edit: This Code Name Already Exists", before, true},
        {"printf 'x = 1\\n' > \"$f\"", 1, "the first line is not \"'Heading: ...\"", before, true},
        {"sed -i 's/Description: 1/Description: 9/' \"$f\"", 1, "does not say how many description lines", before,
         true},
        {"sed -i 's/a = b/a = c/' \"$f\"; '" + quillbox + "' delete Swap --yes", 1, "there is no code named \"Swap\"",
         "", true},
    };
    for (const auto &c : cases) {
        QFile::remove(databasePath());
        makeLibrary("('Swap', 'plain desc', 'a = b' || char(10) || 'b = t'), ('Other', '''d', 'x')");
        qputenv("EDITOR", QFile::encodeName(editor("ed.sh", c.body)));
        const Result r = runQuillbox({"edit", "Swap"}, folders);
        const QStringList files = QDir(tmp).entryList(QDir::Files);
        const QString path = tmp + "/" + files.value(0);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.body.constData() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        const QStringList rows = c.swap.isEmpty() ? QStringList{other} : QStringList{c.swap, other};
        EXPECT_EQ(storedRows(databasePath()), rows) << c.body.constData();
        EXPECT_EQ(files.size(), c.kept ? 1 : 0) << c.body.constData();
        // The file kept is named, is the user's alone, and is the folder format's.
        struct stat st {};
        if (c.kept) {
            EXPECT_TRUE(r.err.endsWith("the edited text is kept in " + path + "\n") && path.endsWith(".bas")
                        && ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0777) == 0600)
                << r.err.toStdString();
        }
        QFile::remove(path);
    }
    // $VISUAL comes before $EDITOR, and may hold arguments; the file comes after them.
    QFile::remove(databasePath());
    makeLibrary("('Swap', 'plain desc', 'x')");
    qputenv("VISUAL", "'" + QFile::encodeName(editor("my ed.sh", "sed -i 's/^x/y/' \"$f\"")) + "' --wait");
    qputenv("EDITOR", QFile::encodeName(editor("ed.sh", "exit 1")));
    const Result r = runQuillbox({"edit", "--", "Swap"}, folders);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(storedRows(databasePath()), QStringList{"Swap|plain desc|y"});
    EXPECT_TRUE(QRegularExpression("^--wait\\|" + QRegularExpression::escape(tmp) + "/quillbox-[^/|]+\\.bas\\|$")
                    .match(QString::fromUtf8(qbx::test::fileBytes(log)))
                    .hasMatch())
        << qbx::test::fileBytes(log).constData();
    check({{{"edit", "Nope"}, 1, "there is no code named \"Nope\""}}, folders);
    qputenv("VISUAL", "'unclosed");
    check({{{"edit", "Swap"}, 2, "quillbox edit: the editor's command \"'unclosed\" cannot be read"}}, folders);
    for (const char *name : {"VISUAL", "EDITOR", "TMPDIR"})
        qunsetenv(name);
    EXPECT_TRUE(QDir(tmp).isEmpty());
}
