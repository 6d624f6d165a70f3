/*
 * Drives the communication settings dialog as a user does, with clicks, typed text and shortcuts,
 * then checks the widgets, the recorded messages and the project's settings file. One dialog lives
 * through a whole test and reads the file at each showing, so a test prepares the file first,
 * calls show(), edits, and leaves by OK, Cancel, Escape or close. Messages are collected in
 * m_messages instead of waiting for a user. Questions get the answer set beforehand through
 * answerWith(), and without one the dialog is told to go back.
 */
#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"

#include "common/Error.h"
#include "settings/CommSettings.h"
#include "settings/gui/SettingsDialog.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace qs {
namespace {

using test::click;
using test::SettingsXml;

// Object names of the twelve address edits, in rows of four for IP address, subnet mask and
// gateway.
const char* const kOctetEdits[] = { "E_IP1", "E_IP2", "E_IP3", "E_IP4", "E_SM1", "E_SM2", "E_SM3", "E_SM4", "E_GAT1",
    "E_GAT2", "E_GAT3", "E_GAT4" };

class SettingsDialogTest : public test::DialogTest {
protected:
    // Asks the workspace at each call, so the path follows the current project and differs before
    // and after createProject().
    const std::string& file() const { return m_workspace.ParGenFile; }
    // Turns the reference from test::child into a pointer, which the QTest mouse and key functions
    // take. The default type is enough where only geometry, parent or focus matter.
    template <typename T = QWidget> T* widget(const char* name) const { return &test::child<T>(m_dialog, name); }
    QLineEdit* edit(const char* name) const { return widget<QLineEdit>(name); }
    QComboBox* baud() const { return widget<QComboBox>("CB_DNET_Baud"); }
    QString text(const char* name) const { return edit(name)->text(); }

    void show()
    {
        // open() returns at once, where exec() would block the test until the dialog closes.
        m_dialog.open();
        // Focus and keys depend on the window being active. A failed ASSERT here leaves only this
        // helper; the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }
    // Replaces an edit's text as the user does: click, select all, type.
    void type(const char* name, const QString& typed) { test::typeInto(m_dialog, name, typed); }
    // Keys go where the focus is at each press, as from a keyboard.
    void typeOnKeyboard(const QString& keys) { test::typeOnKeyboard(m_dialog, keys); }

    // Demands exactly one message and then empties the record, so the next call counts from zero
    // and several steps of a test can each be checked on their own.
    void expectOneMessage(ui::MessageKind kind, const QString& text)
    {
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, kind);
        EXPECT_EQ(m_messages.messages()[0].text, text);
        m_messages.clear();
    }

