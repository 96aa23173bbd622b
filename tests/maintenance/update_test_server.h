#pragma once
// A small HTTP/1.1 file server on 127.0.0.1 for the update tests: serves the
// files of a folder (GET only, one request per connection), answers 404 for
// anything missing, and can be told to serve other bytes for a path (a
// tampered file). It runs in the test's thread: the update component's
// local event loop serves it while the component waits.
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

class TTestHttpServer {
public:
    explicit TTestHttpServer(const QString& root) : m_root(root)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    bool Listening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.serverPort(); }
    QString Url(const QString& path) const { return QString("http://127.0.0.1:%1/%2").arg(Port()).arg(path); }

    // Serve data instead of the file at path ("update.inf", "coriva", …).
    void Override(const QString& path, const QByteArray& data) { m_overrides[path] = data; }
    // Paths requested so far, in order.
    const QStringList& Requests() const { return m_requests; }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > 65536) {
                    socket->abort();
                    return;
                }
                if (!buffer->contains("\r\n\r\n"))
                    return;
                respond(socket, *buffer);
                buffer->clear();
            });
        }
    }

    void respond(QTcpSocket* socket, const QByteArray& request)
    {
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        QByteArray status = "404 Not Found", body = "not found";
        if (words.size() >= 2 && words[0] == "GET") {
            const QString path = QUrl::fromPercentEncoding(words[1]).mid(1);
            m_requests << path;
            const QString file = QDir(m_root).filePath(path);
            if (auto it = m_overrides.find(path); it != m_overrides.end()) {
                status = "200 OK";
                body = it->second;
            } else if (!path.contains("..") && QFileInfo(file).isFile()) {
                QFile f(file);
                if (f.open(QIODevice::ReadOnly)) {
                    status = "200 OK";
                    body = f.readAll();
                }
            }
        } else {
            status = "405 Method Not Allowed";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QString m_root;
    QTcpServer m_server;
    std::map<QString, QByteArray> m_overrides;
    QStringList m_requests;
};

// A server that never finishes: it answers every request with headers that
// promise a large body and then sends one byte every 100 ms, so a timeout
// that restarts with each byte never ends the transfer.
class TTrickleServer {
public:
    TTrickleServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
                    auto* drip = new QTimer(socket);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(";"); });
                    drip->start(100);
                });
            }
        });
    }
    QString Url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
};

