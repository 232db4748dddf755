/*
 * Shows one of two children: the code row when totp accepts the stored text, or the error label
 * when it throws. Showing the widget redraws it and starts a one-second timer; hiding it stops the
 * timer. The same row is updated in place on each tick.
 */
#include "ui/otp_value.h"

#include "core/failures.h"
#include "ui/secret_value.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kRefreshMs = 1000;
} // namespace

OtpValue::OtpValue(const QString& totpText, SecretClipboard& clipboard, WallClock clock, QWidget* parent)
    : QWidget(parent)
    , m_totpText(totpText)
    , m_clock(std::move(clock))
    , m_refresh(new QTimer(this))
    , m_code(new SecretValue(QString(), QString(), false, clipboard, this))
    , m_invalid(new QLabel(QStringLiteral("Chave do autenticador inválida. Edite este acesso."), this)) {
    m_code->setObjectName(QStringLiteral("code"));
    // Shown as it is, but it opens an account for a while: it leaves the clipboard like a password.
    m_code->setCopiedAsSecret(true);
    m_invalid->setObjectName(QStringLiteral("invalid"));
    m_invalid->setProperty("role", QStringLiteral("error"));
    m_invalid->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_code);
    column->addWidget(m_invalid);

    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, [this] {
        if (isVisible()) redraw();
    });
    // Drawing once here hides one of the two children before the widget first appears.
    redraw();
}

void OtpValue::redraw() {
    // A Failure ends here as the error label, so neither the timer nor the show event has to
    // handle one. The next redraw that succeeds brings the row back.
    try {
        const OtpCode code = totp(m_totpText, m_clock);
        m_code->setLabel(QStringLiteral("Autenticador · renova em %1s").arg(code.secondsLeft));
        m_code->setValue(code.code);
        m_code->show();
        m_invalid->hide();
    } catch (const Failure&) {
        m_code->hide();
        m_invalid->show();
    }
}

void OtpValue::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer's first tick comes a full second after it starts, so without this a code computed
    // before hiding would show until then.
    redraw();
    m_refresh->start();
}

void OtpValue::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A view that is off screen has nothing to refresh.
    m_refresh->stop();
}