    // The workspace comes from the base class, so it exists before the dialog is built and
    // outlasts it.
    SettingsDialog m_dialog { m_workspace };
};

TEST_F(SettingsDialogTest, HasItsCaptionLookAndLayout)
{
    show();
    EXPECT_EQ(m_dialog.objectName(), QStringLiteral("Fpargen"));
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("SET COMMUNICATION"));
    EXPECT_EQ(m_dialog.size(), QSize(250, 395));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize());
    EXPECT_TRUE(m_dialog.windowFlags().testFlag(Qt::Tool));
    // The title bar offers no close button, but close() still works and is covered by the test for
    // leaving with edits.
    EXPECT_FALSE(m_dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(m_dialog.palette().color(QPalette::Window), QColor(0xF8, 0xF7, 0xED));
    EXPECT_EQ(m_dialog.palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(m_dialog.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(m_dialog.font().pointSize(), 8);

    struct Place {
        const char* name;
        QRect geometry; // within its group box, or the client area
        const char* text;
    };
    // Positions are relative to the parent, so edits in both groups start from their own group's
    // corner. The four address columns lie 56 pixels apart, at x = 8, 64, 120 and 176; one edit of
    // each column is listed.
    const Place places[] = {
        { "ethernetGroup", { 8, 8, 233, 249 }, " EtherNet/IP " },
        { "deviceNetGroup", { 8, 266, 233, 71 }, " DeviceNet Master " },
        { "ipAddressLabel", { 8, 24, 120, 13 }, "IP ADDRESS" },
        { "subnetMaskLabel", { 8, 72, 120, 13 }, "SUBNET Mask" },
        { "CB_EN_GAT", { 8, 119, 97, 17 }, "GATEWAY" },
        { "E_IP1", { 8, 40, 49, 21 }, nullptr },
        { "E_IP4", { 176, 40, 49, 21 }, nullptr },
        { "E_SM2", { 64, 88, 49, 21 }, nullptr },
        { "E_GAT3", { 120, 136, 49, 21 }, nullptr },
        { "ipDot1", { 59, 44, 4, 13 }, "." },
        { "gatewayDot3", { 171, 140, 4, 13 }, "." },
        { "portLabel", { 8, 176, 125, 13 }, "Port" },
        { "inputSizeLabel", { 8, 200, 125, 13 }, "Number Byte Input" },
        { "outputSizeLabel", { 8, 224, 125, 13 }, "Number Byte Output" },
        { "E_PORT", { 136, 168, 89, 21 }, nullptr },
        { "E_NumByte_IN", { 136, 192, 89, 21 }, nullptr },
        { "E_NumByte_OUT", { 136, 216, 89, 21 }, nullptr },
        { "deviceIdLabel", { 8, 24, 120, 13 }, "ID Device" },
        { "baudRateLabel", { 8, 48, 120, 13 }, "Baudrate" },
        { "E_DNET_ID", { 136, 16, 89, 21 }, nullptr },
        { "CB_DNET_Baud", { 136, 40, 89, 21 }, nullptr },
        { "bitbtn1", { 36, 355, 77, 23 }, "OK" },
        { "bitbtn2", { 140, 355, 77, 23 }, "Cancel" },
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const QWidget* shown = widget(place.name);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->geometry(), place.geometry);
        // A null text marks the edits and the combo box, whose content is a setting and is checked
        // elsewhere.
        if (place.text == nullptr)
            continue;
        // A group box keeps its caption in the "title" property, the labels and buttons in "text";
        // reading by property name lets one loop serve both.
        const char* property = qobject_cast<const QGroupBox*>(shown) != nullptr ? "title" : "text";
        EXPECT_EQ(shown->property(property).toString(), QString::fromLatin1(place.text));
    }
    // Geometry alone does not tell which box an edit sits in, since it is relative to the parent,
    // so the parents are checked too.
    for (const char* name : kOctetEdits)
        EXPECT_EQ(widget(name)->parentWidget(), widget("ethernetGroup")) << name;
    EXPECT_EQ(widget("E_DNET_ID")->parentWidget(), widget("deviceNetGroup"));
    // The port is shown but cannot be edited here, which is also why Tab passes over it.
    EXPECT_FALSE(edit("E_PORT")->isEnabled());
    EXPECT_TRUE(edit("E_GAT1")->isEnabled()); // whatever the check box says
    EXPECT_FALSE(baud()->isEditable());
    // The position in this list is the number stored as DNET_BAUD: 0 is 125K, 1 is 250K and 2 is
    // 500K.
    ASSERT_EQ(baud()->count(), 3);
    EXPECT_EQ(baud()->itemText(0), QStringLiteral("125K"));
    EXPECT_EQ(baud()->itemText(1), QStringLiteral("250K"));
    EXPECT_EQ(baud()->itemText(2), QStringLiteral("500K"));
}

TEST_F(SettingsDialogTest, TabGoesThroughTheControlsInItsOrderSkippingThePort)
{
    show();
    ASSERT_EQ(m_dialog.focusWidget(), widget("E_DNET_ID")); // the first in the order has the focus
    // The list starts with the control after the device ID and ends with the device ID itself, so
    // its nineteen presses go once round the whole ring.
    const QStringList expected = {
        QStringLiteral("CB_DNET_Baud"),
        QStringLiteral("bitbtn1"),
        QStringLiteral("bitbtn2"),
        QStringLiteral("E_IP1"),
        QStringLiteral("E_IP2"),
        QStringLiteral("E_IP3"),
        QStringLiteral("E_IP4"),
        QStringLiteral("E_SM1"),
        QStringLiteral("E_SM2"),
        QStringLiteral("E_SM3"),
        QStringLiteral("E_SM4"),
        QStringLiteral("E_GAT1"),
        QStringLiteral("E_GAT2"),
        QStringLiteral("E_GAT3"),
        QStringLiteral("E_GAT4"),
        QStringLiteral("CB_EN_GAT"),
        QStringLiteral("E_NumByte_IN"),
        QStringLiteral("E_NumByte_OUT"),
        QStringLiteral("E_DNET_ID"),
    };
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, so one wrong step shifts
        // the rest of the visited names.
        QTest::keyClick(m_dialog.focusWidget(), Qt::Key_Tab);
        visited << m_dialog.focusWidget()->objectName();
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(SettingsDialogTest, AProjectWithoutAFileShowsTheDefaults)
{
    show();
    const std::pair<const char*, const char*> shown[] = {
        { "E_IP1", "192" },
        { "E_IP2", "168" },
        { "E_IP3", "0" },
        { "E_IP4", "5" },
        { "E_SM1", "255" },
        { "E_SM2", "255" },
        { "E_SM3", "255" },
        { "E_SM4", "0" },
        { "E_GAT1", "192" },
        { "E_GAT2", "168" },
        { "E_GAT3", "0" },
        { "E_GAT4", "1" },
        { "E_PORT", "44818" },
        { "E_NumByte_IN", "20" },
        { "E_NumByte_OUT", "20" },
        { "E_DNET_ID", "0" },
    };
    // These are the same defaults the loader gives for a missing file, here as the user sees them.
    for (const auto& [name, value] : shown)
        EXPECT_EQ(text(name), QString::fromLatin1(value)) << name;
    EXPECT_FALSE(widget<QCheckBox>("CB_EN_GAT")->isChecked());
    EXPECT_EQ(baud()->currentText(), QStringLiteral("500K"));
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(std::filesystem::exists(file())); // nothing written by opening
}

TEST_F(SettingsDialogTest, DotIsNeverEnteredAndMovesAlongItsRowOnly)
{
    struct Case {
        const char* from;
        const char* focusAfter;
    };
    // In the first three edits of a row the dot moves to the next edit; in the fourth the focus
    // stays, so E_IP4 does not lead into E_SM1.
    const Case cases[] = {
        { "E_IP2", "E_IP3" },
        { "E_IP4", "E_IP4" },
        { "E_SM1", "E_SM2" },
        { "E_SM4", "E_SM4" },
        { "E_GAT3", "E_GAT4" },
        { "E_GAT4", "E_GAT4" },
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The edit holds exactly "7" before the dot, so a dot that got in would show as "7.".
        type(c.from, QStringLiteral("7"));
        QTest::keyClick(edit(c.from), '.');
        EXPECT_EQ(text(c.from), QStringLiteral("7"));
        EXPECT_EQ(m_dialog.focusWidget(), widget(c.focusAfter));
    }
    // Elsewhere the dot is typed like any other key.
    type("E_NumByte_IN", QStringLiteral("2.5"));
    type("E_DNET_ID", QStringLiteral("1."));
}

TEST_F(SettingsDialogTest, AnAddressTypesStraightThroughItsRow)
{
    show();
    // The next edit's text is selected as the dot moves there, so it is typed over.
    QTest::mouseClick(edit("E_IP1"), Qt::LeftButton);
    // With 192 selected, the first key replaces it.
    QTest::keyClick(edit("E_IP1"), Qt::Key_A, Qt::ControlModifier);
    // Traced through: 127 replaces 192, the dot selects 168 and 0 replaces it, the next dot leads
    // to the third edit and another 0, and 9 replaces 5 in the last one. The final dot is neither
    // entered nor moves the focus.
    typeOnKeyboard(QStringLiteral("127.0.0.9."));
    EXPECT_EQ(text("E_IP1"), QStringLiteral("127"));
    EXPECT_EQ(text("E_IP2"), QStringLiteral("0"));
    EXPECT_EQ(text("E_IP3"), QStringLiteral("0"));
    EXPECT_EQ(text("E_IP4"), QStringLiteral("9"));
    EXPECT_EQ(text("E_SM1"), QStringLiteral("255")); // never into the next row
    // Letters and blanks are typed; the checks catch them.
    typeOnKeyboard(QStringLiteral(" a"));
    // The letters landed behind the 9, which shows that the focus was still in E_IP4 and nothing
    // was selected after the final dot.
    EXPECT_EQ(text("E_IP4"), QStringLiteral("9 a"));
}

TEST_F(SettingsDialogTest, ARefusedCheckShowsItsMessageAndLeavesInputAndFocus)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> typed;
        const char* message;
    };
    // In the first case the device ID is typed first, yet IP1 is reported: the order of the checks
    // decides, not the order of typing. The second case shows that the gateway is checked even
    // while its box is cleared.
    const Case cases[] = {
        { "only the first failure", { { "E_DNET_ID", "64" }, { "E_IP1", "256" } },
            "Error!! EtherNet/IP IP1 must be between 0 and 255. " },
        { "gateway checked with the box cleared", { { "E_GAT3", "" } },
            "Error!! EtherNet/IP Gateway 3 must be between 0 and 255. " },
        { "trailing blank", { { "E_SM2", "12 " } }, "Error!! EtherNet/IP SubNet Mask 2 must be between 0 and 255. " },
        { "input size", { { "E_NumByte_IN", "501" } },
            "Error!! EtherNet/IP Number Byte Input must be between 0 and 500. " },
        { "node address", { { "E_DNET_ID", "x" } }, "Error!! The DeviceNet Device ID must be between 0 and 63. " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        ASSERT_FALSE(widget<QCheckBox>("CB_EN_GAT")->isChecked());
        for (const auto& [name, value] : c.typed)
            type(name, QString::fromLatin1(value));
        // Remembered before the key press, because the focus has to stay in the last field typed
        // into and not jump to the one that failed.
        QWidget* focused = m_dialog.focusWidget();
        test::press(m_dialog, Qt::Key_Return); // OK through the keyboard, from the field that has the focus
        expectOneMessage(ui::MessageKind::Check, QString::fromLatin1(c.message));
        EXPECT_EQ(m_messages.messages().size(), 0u);
        EXPECT_TRUE(m_dialog.isVisible());
        EXPECT_EQ(m_dialog.focusWidget(), focused);
        for (const auto& [name, value] : c.typed)
            EXPECT_EQ(text(name), QString::fromLatin1(value)) << name;
        // The checks come before any writing, so a refused OK does not even create the file.
        EXPECT_FALSE(std::filesystem::exists(file()));
        // Cancel drops the typed texts, so the next case starts from the defaults again.
        click(m_dialog, "bitbtn2");
        ASSERT_FALSE(m_dialog.isVisible());
    }
}

TEST_F(SettingsDialogTest, CheckMessageHasTheErrorCaption)
{
    show();
    type("E_IP1", QStringLiteral("256"));
    click(m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].caption, QStringLiteral("Error"));
}

