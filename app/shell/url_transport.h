#pragma once
// How the program's URLs ("wvconfig:" and "wvupdate:") reach it: on the
// command line of the start that launches it (as a desktop launcher passes
// a scheme handler's URL), and, once it runs, from a later start of the
// program, which hands its URL over a local socket and ends. The socket
// lives in the user's runtime folder (QStandardPaths' runtime location,
// private to the user), under a name made from the program's preferences
// folder, so that runs with preferences of their own (tests, the simulated
// run) have sockets of their own. It is open to its user only, and the
// server answers only peers of its own user id.
//
// Wire form: the URL's bytes and a newline, at most
// kURLTransport_MaxURLBytes; the server answers "ok\n" and closes.
// Main thread only.
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QLocalServer;
class QLocalSocket;

inline constexpr size_t kURLTransport_MaxURLBytes = 4096;

// Whether `text` begins with one of the program's schemes and a colon
// (the scheme in any case).
bool URLTransport_IsProgramURL(std::string_view text);
// The first argument after the program's name that is a program URL;
// empty when there is none.
std::string URLTransport_URLFromArguments(int argc, const char* const* argv);
// The socket of the program whose preferences live in `prefsFolder`.
QString URLTransport_SocketPath(const QString& prefsFolder);
// Hands `url` to the program listening at `path`: true once it confirmed,
// false when nothing listens there, the URL is too long or no answer came
// in time.
bool URLTransport_HandToRunningProgram(const QString& path, const std::string& url);

class URLTransportServer : public QObject {
 public:
  using Handler = std::function<void(const std::string& url)>;
  // `handler` gets each URL received, on the main thread.
  explicit URLTransportServer(Handler handler, QObject* parent = nullptr);
  ~URLTransportServer() override;

  // Listens at `path`, replacing a socket file that nobody answers on.
  // False (with a log line) when another program listens there or the
  // socket cannot be made.
  bool listen(const QString& path);
  bool isListening() const;

 private:
  void acceptConnections();
  void readFrom(QLocalSocket* peer);

  Handler m_handler;
  QLocalServer* m_server;
};
