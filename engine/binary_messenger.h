#pragma once
// Named channels between the shell and App. A message is always delivered on a later turn of the
// event loop, never from inside send(); a channel without a handler answers with an empty reply.
// Two messengers paired as the ends of one connection deliver what one sends to the other's
// handlers, so each side can answer calls on a channel of the same name; an unpaired messenger
// delivers to its own handlers.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // Answers one message. Calling it more than once is ignored; dropping it unanswered sends an
    // empty reply, so a sender never waits forever on a handler that forgot to answer.
    class Reply {
    public:
        void operator()(const QByteArray& answer) const;

    private:
        friend class BinaryMessenger;
        struct State;
        explicit Reply(std::shared_ptr<State> state)
            : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr)
        : QObject(parent) {}

    // Makes a and b the two ends of one connection.
    static void pair(BinaryMessenger& a, BinaryMessenger& b);

    // Installs the handler of a channel, replacing any earlier one; an empty handler removes it.
    void setMessageHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

    // Sends a message to the other end (or, unpaired, to this one) and waits for the answer (empty
    // when nobody handles the channel there, or the other end is gone).
    QCoro::Task<QByteArray> send(QString channel, QByteArray message);

private:
    QHash<QString, Handler> m_handlers;
    bool m_paired = false;
    QPointer<BinaryMessenger> m_peer;
};