TEST_F(SettingsDialogTest, AStoredPortThatFailsKeepsOkFailingUntilCancel)
{
    struct Case {
        const char* port;
        const char* message;
    };
    // The first port lies within the range but is the one excluded number; the second is no
    // number. The port edit is disabled, so the user cannot correct either in this window.
    const Case cases[] = {
        { "10000", "Error!! EtherNet/IP Port must be different to 10000. " },
        { "port", "Error!! EtherNet/IP Port must be between 0 and 65535. " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const std::string stored = SettingsXml({ { "Eth_PORT", c.port } }).text();
        test::writeFile(file(), stored);
        show();
        EXPECT_EQ(text("E_PORT"), QString::fromLatin1(c.port));
        // The second attempt shows that a refusal leaves nothing behind that would let the next OK
        // through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            click(m_dialog, "bitbtn1");
            expectOneMessage(ui::MessageKind::Check, QString::fromLatin1(c.message));
            EXPECT_TRUE(m_dialog.isVisible());
        }
        click(m_dialog, "bitbtn2");
        EXPECT_FALSE(m_dialog.isVisible());
        EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
        // The stored text has a single element, so any save would show: it would write all
        // eighteen.
        EXPECT_EQ(test::readFile(file()), stored);
    }
}

TEST_F(SettingsDialogTest, OkSavesTheTextsExactlyAsTypedAndCloses)
{
    show();
    type("E_IP3", QStringLiteral(" 12")); // a leading blank passes and stays
    type("E_IP4", QStringLiteral("$FF"));
    type("E_SM4", QStringLiteral("-0"));
    type("E_GAT1", QStringLiteral("127"));
    type("E_NumByte_OUT", QStringLiteral("007"));
    type("E_DNET_ID", QStringLiteral("63"));
    QTest::mouseClick(widget("CB_EN_GAT"), Qt::LeftButton);
    baud()->setFocus();
    // The default is index 2, so one step up selects index 1.
    QTest::keyClick(baud(), Qt::Key_Up); // "250K"
    click(m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);

    // Looks at the raw file, so the blank is known to be written and not just restored by loading.
    EXPECT_NE(test::readFile(file()).find("<Eth_IP3> 12</Eth_IP3>"), std::string::npos);
    // Starts from the defaults, so the fields that were not touched have to be saved with their
    // default values too.
    CommSettings expected;
    expected.Eth_IP3 = " 12";
    expected.Eth_IP4 = "$FF";
    expected.Eth_SM4 = "-0";
    expected.Eth_GAT1 = "127";
    expected.Eth_EN_GAT = true;
    expected.Eth_NumByte_OUT = "007";
    expected.DNET_DEV_ID = "63";
    expected.DNET_BAUD = 1;
    const CommSettingsLoad saved = loadCommSettings(file());
    EXPECT_FALSE(saved.error);
    // Compares whole records with their own equality operator, unlike the dumps used in the tests
    // of the loader.
    EXPECT_TRUE(saved.settings == expected);

    show(); // and shows them again
    EXPECT_EQ(text("E_IP3"), QStringLiteral(" 12"));
    EXPECT_TRUE(widget<QCheckBox>("CB_EN_GAT")->isChecked());
    EXPECT_EQ(baud()->currentText(), QStringLiteral("250K"));
}

