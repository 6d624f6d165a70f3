/*
 * Drives the network check dialog by keyboard and compares the texts of its labels, table and
 * buttons with what a three-slave project should give. One generated scan, in which node 12 has
 * the wrong size and node 13 is silent, reaches the dialog both as live frames on a virtual CAN
 * bus and as a log file, and both paths must end in the same summary. The last test compares the
 * offered interfaces with those the socketcan plugin reports, and skips where the kernel or the
 * machine has none.
 */
#include "CandumpText.h"
#include "DialogDriver.h"
#include "DialogTest.h"
#include "ProjectXml.h"

#include "netcheck/CandumpLog.h"
#include "netcheck/gui/NetworkCheckDialog.h"

#include <QAbstractItemModel>
#include <QCanBus>
#include <QCanBusDevice>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <linux/can.h>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// Rows 1, 12 and 13 at 125 kbit/s, the gateway on MAC ID 0.
class NetworkCheckDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        // The second column is the input size that findings quote: row 2 gives node 12 two bytes,
        // hence "2 in row 2". Findings count rows from 1.
        writeFile(m_workspace.DNetFile,
            SlaveListXml({ { "1", "2", "1", "" }, { "12", "2", "1", "" }, { "13", "1", "1", "" } }).text());
        writeFile(m_workspace.ParGenFile, SettingsXml({ { "DNET_DEV_ID", "0" }, { "DNET_BAUD", "0" } }).text());
    }

    void show(NetworkCheckDialog& dialog)
    {
        // Key presses go to the active window, so a test has to get past this wait before it sends
        // any.
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    void pressButton(const char* name)
    {
        // Going by Tab and Space instead of a direct click also requires that the button can be
        // reached and triggered from the keyboard.
        tabTo(name);
        press(Qt::Key_Space);
    }
    QString summary(const NetworkCheckDialog& dialog) const { return child<QLabel>(dialog, "LSummary").text(); }
    QString finding(const NetworkCheckDialog& dialog, int mac) const
    {
        // The table is indexed by MAC ID, so node 12 is model row 12 and not project row 2. Taking
        // the last column from columnCount() keeps this right if columns are inserted before the
        // finding.
        const QAbstractItemModel& model = *child<QTableView>(dialog, "TV_Nodes").model();
        return model.data(model.index(mac, model.columnCount() - 1)).toString();
    }

    // Node 12 answers 4 bytes where its row says 2; node 13 never answers.
    CandumpText wrongSize() const
    {
        CandumpText log;
        // Node 1 matches its row. Node 12 answers with 4 bytes, and node 13 gets a command without
        // a response. Two nodes are therefore heard, which gives "2 of 3 slaves answer".
        log.duplicateMacCheck(0, 1, 1).poll(1, 1, 2).poll(12, 1, 4).pollCommand(13, 1);
        return log;
    }
    PromptCapture m_prompts;
};

TEST_F(NetworkCheckDialogTest, ListensThroughTheInterfaceAndNeverSends)
{
    NetworkCheckDialog dialog(m_workspace, nullptr, QStringLiteral("virtualcan"));
    show(dialog);
    const QComboBox& source = child<QComboBox>(dialog, "CB_Source");
    ASSERT_GT(source.count(), 0) << "the virtualcan plugin lists its interfaces";
    EXPECT_EQ(source.currentText(), QStringLiteral("can0"));
    EXPECT_TRUE(child<QLabel>(dialog, "LListenOnly")
                    .text()
                    .contains(QStringLiteral("ip link set can0 type can bitrate 125000 listen-only on")));
    pressButton("btn_Start");
    ASSERT_TRUE(child<QPushButton>(dialog, "btn_Stop").isEnabled()) << m_messages.texts().size();

    // The test's own device on the same virtual bus plays master and slaves.
    std::unique_ptr<QCanBusDevice> bus(
        QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), QStringLiteral("can0")));
    ASSERT_TRUE(bus && bus->connectDevice());
    const auto frames = netcheck::parseCandump(wrongSize().text());
    ASSERT_TRUE(frames);
    const QString expected = QStringLiteral("2 of 3 slaves answer; node 12: 4 input bytes on the bus, 2 in row 2");
    // The window's device may still be connecting: the scan is sent again
    // until it is heard, as a master repeats it.
    QElapsedTimer waited;
    waited.start();
    // The loop ends at the expected summary or after 10 seconds, so a failure shows up in the
    // comparison below and not as a hang.
    while (summary(dialog) != expected && waited.elapsed() < 10000) {
        // Frames are held back until the test's own device reports that it is connected. Earlier
        // passes just wait.
        if (bus->state() == QCanBusDevice::ConnectedState)
            for (const netcheck::CanFrame& frame : *frames)
                bus->writeFrame(
                    QCanBusFrame(frame.id, QByteArray(reinterpret_cast<const char*>(frame.data.data()), frame.size)));
        // Waiting through QTest keeps the event loop running, and both the connection states and
        // the dialog's reception depend on it.
        QTest::qWait(300);
    }
    // Several scans may have been sent by now. The summary counts nodes and not frames, so repeats
    // must not change it.
    EXPECT_EQ(summary(dialog), expected);
    EXPECT_EQ(finding(dialog, 12), QStringLiteral("4 input bytes on the bus, 2 in row 2"));
    EXPECT_EQ(finding(dialog, 13), QStringLiteral("never heard (row 3)"));

    pressButton("btn_Stop");
    EXPECT_TRUE(child<QPushButton>(dialog, "btn_Start").isEnabled());
    EXPECT_TRUE(m_messages.texts().empty());
    bus->disconnectDevice();
}

