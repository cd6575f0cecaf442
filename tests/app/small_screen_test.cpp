// The main window on a 1280 x 800 screen at a scale of 1.5, where 853 x 533
// logical pixels are all there is: a fresh window, and one placed where a
// scale of 1 left it, lie whole on the screen with Exit and the status bar in
// reach. The offscreen platform takes its screen from a file, written before
// the application object.

#include "app/program.h"
#include "app/window_fit.h"

#include "gui_test.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "started_window.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace tf {
namespace {

using test::Control;
using test::TempDir;
using test::WriteFile;

TEST(FittedFrame, MovesAndShrinksOnlyAsFarAsItMust) {
    const QRect screen(0, 0, 853, 533);
    const struct {
        QRect frame, fitted;
    } cases[] = {
        {{10, 20, 600, 400}, {10, 20, 600, 400}},     // on the screen already
        {{400, 300, 600, 400}, {253, 133, 600, 400}}, // beyond the right and bottom edges
        {{-50, -10, 600, 400}, {0, 0, 600, 400}},     // beyond the left and top edges
        {{300, 120, 900, 620}, {0, 0, 853, 533}},     // larger than the screen
        {{100, 50, 900, 300}, {0, 50, 853, 300}},     // wider only
    };
    for (const auto &c : cases)
        EXPECT_EQ(FittedFrame(c.frame, screen), c.fitted) << c.frame.x() << "," << c.frame.y();
    EXPECT_EQ(FittedFrame({900, 600, 200, 100}, QRect(853, 0, 800, 600)), QRect(900, 500, 200, 100))
        << "a second screen to the right";
}

struct SmallScreenTest : ::testing::Test {
    TempDir program;
    test::ScriptedPrompter prompter;
    test::ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    TForm1 &start() {
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        test::ShowAndWaitForStartup(windows->Form1);
        return windows->Form1;
    }
    // The whole window, its Exit button and its status bar lie on the screen.
    static void ExpectWhollyShown(TForm1 &w) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w.frameGeometry()))
            << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        for (QWidget *part : {static_cast<QWidget *>(Control<QToolButton>(&w, "SpeedButton2")),
                              static_cast<QWidget *>(Control<QLabel>(&w, "StatusPanel0"))}) {
            const QRect shown(part->mapToGlobal(QPoint()), part->size());
            EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
            EXPECT_TRUE(screen.contains(shown)) << part->objectName().toStdString();
        }
    }
};

TEST_F(SmallScreenTest, TheScreenIsAsSmallAsTheTestsSay) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(853, 533));
}

TEST_F(SmallScreenTest, AFreshWindowFitsTheScreen) {
    TForm1 &w = start();
    ExpectWhollyShown(w);
    // As wide as designed where the screen allows it.
    EXPECT_EQ(w.centralWidget()->width(), 788);
}

TEST_F(SmallScreenTest, APlacementSavedAtAScaleOfOneIsKeptOnTheScreen) {
    const struct {
        const char *left, *top, *width, *height;
    } placements[] = {
        {"300", "120", "900", "620"}, // larger than the screen
        {"500", "300", "800", "480"}, // past the right and bottom edges
    };
    for (const auto &p : placements) {
        SCOPED_TRACE(std::string(p.left) + "," + p.top + " " + p.width + "x" + p.height);
        WriteFile(program / "Settings.sts", std::string("[Maximize]\r\n0\r\n[Top]\r\n") + p.top +
                                                "\r\n[Left]\r\n" + p.left + "\r\n[Height]\r\n" +
                                                p.height + "\r\n[Width]\r\n" + p.width + "\r\n");
        TForm1 &w = start();
        ExpectWhollyShown(w);
        windows.reset();
    }
}

} // namespace
} // namespace tf

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    tf::test::TempDir folder;
    const std::string screens = folder / "screens.json";
    tf::test::WriteFile(screens, R"({"screens": [{"name": "small", "x": 0, "y": 0,)"
                                 R"( "width": 1280, "height": 800, "logicalDpi": 96}]})");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