TEST_F(SettingsDialogTest, NoBaudSelectionPassesAndIsSavedAsMinusOne)
{
    test::writeFile(file(), SettingsXml({ { "DNET_BAUD", "-1" } }).text());
    show();
    // An index of -1 is Qt's way of saying that a combo box has no selection, so the stored number
    // maps directly onto the widget.
    EXPECT_EQ(baud()->currentIndex(), -1);
    EXPECT_TRUE(baud()->currentText().isEmpty());
    click(m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    // OK must not pick a rate on the user's behalf; the missing selection goes back to the file as
    // it came.
    EXPECT_NE(test::readFile(file()).find("<DNET_BAUD>-1</DNET_BAUD>"), std::string::npos);
}

TEST_F(SettingsDialogTest, CancelWritesNothingAndReopeningShowsTheFileAgain)
{
    const std::string stored = SettingsXml({ { "Eth_IP4", "9" } }).text();
    test::writeFile(file(), stored);
    show();
    EXPECT_EQ(text("E_IP4"), QStringLiteral("9"));
    // An edit, a field of the other group and the check box are all changed, so the reopening
    // below has each kind of control to restore.
    type("E_IP4", QStringLiteral("10"));
    type("E_DNET_ID", QStringLiteral("5"));
    QTest::mouseClick(widget("CB_EN_GAT"), Qt::LeftButton);
    click(m_dialog, "bitbtn2");
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    EXPECT_EQ(test::readFile(file()), stored);

    // The dialog object is the same as before, so the old values can only return by reading the
    // file again.
    show();
    EXPECT_EQ(text("E_IP4"), QStringLiteral("9"));
    EXPECT_EQ(text("E_DNET_ID"), QStringLiteral("0"));
    EXPECT_FALSE(widget<QCheckBox>("CB_EN_GAT")->isChecked());

    // Escape without edits closes at once.
    QTest::keyClick(edit("E_IP4"), Qt::Key_Escape);
    // With nothing changed since loading there is nothing to discard, hence no question.
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_TRUE(m_messages.messages().empty());
}

TEST_F(SettingsDialogTest, EscapeOrCloseWithEditsAsksBeforeDiscardingCancelNever)
{
    const std::string stored = SettingsXml({ { "Eth_IP4", "9" } }).text();
    test::writeFile(file(), stored);
    // Both ways out have to ask in the same manner, so one sequence runs for each.
    for (const bool byEscape : { true, false }) {
        show();
        type("E_IP4", QStringLiteral("11"));
        const auto leave = [&] {
            if (byEscape)
                QTest::keyClick(edit("E_IP4"), Qt::Key_Escape);
            else
                m_dialog.close();
        };
        // No answer has been set, so the question is answered with going back: the dialog stays
        // and keeps the typed 11.
        leave();
        expectOneMessage(ui::MessageKind::Question, QStringLiteral("Discard your changes?"));
        EXPECT_TRUE(m_dialog.isVisible());
        EXPECT_EQ(text("E_IP4"), QStringLiteral("11"));

        // Typing back what was loaded is no edit.
        type("E_IP4", QStringLiteral("9"));
        // Edits are found by comparing with the loaded values, not by remembering that a key was
        // pressed: 9, then 11, then 9 again counts as unchanged.
        leave();
        EXPECT_TRUE(m_messages.messages().empty());
        EXPECT_FALSE(m_dialog.isVisible());

        show();
        QTest::mouseClick(widget("CB_EN_GAT"), Qt::LeftButton);
        // The answer has to be set before leaving, because the question is asked and answered
        // inside that call.
        m_messages.answerWith(ui::Answer::Confirm);
        leave();
        expectOneMessage(ui::MessageKind::Question, QStringLiteral("Discard your changes?"));
        EXPECT_FALSE(m_dialog.isVisible());
        // The answer stays in force until replaced. Without this reset the first question of the
        // second round would be confirmed and the dialog would close.
        m_messages.answerWith(ui::Answer::GoBack);
    }
    show();
    type("E_IP4", QStringLiteral("12"));
    // Cancel already says that the changes are unwanted, so it closes without a question.
    click(m_dialog, "bitbtn2");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(test::readFile(file()), stored);
}

TEST_F(SettingsDialogTest, CtrlReturnPressesOkFromAnyField)
{
    show();
    type("E_IP4", QStringLiteral("6"));
    QTest::keyClick(edit("E_IP4"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(m_dialog.isVisible());
    // The window also closes on Cancel, so only the saved 6 proves that OK was pressed.
    EXPECT_EQ(loadCommSettings(file()).settings.Eth_IP4, "6");
}

TEST_F(SettingsDialogTest, AFileThatDoesNotParseIsReportedThenTheDefaultsShow)
{
    // The closing tag on the second line does not match its opening tag, so the parser stops
    // there.
    test::writeFile(file(), "<Par_Gen>\n<Eth_IP1>7</Eth_IP2>\n</Par_Gen>");
    // The expected text is taken from the loader itself, so this test does not fix the parser's
    // own wording, only the line number and source line checked below.
    const ErrorText parseError = loadCommSettings(file()).error;
    ASSERT_TRUE(parseError);
    show();
    // A parse failure is reported as an unhandled error, a different kind from the refused input
    // checks, with its text wrapped by unhandledErrorText().
    expectOneMessage(ui::MessageKind::UnhandledError, QString::fromStdString(unhandledErrorText(*parseError)));
    EXPECT_TRUE(QString::fromStdString(*parseError).contains(QStringLiteral("\nLine: 2\n<Eth_IP1>7</Eth_IP2>")));
    EXPECT_EQ(text("E_IP1"), QStringLiteral("192"));
    EXPECT_EQ(baud()->currentText(), QStringLiteral("500K"));

    // OK asks first; going back writes nothing.
    const std::string damaged = test::readFile(file());
    // The question names the file by its full path and the copy as that path plus ".unreadable",
    // so the user knows where the old content goes.
    const QString question = QString::fromStdString(file())
        + QStringLiteral(" could not be read completely. Saving replaces it with what this window shows; a copy of "
                         "the old file is kept as ")
        + QString::fromStdString(file()) + QStringLiteral(".unreadable.");
    // The preset answer is to go back, so this OK must change nothing: the damaged file keeps its
    // bytes and no copy appears.
    click(m_dialog, "bitbtn1");
    expectOneMessage(ui::MessageKind::Question, question);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(test::readFile(file()), damaged);
    EXPECT_FALSE(std::filesystem::exists(file() + ".unreadable"));

    // "Save" keeps the old bytes, replacing an older copy, and writes a whole file.
    test::writeFile(file() + ".unreadable", "older copy");
    m_messages.answerWith(ui::Answer::Confirm);
    click(m_dialog, "bitbtn1");
    // The question comes again, because the first refusal did not settle it.
    expectOneMessage(ui::MessageKind::Question, question);
    EXPECT_FALSE(m_dialog.isVisible());
    // The copy holds the damaged bytes and no longer the "older copy" put there before: only the
    // latest unreadable file is kept.
    EXPECT_EQ(test::readFile(file() + ".unreadable"), damaged);
    const CommSettingsLoad saved = loadCommSettings(file());
    EXPECT_FALSE(saved.error);
    // Nothing was typed, so the new file holds exactly the defaults that the window showed.
    EXPECT_TRUE(saved.settings == CommSettings());
}

TEST_F(SettingsDialogTest, TheFileFollowsTheCurrentProject)
{
    // Written before the project changes, so it belongs to the project the fixture started with.
    test::writeFile(file(), SettingsXml({ { "Eth_IP4", "9" } }).text());
    ASSERT_TRUE(m_workspace.createProject(m_workspace.ProjectsFolder, "Plant2").mayClose);
    show();
    // The default 5 appears, not the 9 of the earlier project. The dialog was built before Plant2
    // existed, so it has to ask the workspace for the path at each showing.
    EXPECT_EQ(text("E_IP4"), QStringLiteral("5"));
    type("E_IP4", QStringLiteral("6"));
    click(m_dialog, "bitbtn1");
    EXPECT_EQ(loadCommSettings(file()).settings.Eth_IP4, "6");
    EXPECT_NE(file().find("Plant2"), std::string::npos);
}

// A project brought from elsewhere with pargen.xml linked to a file outside
// it: OK saves into the project and leaves that file alone; a link to a file
// inside the project is followed.
TEST_F(SettingsDialogTest, OkNeverWritesThroughALinkOutOfTheProject)
{
    const std::string stored = SettingsXml({ { "Eth_IP4", "9" } }).text();
    // The first target lies in the workspace folder but beside the project, the second inside the
    // project folder; that difference alone decides whether the link is followed.
    const std::string outside = test::join(m_project.workspaceFolder(), "elsewhere.xml");
    const std::string inside = test::join(m_workspace.ProjectFolder, "shared.xml");
    const struct {
        const char* name;
        std::string target;
        bool followed;
    } cases[] = { { "a link out of the project", outside, false }, { "a link inside it", inside, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and not its target. It must be gone before the second round,
        // since a link cannot be created over an existing name.
        std::filesystem::remove(file());
        test::writeFile(c.target, stored);
        std::filesystem::create_symlink(c.target, file());
        show();
        // Reading goes through the link in both cases; they differ only when saving.
        EXPECT_EQ(text("E_IP4"), QStringLiteral("9"));
        type("E_IP4", QStringLiteral("6"));
        click(m_dialog, "bitbtn1");
        EXPECT_TRUE(m_messages.messages().empty());
        EXPECT_FALSE(m_dialog.isVisible());
        // A followed link stays a link and its target is rewritten. Otherwise a regular file in
        // the project takes the link's place.
        EXPECT_EQ(std::filesystem::is_symlink(file()), c.followed);
        EXPECT_EQ(loadCommSettings(file()).settings.Eth_IP4, "6");
        // Compares two truths: the outside file must still equal the stored text, the inside file
        // must have changed.
        EXPECT_EQ(test::readFile(c.target) == stored, !c.followed);
    }
}

// Each field left after typing, the checkbox and the baud rate are steps;
// the undo keys undo steps even inside a field, what was typed there first.
TEST_F(SettingsDialogTest, EditsAreUndoneStepByStepAndOkSaysWhatItSaved)
{
    show();
    const QString ip = text("E_IP1");
    const int rate = baud()->currentIndex();
    // The actions belong to the dialog, so these references stay valid when it is closed and shown
    // again.
    QAction& undo = test::child<QAction>(m_dialog, "Undo");
    QAction& redo = test::child<QAction>(m_dialog, "Redo");
    EXPECT_FALSE(undo.isEnabled());
    type("E_IP1", QStringLiteral("10"));
    // Leaving the field turns the typed text into one undo step, named after what was edited.
    QTest::keyClick(edit("E_IP1"), Qt::Key_Tab);
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Edit IP address"));
    // Picks an index that differs from the current one, since setting the same index would change
    // nothing; from the default 2 it goes to 0.
    baud()->setCurrentIndex(rate == 0 ? 1 : 0);
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Edit baud rate"));
    type("E_DNET_ID", QStringLiteral("12"));
    // Still typing the ID: its text is a step, and the first undone.
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(text("E_DNET_ID"), QStringLiteral("12"));
    // The step taken back moves to the redo side under the same name. Two steps are left to undo:
    // the baud rate and, below it, the IP address.
    EXPECT_EQ(redo.text(), QStringLiteral("Redo Edit DeviceNet ID"));
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Z, Qt::ControlModifier);
    // The keys are still pressed in the ID edit, yet they undo the baud rate: the history belongs
    // to the dialog and not to the field.
    EXPECT_EQ(baud()->currentIndex(), rate);
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text("E_IP1"), ip);
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Y, Qt::ControlModifier);
    // After three undo steps the first redo brings back the oldest edit, so the IP address returns
    // before the baud rate. One more undo then restores the loaded state.
    EXPECT_EQ(text("E_IP1"), QStringLiteral("10"));
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Z, Qt::ControlModifier);
    // Back to what was loaded: Escape does not ask.
    QTest::keyClick(edit("E_DNET_ID"), Qt::Key_Escape);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());

    show();
    EXPECT_FALSE(undo.isEnabled());
    type("E_IP4", QStringLiteral("9"));
    click(m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog.isVisible());
    // The whole list is compared, so the earlier Escape must not have announced anything.
    EXPECT_EQ(m_status.said(), std::vector<QString> { QStringLiteral("Saved pargen.xml") });
}

