#include "tests/app/desktop/updates/FeedServer.h"

#include <QByteArrayList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace tarvinel::test {

namespace {

// for "localhost" and 127.0.0.1, valid for a hundred years; created for these tests and of no other
// use
constexpr const char* serverKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg3Jb/R5/Op5S6KUcy
GVEfbFAvd8K9/a+Ar7a3b7aal2GhRANCAAShtIZ/MibHK4XgiBd3TcrY78o8NSfK
iQHBuw8waZZEH/mSHOtubjzCzQbARAcrn4QqVZR2ptBoBMwglw0VVsYH
-----END PRIVATE KEY-----
)";
constexpr const char* serverCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBmzCCAUGgAwIBAgIUYkLzAVNpFN8PJWspL3+8UEZVMTIwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJbG9jYWxob3N0MCAXDTI2MTEyMTE2NDAxOFoYDzIxMjYxMDI4
MTY0MDE4WjAUMRIwEAYDVQQDDAlsb2NhbGhvc3QwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAShtIZ/MibHK4XgiBd3TcrY78o8NSfKiQHBuw8waZZEH/mSHOtubjzC
zQbARAcrn4QqVZR2ptBoBMwglw0VVsYHo28wbTAdBgNVHQ4EFgQUd7EoIi2Or5NB
wruA5koCP0CJNxQwHwYDVR0jBBgwFoAUd7EoIi2Or5NBwruA5koCP0CJNxQwDwYD
VR0TAQH/BAUwAwEB/zAaBgNVHREEEzARgglsb2NhbGhvc3SHBH8AAAEwCgYIKoZI
zj0EAwIDSAAwRQIgT7iqye3IDdn3XRm6xVyBedsK9QRxg3KjeujpXjL0UjICIQDp
3UpKd1ofNrzX6UeSl9bN1mPNXSod3xUWv0jiif/jUA==
-----END CERTIFICATE-----
)";

constexpr qint64 writeAhead = 65536;

QByteArray withLowerFieldNames(const QByteArray& head) {
  QByteArrayList lines = head.split('\n');
  for (auto line = lines.begin() + 1; line < lines.end(); ++line) {
    const auto end = line->indexOf(':');
    if (end > 0) line->replace(0, end, line->first(end).toLower());
  }
  return lines.join('\n');
}

std::unique_ptr<QTcpServer> secureServer() {
  auto configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate(serverCertificate));
  configuration.setPrivateKey(QSslKey(serverKey, QSsl::Ec));
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(configuration);
  return server;
}

qint64 unsentBytes(const QTcpSocket& socket) {
  const auto* const secure = qobject_cast<const QSslSocket*>(&socket);
  return socket.bytesToWrite() + (secure != nullptr ? secure->encryptedBytesToWrite() : 0);
}

void repeatWhileConnected(QTcpSocket& socket, const std::function<void()>& task) {
  auto* const timer = new QTimer(&socket);  // owned by the socket
  timer->callOnTimeout(&socket, task);
  QObject::connect(&socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
  timer->start(std::chrono::milliseconds(1));
}

std::string pathIn(const QByteArray& head) {
  return head.split(' ').value(1).toStdString();
}

}  // namespace

FeedServer::FeedServer() : FeedServer("http", std::make_unique<QTcpServer>()) {}

FeedServer::FeedServer(std::string scheme, std::unique_ptr<QTcpServer> server)
    : scheme_(std::move(scheme)), server_(std::move(server)) {
  if (!server_->listen(QHostAddress::LocalHost)) throw std::runtime_error("no port to listen on");
  QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                   [this] { accept(); });
}

FeedServer::~FeedServer() = default;

std::string FeedServer::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(server_->serverPort()) + path;
}

void FeedServer::answer(const std::string& path, Answer answer) {
  answers_[path] = std::move(answer);
}

void FeedServer::accept() {
  while (QTcpSocket* const socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, server_.get(), [this] { ++ended_; });
    QObject::connect(socket, &QTcpSocket::readyRead, server_.get(),
                     [this, socket, head = QByteArray()]() mutable { read(*socket, head); });
    if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
  }
}

void FeedServer::read(QTcpSocket& socket, QByteArray& head) {
  head += socket.readAll();
  if (!head.endsWith("\r\n\r\n")) return;
  requests_.push_back(withLowerFieldNames(head).toStdString());
  const auto found = answers_.find(pathIn(head));
  if (found != answers_.end()) found->second(socket);
}

SecureFeedServer::SecureFeedServer() : FeedServer("https", secureServer()) {}

TrustInFeedServers::TrustInFeedServers() {
  auto configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificate(QSslCertificate(serverCertificate));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

TrustInFeedServers::~TrustInFeedServers() {
  auto configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
  QSslConfiguration::setDefaultConfiguration(configuration);
}

FeedServer::Answer bytes(const QByteArray& answer) {
  return [answer](QTcpSocket& socket) {
    socket.write(answer);
    socket.disconnectFromHost();
  };
}

FeedServer::Answer document(const QByteArray& body, const QByteArray& status,
                            const QByteArray& headLines) {
  return bytes("HTTP/1.1 " + status + "\r\n" + headLines + "Content-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

FeedServer::Answer redirection(const std::string& location) {
  return document({}, "302 Found", "Location: " + QByteArray::fromStdString(location) + "\r\n");
}

FeedServer::Answer endless(const QByteArray& start, const QByteArray& more) {
  return [start, more](QTcpSocket& socket) {
    socket.write(start);
    repeatWhileConnected(socket, [&socket, more] {
      if (unsentBytes(socket) < writeAhead) socket.write(more);
    });
  };
}

FeedServer::Answer drip(const QByteArray& start) {
  return [start](QTcpSocket& socket) {
    socket.write(start);
    repeatWhileConnected(socket, [&socket] { socket.write(" "); });
  };
}

FeedServer::Answer silence() {
  return [](QTcpSocket& /*socket*/) {};
}

}  // namespace tarvinel::test
