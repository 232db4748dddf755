/*
 * Carries messages and answers between messengers through zero-delay timers. send() creates a
 * PendingAnswer and a shared State, schedules the delivery and suspends until the answered signal.
 * The handler's Reply holds the State, whose first answer, or destruction, schedules that signal.
 */
#include "engine/binary_messenger.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

namespace {
// Carries one answer back to the waiting sender.
class PendingAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void answered(QByteArray answer);
};
} // namespace

struct BinaryMessenger::Reply::State {
    QPointer<PendingAnswer> pending;
    bool done = false;

    void answer(const QByteArray& bytes) {
        if (done) return;
        done = true;
        if (!pending) return;
        // Answers, like messages, arrive on a later turn, so the sender never resumes inside a handler.
        QPointer<PendingAnswer> target = pending;
        QTimer::singleShot(0, target, [target, bytes] {
            if (target) emit target->answered(bytes);
        });
    }
    // Runs when the last Reply copy is dropped; it has no effect if an answer was already given.
    ~State() { answer({}); }
};

void BinaryMessenger::Reply::operator()(const QByteArray& answer) const {
    m_state->answer(answer);
}

void BinaryMessenger::pair(BinaryMessenger& a, BinaryMessenger& b) {
    a.m_paired = b.m_paired = true;
    a.m_peer = &b;
    b.m_peer = &a;
}

void BinaryMessenger::setMessageHandler(const QString& channel, Handler handler) {
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

QCoro::Task<QByteArray> BinaryMessenger::send(QString channel, QByteArray message) {
    auto* pending = new PendingAnswer(this);
    auto state = std::make_shared<Reply::State>();
    state->pending = pending;
    QPointer<BinaryMessenger> self{this};
    // A paired messenger whose peer is gone gets a null receiver, and so an empty answer, instead
    // of falling back to its own handlers.
    const QPointer<BinaryMessenger> receiver = m_paired ? m_peer : self;
    QTimer::singleShot(0, this, [receiver, channel, message, state]() mutable {
        const auto handler = receiver ? receiver->m_handlers.value(channel) : Handler();
        if (handler)
            handler(message, Reply(std::move(state)));
        else
            state->answer({});
    });
    // Gives up the sender's share. Kept in the waiting frame, it would stop a dropped Reply from
    // destroying the State, and the empty answer would never come.
    state.reset();
    const auto answer = co_await qCoro(pending, &PendingAnswer::answered);
    if (self) pending->deleteLater();
    co_return answer;
}

#include "binary_messenger.moc"