// Holds the steps common to both refusals. A caller writes the file first and then takes away the
// permission, since the file has to be readable when the dialog shows it.
class SettingsDialogSaveFailure : public SettingsDialogTest {
protected:
    // A failed write: the error, the dialog open with its input, the old file kept.
    void expectRefusedSave(const std::string& stored)
    {
        show();
        type("E_IP4", QStringLiteral("8"));
        click(m_dialog, "bitbtn1");
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
        // The message has to name the file, so the user can tell which one could not be written.
        EXPECT_TRUE(m_messages.messages()[0].text.contains(QString::fromStdString(file())))
            << m_messages.messages()[0].text.toStdString();
        EXPECT_TRUE(m_dialog.isVisible());
        EXPECT_EQ(text("E_IP4"), QStringLiteral("8"));
        EXPECT_EQ(test::readFile(file()), stored);
        // Cancel closes without a question, although the refused 8 is still in the edit.
        click(m_dialog, "bitbtn2");
    }
};

TEST_F(SettingsDialogSaveFailure, ReadOnlyProjectFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder does not stop root from writing into it";
    const std::string stored = SettingsXml({ { "Eth_IP4", "9" } }).text();
    test::writeFile(file(), stored);
    // Mode 0555 forbids creating, renaming or deleting entries in the folder while the file stays
    // readable. The folder gets its write permission back at the end, because nothing in it could
    // be removed otherwise.
    ASSERT_EQ(::chmod(m_workspace.ProjectFolder.c_str(), 0555), 0);
    // A failed ASSERT inside returns from the helper only, so the permission is restored in that
    // case too.
    expectRefusedSave(stored);
    ::chmod(m_workspace.ProjectFolder.c_str(), 0755);
}

