#pragma once
// A one-shot timer (behind the inactivity lock and the clipboard's clearing), behind an interface
// so tests can move time forward without sleeping.

#include <QTimer>
#include <chrono>
#include <functional>

class IdleTimer {
public:
    virtual ~IdleTimer() = default;
    // (Re)starts the timer; expired runs once when the period ends without another start or cancel.
    virtual void start(std::chrono::milliseconds period, std::function<void()> expired) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class QtIdleTimer final : public IdleTimer {
public:
    QtIdleTimer() {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_expired) m_expired();
        });
    }
    void start(std::chrono::milliseconds period, std::function<void()> expired) override {
        m_expired = std::move(expired);
        m_timer.start(period);
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_expired;
};
