/*
 * Drives the shared dialog helpers and compares what the user would see or the core would receive.
 * Tables of cases cover messages, path and text conversion and the dot in an address row; the busy
 * cursor and the commit of an open cell editor are checked step by step. The address row has to be
 * shown, active and focused before keys are sent to it.
 */
#include "DialogDriver.h"
#include "GuiTestSupport.h"

#include "common/gui/AddressFields.h"
#include "common/gui/BusyCursor.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace qs {
namespace {

TEST(Toolkit, MessageFunctionsTakeAnErrorTextAndShowOnlyAnError)
{
    struct Case {
        const char* name;
        // A plain function pointer lets both functions run through the same checks; the result
        // tells whether a message was shown.
        bool (*show)(const ErrorText&);
        ErrorText error;
        std::optional<ui::Message> shown;
    };
    const QString title = QStringLiteral("Firmware Strandel");
    const Case cases[] = {
        { "check, no error", ui::showCheckMessage, std::nullopt, std::nullopt },
        { "unhandled, no error", ui::showUnhandledError, std::nullopt, std::nullopt },
        { "check", ui::showCheckMessage, std::string("Value not valid"),
            ui::Message { ui::MessageKind::Check, QStringLiteral("Error"), QStringLiteral("Value not valid") } },
        { "unhandled, with its full stop", ui::showUnhandledError, std::string("Disk full"),
            ui::Message { ui::MessageKind::UnhandledError, title, QStringLiteral("Disk full.") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the count below does not include the message of the case
        // before.
        test::MessageCapture messages;
        EXPECT_EQ(c.show(c.error), c.shown.has_value());
        // Asserted, not expected, because element 0 is read next.
        ASSERT_EQ(messages.messages().size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(messages.messages()[0].kind, c.shown->kind);
            EXPECT_EQ(messages.messages()[0].caption, c.shown->caption);
            EXPECT_EQ(messages.messages()[0].text, c.shown->text);
        }
    }
}

TEST(Toolkit, PathsCrossAsBytesAndTextsAsUtf8)
{
    struct Case {
        std::string path;
        bool survivesQt;
    };
    const Case cases[] = {
        { "/srv/plant one", true }, { "/srv/pl\xc3\xa4nt", true }, // UTF-8
        { "/srv/ws\xff", false }, // never UTF-8
        { "/srv/pl\xe4nt", false }, // Latin-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ui::pathSurvivesQt(c.path), c.survivesQt);
        // The prediction must match the real round trip: a path with the byte FF does not come
        // back the same through a QString, while the QByteArray overload below keeps its bytes.
        EXPECT_EQ(ui::corePath(ui::qPath(c.path)) == c.path, c.survivesQt);
        EXPECT_EQ(ui::corePath(QByteArray::fromStdString(c.path)), c.path);
    }
    EXPECT_EQ(ui::qText("Pl\xc3\xa4nt"), QString::fromUtf8("Pl\xc3\xa4nt"));
    EXPECT_EQ(ui::coreText(QString::fromUtf8("Pl\xc3\xa4nt")), "Pl\xc3\xa4nt");
}

// "1.2.3.4." typed straight through a row of four fields.
TEST(Toolkit, DotMovesThroughAnAddressRowAndTheFourthFieldDecides)
{
    struct Case {
        const char* name;
        ui::LastFieldDot last;
        QString fourth;
    };
    const Case cases[] = {
        { "swallowed", ui::LastFieldDot::Swallowed, QStringLiteral("4") },
        { "typed", ui::LastFieldDot::Typed, QStringLiteral("4.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        std::array<QLineEdit*, 4> row {};
        for (QLineEdit*& field : row) {
            field = new QLineEdit(QStringLiteral("0"), &window);
            layout->addWidget(field);
        }
        ui::useDotToAdvance(row, c.last);
        window.show();
        test::activate(window);
        row[0]->setFocus();
        // Here the test selects the "0" itself; in the later fields the move by dot has to do it,
        // or typing "2" would leave the "0" beside it.
        row[0]->selectAll();
        test::typeOnKeyboard(window, QStringLiteral("1.2.3.4."));
        EXPECT_EQ(row[0]->text(), QStringLiteral("1"));
        EXPECT_EQ(row[1]->text(), QStringLiteral("2")); // the "0" was selected and typed over
        EXPECT_EQ(row[2]->text(), QStringLiteral("3"));
        // The final dot arrives in the fourth field after "4": Swallowed leaves "4", Typed leaves
        // "4.".
        EXPECT_EQ(row[3]->text(), c.fourth);
        EXPECT_EQ(window.focusWidget(), row[3]); // never past the row
    }
}

TEST(Toolkit, BusyCursorLastsAsLongAsItsScope)
{
    // A cursor left over from earlier would make the checks below meaningless, so the test stops
    // here.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        const ui::BusyCursor busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Toolkit, CommitOpenEditorTakesTheTextBeingTyped)
{
    QStandardItemModel model(2, 2);
    QTableView view;
    view.setModel(&model);
    view.show();
    // StayOpen leaves the cell in editing, so the text is in the editor while the model cell is
    // still empty.
    test::typeCell(view, 1, 1, QStringLiteral("typed, not yet entered"), test::CellEnd::StayOpen);
    ASSERT_NE(view.indexWidget(model.index(1, 1)), nullptr);
    EXPECT_EQ(model.index(1, 1).data().toString(), QString());

    ui::commitOpenEditor(view);
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("typed, not yet entered"));
    // The editor may go away only when events are processed, so this waits instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.indexWidget(model.index(1, 1)) == nullptr; }));
    ui::commitOpenEditor(view); // nothing open: nothing happens
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("typed, not yet entered"));
}

} // namespace
} // namespace qs