TEST_F(SettingsDialogSaveFailure, ReadOnlyFile)
{
    // Refused whoever runs the program: the user protected the file.
    const std::string stored = SettingsXml({ { "Eth_IP4", "9" } }).text();
    test::writeFile(file(), stored);
    // The folder stays writable here, so the refusal has to come from the file's own mode and not
    // from a failing attempt to create something beside it.
    ASSERT_EQ(::chmod(file().c_str(), 0444), 0);
    expectRefusedSave(stored);
}

} // namespace
} // namespace qs

namespace qs {
namespace {

// The baud rate list says what each rate means for the saved slave list.
TEST_F(SettingsDialogTest, TheBaudRateTipGivesTheBusTimeOfEachRate)
{
    std::vector<bus::BusSlave> slaves;
    // The function captures the list by reference and returns a copy, so entries added later are
    // seen the next time the dialog asks. In the second batch the last entry is numbered 64 % 64 =
    // 0, which keeps those numbers within 0 to 63.
    m_dialog.setSavedSlaves([&slaves] { return slaves; });
    for (std::size_t i = 1; i <= 10; ++i)
        slaves.push_back({ i, static_cast<std::uint32_t>(i), 4, 4 });
    show();
    // Doubling the rate halves the time: 12.6 becomes 6.3 and then about 3.2 ms. No remark about
    // slowness appears, since even 15.2 ms is well below 75 ms.
    EXPECT_EQ(baud()->toolTip(),
        QStringLiteral("Bus time per scan of the saved slave list (10 slaves):\n125 kbit/s: 12.6\u201315.2 ms\n"
                       "250 kbit/s: 6.3\u20137.6 ms\n500 kbit/s: 3.2\u20133.8 ms"));
    // Nothing was edited, so this closes without a question and the next show() is a fresh one.
    m_dialog.reject();
    // Read again at the next showing.
    for (std::size_t i = 11; i <= 64; ++i)
        slaves.push_back({ i, static_cast<std::uint32_t>(i % 64), 8, 8 });
    show();
    EXPECT_TRUE(baud()->toolTip().contains(QStringLiteral("(64 slaves)")));
    // With 64 slaves the time at 125 kbit/s starts at 108.5 ms, above the 75 ms limit, so the
    // remark is added to that rate.
    EXPECT_TRUE(baud()->toolTip().contains(QStringLiteral("125 kbit/s: 108.5\u2013131.8 ms, slower than the default "
                                                          "expected packet rate of DeviceNet I/O connections, 75 ms")))
        << baud()->toolTip().toStdString();
}

} // namespace
} // namespace qs
