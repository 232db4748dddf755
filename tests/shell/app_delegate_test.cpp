// The main window's size and place, kept across runs: saved once they settle and when the window
// closes, so that a run the system ends without a quit keeps them too.

#include "fixtures/qt_printers.h"
#include "shell/app_delegate.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A delegate and a window of one run, saving to file.
struct WindowRun {
    explicit WindowRun(const QString& file)
        : delegate(new AppDelegate(*qobject_cast<QApplication*>(QCoreApplication::instance()))) {
        window.resize(1120, 760);
        delegate->restore(window, file);
    }
    ~WindowRun() { delete delegate; }
    AppDelegate* delegate;
    QMainWindow window;
};

TEST(AppDelegate, TheWindowComesBackWhereAndAsLargeAsItWasLeftWhetherItClosedOrNot) {
    // Inside the offscreen screen, which restoring keeps a window within.
    const QRect moved(40, 30, 600, 420);
    const struct {
        const char* how;
        bool closes;
    } endings[] = {{"closed by the person", true}, {"ended by the system once it settled", false}};
    for (const auto& [how, closes] : endings) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("data/window.ini"));
        {
            WindowRun first(file);
            EXPECT_EQ(first.window.size(), QSize(1120, 760)) << how << ": nothing saved yet";
            first.window.show();
            first.window.setGeometry(moved);
            if (closes)
                first.window.close();
            else
                QTest::qWait(AppDelegate::kSaveDelayMs * 2);
        }
        WindowRun second(file);
        EXPECT_EQ(second.window.geometry(), moved) << how;
    }
}

} // namespace
