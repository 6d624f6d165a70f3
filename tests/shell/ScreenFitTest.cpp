#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "common/gui/Text.h"
#include "shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

// Run by ctest on a screen of 1400 x 1000 pixels (fixtures/screen-1400x1000.json)
// at QT_SCALE_FACTOR 1 and 2. With QS_SCREENSHOT_DIR set, each window is
// saved there as <objectName>-<factor>x.png.

namespace qs {
namespace {

int scaleFactor()
{
    return qEnvironmentVariableIntValue("QT_SCALE_FACTOR");
}

void saveScreenshot(QWidget& window)
{
    const QString folder = qEnvironmentVariable("QS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    const QString file = QStringLiteral("%1/%2-%3x.png").arg(folder, window.objectName()).arg(scaleFactor());
    EXPECT_TRUE(window.grab().save(file, "PNG")) << file.toStdString();
}

// The window lies inside the screen's available area, and so does all of
// `button`, which nothing clips; no label nor button is narrower than its
// text, unless the label wraps (or elides and then tells all in its tooltip).
void expectFits(QWidget& window, const char* button)
{
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.objectName().toStdString() << ": " << window.frameGeometry().width() << " x "
        << window.frameGeometry().height() << " at " << window.frameGeometry().x() << ", " << window.frameGeometry().y()
        << " on an area of " << area.width() << " x " << area.height();
    const QWidget& ok = test::child<QWidget>(window, button);
    EXPECT_TRUE(ok.isVisible());
    EXPECT_EQ(ok.visibleRegion(), QRegion(ok.rect())) << button << " is clipped";
    EXPECT_TRUE(area.contains(QRect(ok.mapToGlobal(QPoint()), ok.size()))) << button << " lies off the screen";
    for (const QLabel* label : test::children<QLabel>(window)) {
        if (!label->isVisible() || label->wordWrap() || !label->toolTip().isEmpty() || label->text().isEmpty())
            continue;
        EXPECT_GE(label->width(), label->minimumSizeHint().width())
            << window.objectName().toStdString() << ": " << label->objectName().toStdString() << " \""
            << label->text().toStdString() << "\" is clipped";
    }
    for (const QAbstractButton* each : test::children<QAbstractButton>(window)) {
        if (!each->isVisible())
            continue;
        // A push button's hint holds the style's least width besides its text.
        const int needed = qobject_cast<const QPushButton*>(each) != nullptr
            ? each->fontMetrics().horizontalAdvance(each->text()) + 4
            : each->minimumSizeHint().width();
        EXPECT_GE(each->width(), needed) << window.objectName().toStdString() << ": "
                                         << each->objectName().toStdString() << " is clipped";
    }
}

class ScreenFitTest : public test::DialogTest {
protected:
    ScreenFitTest()
    {
        OffsetMap map;
        map.push_back(test::slaveOffsets(5, { "0", "1" }, { "0" }, { "Coil A", "" }, { "Run" }));
        map.push_back(test::slaveOffsets(12, { "2", "None", "None" }, { "1", "2" }));
        m_project.withSettings(CommSettings {}).withSlaves(map, { "Valve island", "Pump" });
        test::writeFile(test::join(m_project.workspaceFolder(), "Strandel_QS20418.ini"),
            "[lastproj]\nprojectname=Plant1\n[Settings]\nIP_ADDRESS=\n");
        m_window = std::make_unique<MainWindow>(ui::qPath(m_project.workspaceFolder()));
        m_window->show();
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ScreenFitTest, TheScreenIsTheOneConfigured)
{
    ASSERT_GE(scaleFactor(), 1) << "run through ctest, which sets QT_SCALE_FACTOR and the screen";
    const QScreen& screen = *m_window->screen();
    EXPECT_EQ(screen.availableGeometry().size() * scaleFactor(), QSize(1400, 1000));
    EXPECT_EQ(screen.devicePixelRatio(), scaleFactor());
}

// Fixed in size, so it offers no maximise button; inside the screen.
TEST_F(ScreenFitTest, TheMainWindowFitsAndCannotBeMaximised)
{
    EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize());
    EXPECT_FALSE(m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    expectFits(*m_window, "CreateBin");
    // The tools row's buttons stand apart as those of a step do.
    EXPECT_EQ(test::horizontalGap(
                  test::child<QWidget>(*m_window, "btn_Handover"), test::child<QWidget>(*m_window, "btn_NetworkCheck")),
        test::horizontalGap(test::child<QWidget>(*m_window, "New"), test::child<QWidget>(*m_window, "open")));
    saveScreenshot(*m_window);
}

// Each window the main window opens, inside the screen with its OK button
// in full view; the editing windows stay resizable.
TEST_F(ScreenFitTest, EveryWindowOpensInsideTheScreenWithItsButtonInView)
{
    struct Case {
        const char* button; // on the main window
        const char* window;
        const char* ok;
        const char* leave; // closes the window
        bool resizable;
    };
    const Case cases[] = {
        { "New", "Fsaveproj", "bitbtn1", "bitbtn2", false },
        { "about", "FAbout", "LbButton1", "LbButton1", false },
        { "btn_Prm_Gen", "Fpargen", "bitbtn1", "bitbtn2", false },
        { "Btn_DNET", "FDNet", "bitbtn1", "bitbtn2", true },
        { "btn_DefByte", "FDefOffset", "bitbtn1", "bitbtn2", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        bool seen = false;
        test::whenModal([&](QWidget& modal) {
            seen = true;
            EXPECT_EQ(modal.objectName(), QString::fromLatin1(c.window));
            expectFits(modal, c.ok);
            EXPECT_EQ(modal.minimumSize() != modal.maximumSize(), c.resizable);
            saveScreenshot(modal);
            // Every page of a window with pages, the Map page's buttons too.
            for (QTabWidget* pages : test::children<QTabWidget>(modal)) {
                for (int page = 0; page < pages->count(); ++page) {
                    SCOPED_TRACE(pages->tabText(page).toStdString());
                    pages->setCurrentIndex(page);
                    QApplication::processEvents();
                    expectFits(modal, c.ok);
                }
                pages->setCurrentIndex(0);
            }
            test::click(modal, c.leave);
        });
        test::click(*m_window, c.button);
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace qs
