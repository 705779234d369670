/*
 * Carries a program URL from a later start to the running program over a local socket, and picks
 * such a URL out of a command line. The sending side connects, writes one line and blocks for the
 * answer, needing no event loop. The receiving side runs on the event loop: it admits a peer after
 * checking its user id, gathers bytes until a newline, answers, then calls the handler. Both sides
 * must build the socket path from the same preferences folder and apply the same size limit.
 */
#include "app/shell/url_transport.h"

#include "core/log/log.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>

#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(url_transport, "url_transport", kLogLevelNotice, 0);

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr int kMaxPeers = 8;
constexpr char kAnswer[] = "ok\n";

bool _StartsWithScheme(std::string_view text, std::string_view scheme) {
  // Requiring text longer than the scheme keeps the index in range: the eight characters
  // "wvconfig" alone fail here, "wvconfig:" passes. Only the text is lowercased below, so schemes
  // must be passed in lower case.
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  return std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// The user id of the process at the other end of a local socket; false when
// the system does not say.
bool _PeerUserID(const QLocalSocket* peer, uid_t* outUID) {
  struct ucred credentials = {};
  socklen_t length = sizeof credentials;
  const int descriptor = static_cast<int>(peer->socketDescriptor());
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  *outUID = credentials.uid;
  return true;
}

}  // namespace

bool URLTransport_IsProgramURL(std::string_view text) {
  return _StartsWithScheme(text, "wvconfig") || _StartsWithScheme(text, "wvupdate");
}

std::string URLTransport_URLFromArguments(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && URLTransport_IsProgramURL(argv[i])) return argv[i];
  }
  return {};
}

QString URLTransport_SocketPath(const QString& prefsFolder) {
  // The runtime location is made private to the user when Qt creates it.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The cleaned path makes "/a/b" and "/a/b/" share one socket. Sixteen hex digits of the hash
  // keep the name short however long the folder is.
  const QByteArray key =
      QCryptographicHash::hash(QDir::cleanPath(prefsFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return runtime + QStringLiteral("/wavebox-utility-") + QString::fromLatin1(key) + QStringLiteral(".urls");
}

bool URLTransport_HandToRunningProgram(const QString& path, const std::string& url) {
  // The newline ends a message, so a URL containing one would arrive cut short.
  if (url.empty() || url.size() > kURLTransport_MaxURLBytes || url.find('\n') != std::string::npos) return false;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kConnectMs)) return false;
  QByteArray message(url.data(), static_cast<qsizetype>(url.size()));
  message.append('\n');
  socket.write(message);
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  // The answer may come in pieces. A timeout or closed connection ends the loop, and the
  // comparison below then fails.
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs)) answer += socket.readAll();
  return answer == kAnswer;
}

URLTransportServer::URLTransportServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this)) {
  // Access options take effect when the socket is created, so they are set before listen().
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  m_server->setMaxPendingConnections(kMaxPeers);
  connect(m_server, &QLocalServer::newConnection, this, &URLTransportServer::acceptConnections);
}

URLTransportServer::~URLTransportServer() = default;

bool URLTransportServer::isListening() const { return m_server->isListening(); }

bool URLTransportServer::listen(const QString& path) {
  // Asked first: listening would take the socket file from a running program.
  QLocalSocket probe;
  probe.connectToServer(path);
  // A successful connection proves a live listener; only a failed one lets the socket file be
  // removed.
  if (probe.waitForConnected(kConnectMs)) {
    WB_LOG(url_transport, kLogLevelNotice, "### URLs go to the program already running at %s\n",
           path.toUtf8().constData());
    return false;
  }
  // What is left is a socket file of a program that ended.
  QLocalServer::removeServer(path);
  if (m_server->listen(path)) return true;
  WB_LOG(url_transport, kLogLevelError, "### no URL socket at %s: %s\n", path.toUtf8().constData(),
         m_server->errorString().toUtf8().constData());
  return false;
}

void URLTransportServer::acceptConnections() {
  while (QLocalSocket* peer = m_server->nextPendingConnection()) {
    peer->setParent(this);
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    uid_t uid = 0;
    // An unknown user id is refused like a foreign one; the log then shows 0.
    if (!_PeerUserID(peer, &uid) || uid != ::getuid()) {
      WB_LOG(url_transport, kLogLevelNotice, "### URL socket: a peer of another user (%d) refused\n",
             static_cast<int>(uid));
      peer->abort();
      peer->deleteLater();
      continue;
    }
    // This peer is already a child and counts itself, so eight are admitted and the ninth is
    // refused.
    if (findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size() > kMaxPeers) {
      WB_LOG(url_transport, kLogLevelNotice, "### URL socket: too many peers at once\n");
      peer->abort();
      peer->deleteLater();
      continue;
    }
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readFrom(peer); });
    // Bytes may have arrived before readyRead was connected, so they are read now.
    readFrom(peer);
  }
}

void URLTransportServer::readFrom(QLocalSocket* peer) {
  // A URL can span several reads; the unfinished part is kept as a property on its own peer.
  QByteArray buffer = peer->property("urlBuffer").toByteArray() + peer->readAll();
  const qsizetype end = buffer.indexOf('\n');
  if (end < 0) {
    if (static_cast<size_t>(buffer.size()) > kURLTransport_MaxURLBytes) {
      WB_LOG(url_transport, kLogLevelNotice, "### URL socket: a URL over %zu bytes refused\n", kURLTransport_MaxURLBytes);
      peer->abort();
      return;
    }
    peer->setProperty("urlBuffer", buffer);
    return;
  }
  // A URL of exactly 4096 bytes passes, as on the sending side.
  if (static_cast<size_t>(end) > kURLTransport_MaxURLBytes) {
    peer->abort();
    return;
  }
  const std::string url(buffer.constData(), static_cast<size_t>(end));
  peer->setProperty("urlBuffer", QByteArray());
  // One URL per connection: anything after the first newline is dropped.
  disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
  // The answer confirms receipt, not handling, and is written before the handler runs, so the
  // handler's result cannot change it.
  peer->write(kAnswer);
  peer->disconnectFromServer();
  if (m_handler) m_handler(url);
}