TEST_F(NetworkCheckDialogTest, ReadsALogChosenFromTheKeyboard)
{
    struct Case {
        const char* what;
        std::string log;
        QString summary; // empty: the log is refused
        QString message;
    };
    const Case cases[] = {
        { "a matching scan", CandumpText().poll(1, 1, 2).poll(12, 1, 2).poll(13, 1, 1).text(),
            QStringLiteral("3 of 3 slaves answer"), {} },
        { "a wrong size", wrongSize().text(),
            QStringLiteral("2 of 3 slaves answer; node 12: 4 input bytes on the bus, 2 in row 2"), {} },
        { "a malformed line", CandumpText().poll(1, 1, 2).raw("(1.000000) can0 41C#0").text(), {},
            QStringLiteral(": line 3: data \"0\" is not whole hex bytes.") },
    };
    // One dialog serves all the cases, so each good log must replace the result of the one before:
    // 3 of 3 becomes 2 of 3.
    NetworkCheckDialog dialog(m_workspace, nullptr, QStringLiteral("virtualcan"));
    show(dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_project.folder() + "/bus.log";
        writeFile(path, c.log);
        // The answer is queued before the button is pressed, since the prompt for the path comes
        // up during that press.
        m_prompts.answerPath(path);
        m_messages.clear();
        const QString before = summary(dialog);
        pressButton("btn_OpenLog");
        if (c.summary.isEmpty()) {
            ASSERT_EQ(m_messages.texts().size(), 1u);
            EXPECT_TRUE(m_messages.texts().front().endsWith(c.message)) << m_messages.texts().front().toStdString();
            // A refused log must leave the summary of the previous case standing.
            EXPECT_EQ(summary(dialog), before);
        } else {
            EXPECT_TRUE(m_messages.texts().empty());
            EXPECT_EQ(summary(dialog), c.summary);
        }
    }
}

TEST_F(NetworkCheckDialogTest, OffersTheKernelsCanInterfaces)
{
    // Opening a raw CAN socket shows whether the kernel supports the protocol family at all. The
    // socket is closed again at once.
    const int probe = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
    if (probe < 0)
        GTEST_SKIP() << "this kernel has no CAN sockets (PF_CAN), so the socketcan plugin has no interface to offer";
    ::close(probe);
    NetworkCheckDialog dialog(m_workspace);
    show(dialog);
    QStringList listed;
    for (const QCanBusDeviceInfo& info : QCanBus::instance()->availableDevices(QStringLiteral("socketcan")))
        listed << info.name();
    const QComboBox& source = child<QComboBox>(dialog, "CB_Source");
    QStringList offered;
    for (int i = 0; i < source.count(); ++i)
        offered << source.itemText(i);
    EXPECT_EQ(offered, listed);
    // By this point two empty lists have already been compared as equal, so the skip drops just
    // the Start and Stop part.
    if (listed.isEmpty())
        GTEST_SKIP() << "no CAN interface is up here (ip link add vcan0 type vcan makes one)";
    pressButton("btn_Start");
    EXPECT_TRUE(m_messages.texts().empty());
    EXPECT_TRUE(child<QPushButton>(dialog, "btn_Stop").isEnabled());
    pressButton("btn_Stop");
}

} // namespace
