#include "QeltLLM/support/ChatEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qelt::test
{

QByteArray chatEvent(const QString& content)
{
    const QJsonObject delta { { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("delta"), delta } };
    const QJsonObject event { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray chatEnd()
{
    return QByteArrayLiteral("data: [DONE]\n\n");
}

ScriptedReply chatStream(const QStringList& contents, int pauseMs)
{
    ScriptedReply reply = ScriptedReply::events(QByteArray());
    reply.pieces.clear();
    for (const QString& content : contents) {
        reply.pieces.append({ chatEvent(content), pauseMs });
    }
    reply.pieces.append({ chatEnd(), pauseMs });
    return reply;
}

ScriptedReply chatPair(const QString& first, const QString& second, int pauseMs)
{
    ScriptedReply reply = ScriptedReply::events(QByteArray());
    reply.pieces = { { chatEvent(first), 0 }, { chatEvent(second), pauseMs }, { chatEnd(), 0 } };
    return reply;
}

QString chatMessages(const RecordedRequest& request)
{
    QString texts;
    const QJsonArray messages
        = QJsonDocument::fromJson(request.body).object().value(QLatin1String("messages")).toArray();
    for (const QJsonValue& message : messages) {
        texts += message.toObject().value(QLatin1String("content")).toString() + QLatin1Char('\n');
    }
    return texts;
}

} // namespace qelt::test
