// Starts the real ferrovane program and looks at what it draws on the screen.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Look {
    int accent = 0; // pixels of the green accent (the symbol)
    int light = 0;  // pixels of light text
};

// Samples every second pixel in both directions, about a quarter of the image, so the counts are
// of samples: 200 light ones stand for roughly 800 pixels. No pixel counts twice, since the accent
// needs red below 110 and light text needs it above 200.
Look look(const QImage& image) {
    Look seen;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 180 && c.red() < 110 && c.blue() < 170) ++seen.accent;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++seen.light;
        }
    }
    return seen;
}

} // namespace

TEST(ShellWindow, OpensTheDarkFrameWithTitlePanelAndFooter) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (scripts/test provides one)";
    // Declared before app so that it is destroyed after it: the program is gone before its folders
    // are removed.
    QTemporaryDir home;
    QProcess app;
    // Starts from the inherited environment, which carries the display to draw on, and then
    // redirects home, settings and data to the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("FERROVANE_DATA_DIR", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    app.setProcessEnvironment(env);
    app.start(QDir(FV_BIN_DIR).filePath("ferrovane"), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    QImage shot;
    Look seen;
    // Polls up to 100 times, 100 ms apart, so for ten seconds or a little more, and stops once
    // both counts are reached.
    for (int attempt = 0; attempt < 100 && (seen.accent < 50 || seen.light < 200); ++attempt) {
        QTest::qWait(100);
        // Window 0 means the whole screen, as the program's window belongs to another process.
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        seen = look(shot);
    }
    // Saved before the checks so that a failed run leaves its picture too.
    shot.save(QStringLiteral(FV_E2E_SCREENSHOT));
    EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    EXPECT_GE(seen.accent, 50) << "no accent-coloured symbol on screen";
    EXPECT_GE(seen.light, 200) << "no text on screen";

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(5000));
}
