// The window as a whole: what each action mode shows and enables, Cancel, the empty library,
// About, Exit and help.

#include "window/windowtesting.h"

#include "window/frmabout.h"
#include "window/helpwindow.h"

#include <QDir>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTimer>

#include <fstream>

using namespace quillbox;
using namespace quillbox::window;
using namespace quillbox::test;

namespace {

// Opens About from the menu and closes it with OK: its title and labels, no line cut short.
QStringList aboutSays(frmAddIn *form)
{
    QStringList says;
    QPointer<frmAbout> about;
    QTimer::singleShot(0, [&] {
        about = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        ASSERT_TRUE(about);
        says = {about->windowTitle(), about->lblTitle->text(), about->lblVersion->text(), about->lblDisclaimer->text()};
        for (const QLabel *label : about->findChildren<QLabel *>()) {
            const int room = label->wordWrap() ? INT_MAX : label->contentsRect().width();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room) << label->objectName().toStdString();
        }
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    });
    form->mnuAbout->trigger();
    EXPECT_TRUE(about.isNull()) << "the dialog was shown, and unloaded once closed";
    return says;
}

} // namespace

TEST_F(WindowTest, EachModeShowsItsOwnControlsOrSaysTheLibraryIsEmpty)
{
    open({{"Swap", "' Exchanges", "t = a"}, {" Centre ", "' Mid-screen", "Me.Move 0, 0"}, {"Other", "' x", "y"}});
    EXPECT_TRUE(seen(form).isEmpty()) << "the window starts idle";
    const std::pair<const char *, QStringList> modes[] = {
        {"tbAdd",
         {"Command2", "Command3", "Label1", "Label2", "Label3", "Label4=Add New Code", "Rich1='", "Rich2=", "Text1="}},
        {"tbModify",
         {"Combo1=/3", "Command2", "Command4:off", "Label1", "Label2", "Label3", "Label4=Modify Code", "Rich1='",
          "Rich2="}},
        {"tbDelete", {"Combo1=/3", "Command2", "Command5:off", "Label1", "Label3", "Label4=Delete Code", "Rich3="}},
        {"tbGenerate", {"Combo1=/3", "Command2", "Command6:off", "Label1", "Label3", "Label4=Generate Code", "Rich3="}},
    };
    for (const auto &[key, controls] : modes) {
        form->mnuAdd->trigger(); // entered from another mode, with something typed there
        QTest::keyClicks(form->Text1, QStringLiteral("left over"));
        QTest::keyClicks(form->Rich2, QStringLiteral("left over"));
        toolbar(key);
        EXPECT_EQ(seen(form), controls);
        click(form->Command2);
        EXPECT_TRUE(seen(form).isEmpty()) << "Cancel returns to idle from " << key;
    }
    EXPECT_TRUE(said().isEmpty());
    libraryRows(QStringLiteral("DELETE FROM TABLE1")); // another program empties the library
    for (const char *key : {"tbModify", "tbDelete", "tbGenerate"}) {
        form->mnuAdd->trigger();
        toolbar(key);
        EXPECT_EQ(said(), QStringList{"No Code has been added yet to the database. Please Add some code first before "
                                      "performing this action"});
        EXPECT_TRUE(seen(form).isEmpty()) << key;
    }
}

TEST_F(WindowTest, AboutExitAndHelpLeaveTheWindowAsItWas)
{
    open({});
    form->mnuAdd->trigger();
    QTest::keyClicks(form->Text1, QStringLiteral("typed"));
    const QStringList before = seen(form);
    EXPECT_EQ(aboutSays(form).mid(0, 3), QStringList({"About Quillbox", "Quillbox", "Version 1.0"}));
    // Help: a missing file is told, then the page in the same window.
    QFile::remove(store::helpFilePath());
    toolbar("tbHelp");
    HelpWindow *help = form->helpWindow();
    ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
    EXPECT_EQ(help->browser()->toPlainText(), QStringLiteral("The help file %1 could not be opened: there is no such "
                                                             "file.\n\nRun \"quillbox init\" to create it.")
                                                  .arg(QDir::toNativeSeparators(store::helpFilePath())));
    std::ofstream(QFile::encodeName(store::helpFilePath()).toStdString()) << "<h1>Contents</h1><p>Text</p>";
    form->mnuContents->trigger();
    EXPECT_EQ(form->helpWindow(), help);
    EXPECT_EQ(help->browser()->toPlainText(), QStringLiteral("Contents\nText"));
    // The keys that close it, pressed in the page.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        form->mnuContents->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        QTest::keyClick(help->browser(), key.key(), key.keyboardModifiers());
        EXPECT_FALSE(help->isVisible()) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(seen(form), before);
    // Exit hides the window; shown again, it is as it was left.
    toolbar("tbExit");
    EXPECT_FALSE(form->isVisible());
    form->show();
    EXPECT_EQ(seen(form), before);
}

TEST_F(WindowTest, AQuestionIsAnsweredByYesOrNoOnlyWhileEscAndClosingDoNothing)
{
    open({});
    MessageService::setResponder(nullptr);
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box && !(box->windowFlags() & Qt::WindowCloseButtonHint)) << "no box, or a close box on it";
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(box->close());
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
    EXPECT_EQ(MessageService::show(form, "Add more?", MsgButtons::YesNo), vbYes) << "Esc or closing answered";
}

TEST_F(WindowTest, ALibraryOnAServerIsNamedInTheTitleTheStatusBarAndAboutWithoutItsPassword)
{
    qputenv("QUILLBOX_LIBRARY", "postgresql://ann:secret@db.example:5433/team");
    open({});
    const QString about = aboutSays(form).value(3);
    qunsetenv("QUILLBOX_LIBRARY");
    const QString library = "postgresql://ann@db.example:5433/team";
    EXPECT_EQ(QStringList({form->windowTitle(), form->StatusBar1->textPanel()->text(), about}),
              QStringList({"Quillbox ver 1.0 - " + library, "Library: " + library, "Library: " + library}));
}

// Started for the first time, with no library folder, the window makes the library as
// quillbox init does. A library file missing from its folder is made only when the user says
// so: it may be on a disk that is not mounted.
TEST_F(WindowTest, AFirstStartMakesTheLibraryAndAMissingFileIsMadeOnlyOnYes)
{
    ASSERT_FALSE(QFileInfo::exists(store::libraryFolder()));
    form = new frmAddIn;
    EXPECT_TRUE(QFileInfo::exists(store::databasePath()) && QFileInfo::exists(store::helpFilePath()));
    EXPECT_EQ(form->StatusBar1->textPanel()->text(),
              "Created an empty snippet library in " + QDir::toNativeSeparators(store::libraryFolder()) + ".");
    const QString empty =
        "No Code has been added yet to the database. Please Add some code first before performing this action";
    toolbar("tbGenerate");
    EXPECT_EQ(said(), QStringList{empty});
    ASSERT_TRUE(QFile::remove(store::databasePath()));
    form->StatusBar1->textPanel()->clear();
    for (const int answer : {vbNo, vbYes}) {
        answers = {answer};
        toolbar("tbGenerate");
        EXPECT_EQ(said(), QStringList{"[Yes/No*] The snippet library " + QDir::toNativeSeparators(store::databasePath())
                                      + " was not found. Do you want to create an empty library there?"});
        EXPECT_EQ(QFileInfo::exists(store::databasePath()), answer == vbYes);
        EXPECT_EQ(form->StatusBar1->textPanel()->text().isEmpty(), answer == vbNo);
    }
}
