#pragma once
// The "Atualizações" dialog: the installed version, the automatic-update switch and a check on
// request, over a scrim that covers the window; a click on the scrim closes it. It reads the status
// it was opened with and never refreshes it; its calls to the shell go through DesktopUpdates.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QVariantMap>
#include <optional>

class DesktopUpdates;
class FvSwitch;
class QFrame;
class QLabel;
class QPushButton;

class UpdatesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    // status: the shell's answer to "status"; window: the window the dialog covers.
    UpdatesDialog(const QVariantMap& status, const DesktopUpdates& updates, QWidget* window);

    bool automatic() const { return m_automatic; }
    bool busy() const { return m_busy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSwitchRow(const QVariantMap& status);
    void redraw();
    QCoro::Task<void> changeAutomatic(bool on);
    QCoro::Task<void> checkNow();

    const DesktopUpdates& m_updates;
    bool m_automatic;
    bool m_cannotUpdate; // a build without the key that verifies updates: nothing to switch or check
    bool m_busy = false;
    std::optional<QString> m_notice;

    QFrame* m_card = nullptr;
    FvSwitch* m_switch = nullptr;
    QLabel* m_noticeLine = nullptr;
    QPushButton* m_checkButton = nullptr;
};
