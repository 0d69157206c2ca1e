#include "shell/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include <unistd.h>

namespace kembo::client {

namespace {

constexpr char Answer = '\0';
constexpr const char* BufferProperty = "kemboBuffer";

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& programFolder)
{
    const QByteArray digest = QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("kembo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SendResult SingleInstance::send(const QString& name, const HandOver::Message& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return SendResult::NoInstance;
    const std::string wire = HandOver::serialise(message);
    socket.write(wire.data(), static_cast<qint64>(wire.size()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return SendResult::NoAnswer;
    while (socket.bytesAvailable() < 1)
    {
        if (!socket.waitForReadyRead(timeoutMs))
            return SendResult::NoAnswer;
    }
    return SendResult::Delivered;
}

bool SingleInstance::listen(const QString& name, Handler handler)
{
    m_handler = std::move(handler);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
    {
        // A live instance answers a connection at once; a socket file left by
        // a killed one refuses it and may be removed.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
    {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    std::string buffer = socket->property(BufferProperty).toByteArray().toStdString();
    const QByteArray incoming = socket->readAll();
    buffer.append(incoming.constData(), static_cast<std::size_t>(incoming.size()));
    bool oversized = false;
    const std::optional<HandOver::Message> message = HandOver::take(buffer, oversized);
    if (oversized)
    {
        socket->abort();
        return;
    }
    socket->setProperty(BufferProperty, QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size())));
    if (!message)
        return;
    if (m_handler)
        m_handler(*message);
    socket->write(&Answer, 1);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace kembo::client
