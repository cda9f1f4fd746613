#pragma once

#include "messaging/messageprovider.h"

#include <QMetaObject>
#include <QStringList>

// A provider that answers later on the event loop, as the real ones do:
// success or failure as set, refusing at once the recipients listed.
class FakeProvider : public MessageProvider
{
public:
    explicit FakeProvider(const QString& name, QObject* parent = nullptr) : MessageProvider(parent), m_name(name) {}

    bool answerSuccess = true;
    bool answers = true; // false: accepted sends never answer
    QStringList refused;
    QList<QPair<QString, QString>> sent; // recipient, text

    bool sendMessage(const QString& recipient, const QString& text, const QVariantMap&) override
    {
        if (refused.contains(recipient)) {
            emit errorOccurred(QStringLiteral("refused"));
            return false;
        }
        sent.append({recipient, text});
        if (answers) {
            const bool ok = answerSuccess;
            QMetaObject::invokeMethod(
                this, [this, ok, recipient] { emit messageSent(ok, ok ? QStringLiteral("SM1") : QString(), recipient); },
                Qt::QueuedConnection);
        }
        return true;
    }
    bool isConfigured() const override { return true; }
    QString providerName() const override { return m_name; }
    int providerType() const override { return 9; }

private:
    QString m_name;
};
