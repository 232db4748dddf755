#pragma once
// A named channel of method calls over the messenger, with the standard method codec.

#include "engine/binary_messenger.h"
#include "engine/method_codec.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class MethodChannel {
public:
    // Answers one call: the value to return, or throw PlatformException (an error reply) or
    // MissingPluginException (not implemented).
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall call)>;

    MethodChannel(BinaryMessenger* messenger, QString name)
        : m_messenger(messenger)
        , m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    // Calls a method on the other side. Throws PlatformException for an error reply and
    // MissingPluginException when nobody implements the channel or the method.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // Installs (or, with an empty handler, removes) this side's handler.
    void setMethodCallHandler(Handler handler) const;

private:
    QPointer<BinaryMessenger> m_messenger;
    QString m_name;
};
