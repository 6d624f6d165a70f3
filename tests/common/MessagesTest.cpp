/*
 * Checks how messages and questions reach the user by two routes: a live MessageCapture records
 * them, and without one they open as modal boxes that the test must answer. One table drives both
 * routes, so captions and texts have to agree. For a real box the handler is registered with
 * whenModal first, because the call that opens the box returns only once it is closed.
 */
#include "DialogDriver.h"
#include "GuiTestSupport.h"

#include "common/gui/Messages.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qs {
namespace {

using ui::MessageKind;

struct KindCase {
    const char* name;
    void (*show)(const QString&);
    const char* text;
    MessageKind kind;
    const char* caption;
    const char* shownText;
    QMessageBox::Icon icon;
};

// By character code, "Disk full" ends in l (108), above the full stop (46), and gains one; "Done."
// ends in the stop itself and "Failed (x)" in a bracket (41), so neither does. Check and plain
// texts stay unchanged even after a letter.
const KindCase kKinds[] = {
    { "check", ui::showCheckMessage, "Value not valid", MessageKind::Check, "Error", "Value not valid",
        QMessageBox::Critical },
    { "plain", ui::showPlainMessage, "Project not valid", MessageKind::Plain, "Firmware Strandel", "Project not valid",
        QMessageBox::NoIcon },
    { "unhandled", ui::showUnhandledError, "Disk full", MessageKind::UnhandledError, "Firmware Strandel", "Disk full.",
        QMessageBox::Critical },
    // The full stop is added only after a character that sorts after ".".
    { "unhandled ending in a stop", ui::showUnhandledError, "Done.", MessageKind::UnhandledError, "Firmware Strandel",
        "Done.", QMessageBox::Critical },
    { "unhandled ending in a bracket", ui::showUnhandledError, "Failed (x)", MessageKind::UnhandledError,
        "Firmware Strandel", "Failed (x)", QMessageBox::Critical },
};

TEST(Messages, ReachTheSinkWithTheirKindCaptionAndText)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        test::MessageCapture capture;
        c.show(QString::fromLatin1(c.text));
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].kind, c.kind);
        EXPECT_EQ(capture.messages()[0].caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(capture.messages()[0].text, QString::fromLatin1(c.shownText));
    }
}

TEST(Messages, AreModalBoxesWithOneOkButtonWhenNothingCaptures)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        // The checks live in the handler, so without this flag a box that never opened would pass
        // unnoticed.
        bool seen = false;
        test::whenModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.caption));
            EXPECT_EQ(box->text(), QString::fromLatin1(c.shownText));
            EXPECT_EQ(box->icon(), c.icon);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            // Closes the box, which lets the blocked show call below return.
            QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        });
        c.show(QString::fromLatin1(c.text));
        EXPECT_TRUE(seen);
    }
}

TEST(Messages, QuestionReachesTheSinkAndTakesTheChosenAnswer)
{
    test::MessageCapture capture;
    // With no answer set, a captured question comes back as GoBack, so nothing is confirmed by
    // accident.
    EXPECT_EQ(ui::askToConfirm(QStringLiteral("Rows 4 to 10 will go."), QStringLiteral("Save")), ui::Answer::GoBack);
    capture.answerWith(ui::Answer::Confirm);
    EXPECT_EQ(ui::askToConfirm(QStringLiteral("Again?"), QStringLiteral("Save")), ui::Answer::Confirm);
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].kind, MessageKind::Question);
    EXPECT_EQ(capture.messages()[0].caption, QStringLiteral("Firmware Strandel"));
    EXPECT_EQ(capture.messages()[0].text, QStringLiteral("Rows 4 to 10 will go.")); // no full stop added
}

TEST(Messages, QuestionBoxDefaultsToGoBack)
{
    struct Case {
        const char* name;
        void (*answer)(QMessageBox&);
        ui::Answer expected;
    };
    // The keys go to the box, not to a button, so they test its default and escape handling. Each
    // answer must close the box, or askToConfirm would not return.
    const Case cases[] = {
        { "Return takes the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
            ui::Answer::GoBack },
        { "Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, ui::Answer::GoBack },
        { "the close button", [](QMessageBox& box) { box.close(); }, ui::Answer::GoBack },
        { "a click on the confirm button",
            [](QMessageBox& box) { QTest::mouseClick(box.buttons().front(), Qt::LeftButton); }, ui::Answer::Confirm },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        test::whenModal([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Firmware Strandel"));
            EXPECT_EQ(box->text(), QStringLiteral("Drop them?"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            ASSERT_EQ(box->buttons().size(), 2);
            // The confirm label is the caller's second argument; the caller does not supply "Go
            // back".
            EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("Save"));
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Go back"));
            c.answer(*box);
        });
        EXPECT_EQ(ui::askToConfirm(QStringLiteral("Drop them?"), QStringLiteral("Save")), c.expected);
        EXPECT_TRUE(seen);
    }
}

// The last resort for what nobody expected: Application::notify hands any
// exception that escapes an event handler to this one handler.
TEST(ErrorHandler, ShowsTheCurrentExceptionAsAnUnhandledError)
{
    test::MessageCapture capture;
    try {
        throw std::runtime_error("Key not handled");
    } catch (...) {
        // The handler takes no argument and looks up the exception itself, so it has to be called
        // while the catch block is still handling it.
        ui::reportCurrentException();
    }
    try {
        // An int carries no message text, so this reaches the fallback wording.
        throw 42;
    } catch (...) {
        ui::reportCurrentException();
    }
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_EQ(capture.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_EQ(capture.messages()[0].caption, QStringLiteral("Firmware Strandel"));
    // "Key not handled" ends in a letter and gains its stop by the rule traced in the table.
    EXPECT_EQ(capture.texts(),
        (std::vector<QString> { QStringLiteral("Key not handled."), QStringLiteral("Unknown error.") }));
}

} // namespace
} // namespace qs
