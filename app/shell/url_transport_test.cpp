// The program's URLs end to end through both ways in: the command line of
// the launching start (handled before the launch, so auto-quit is armed)
// and the socket of the running program (a later start's URL, which never
// arms it). One table of URLs, each run through both, with the base-station
// changes that follow; and the socket's own rules.
#include "app/shell/url_transport.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate_urls_test_support.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/syslog/system_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// A base station's record as discovery reports it.
wb::Ref<wb::Dictionary> Station(const char* mac, const char* flags) {
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  txt->set("raMA", wb::MakeString(mac));
  txt->set("syFl", wb::MakeString(flags));
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set("raMA", wb::MakeString(mac));
  record->set("name", wb::MakeString("Station"));
  record->set("txt", txt);
  return record;
}

bool HandOnAThreadOfItsOwn(const QString& path, const std::string& url) {
  std::atomic<int> handed{-1};
  std::thread client([&] { handed = URLTransport_HandToRunningProgram(path, url) ? 1 : 0; });
  SpinMainLoopPollingUntil([&] { return handed.load() >= 0; });
  client.join();
  return handed.load() == 1;
}

enum class Way { CommandLine, Socket };

// The delegate of a program that runs with a set-up main window, its URL
// arriving one way or the other.
class URLRun {
 public:
  explicit URLRun(Way way) : m_way(way) {
    m_prefs = std::make_unique<wb::Preferences>(m_folder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    steps.installIn(delegate);
    m_window.resize(800, 600);
  }

  // Launches with `url`: on the command line, or (for the socket) to the
  // running program through a later start.
  void launchWith(const std::string& url) {
    const std::string arguments[] = {"wavebox-utility", "--log-to-stderr", url};
    const char* argv[] = {arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str()};
    if (m_way == Way::CommandLine) {
      const std::string launching = URLTransport_URLFromArguments(3, argv);
      ASSERT_EQ(launching, url);
      delegate.getUrl(launching);
    }
    launch();
    if (m_way == Way::Socket) {
      URLTransportServer server([this](const std::string& received) { delegate.getUrl(received); });
      const QString path = URLTransport_SocketPath(m_folder.path());
      ASSERT_TRUE(server.listen(path));
      ASSERT_TRUE(HandOnAThreadOfItsOwn(path, URLTransport_URLFromArguments(3, argv)));
    }
    // Whatever the URL asked for once the window is ready.
    SpinMainLoopPollingUntil([] { return false; }, std::chrono::milliseconds(50));
  }

  RecordingURLAssistantSteps steps;
  WaveboxUtilityDeskelAppDelegate delegate;

 private:
  void launch() {
    delegate.armURLActionAutoQuit();
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    options.startDiscovery = [](TopoDiscovery*) {};
    m_topology->setup(&delegate, options);
    delegate.setMainWindow(&m_window, m_topology.get());
    m_window.show();
  }

  Way m_way;
  QTemporaryDir m_folder;
  wb::NotificationCenter m_center;
  std::unique_ptr<wb::Preferences> m_prefs;
  QWidget m_window;
  std::unique_ptr<WBTopologyViewController> m_topology = std::make_unique<WBTopologyViewController>(&m_window);
};

TEST(ProgramURLs, EachURLActsAlikeThroughBothWaysAndOnlyALaunchQuitsByItself) {
  struct Change {
    const char* mac;
    const char* flags;
  };
  struct Case {
    const char* what;
    std::string url;
    Strings assistants;
    const char* logged;  // a text the system log shows, or null for none of the launch lines
    size_t awaited;
    std::vector<Change> changes;
    bool userInteracts;
    int quitsAtLaunch;  // through the command line; through the socket it is always 0
    Strings discovery;  // beyond the assistant's pause
  };
  const std::string agent = "wvconfig://assist?address=10.0.1.1&macaddr=02:00:00:00:00:01&wvid=120&flags=30&fv=7.9.1";
  const std::vector<Case> cases{
      {"Wi-Fi side: only macaddr", "wvconfig://assist?macaddr=02:00:00:00:01:01", {"02:00:00:00:01:01"},
       "Wavebox Utility was launched/notified by Wi-Fi about [01]", 0, {}, false, 0, {"pause"}},
      {"the agent's URL, its problems clear", agent, {}, "by the Wavebox Base Station Agent about {wvid=120, flags=30",
       1, {{"02:00:00:00:00:01", "0x20"}, {"02:00:00:00:00:09", "0x0"}, {"02:00:00:00:00:01", "0x1"}}, false, 1, {}},
      {"the agent's URL, the user interacts", agent, {}, "Base Station Agent", 1, {{"02:00:00:00:00:01", "0x0"}}, true,
       0, {}},
      {"two address items, both awaited",
       "wvconfig://assist?address=a&macaddr=02:00:00:00:00:01&flags=10&address=b&macaddr=02:00:00:00:00:02&flags=20",
       {}, "Base Station Agent", 2, {{"02:00:00:00:00:01", "0x0"}, {"02:00:00:00:00:02", "0x0"}}, false, 1, {}},
      {"entries without problem flags", "wvconfig://manual?address=a&macaddr=02:00:00:00:00:01&flags=1", {}, nullptr,
       0, {{"02:00:00:00:00:01", "0x0"}}, false, 0, {}},
      {"a MAC address with more after it", "wvconfig://assist?macaddr=02:00:00:00:01:01%0Aforged", {},
       "about [ed]", 0, {}, false, 0, {}},
      {"wvupdate with a host", "wvupdate://check", {}, nullptr, 0, {}, false, 0, {"firmware"}},
      {"wvupdate without a host", "wvupdate://", {}, nullptr, 0, {}, false, 0, {}},
  };
  for (const Case& c : cases) {
    for (const Way way : {Way::CommandLine, Way::Socket}) {
      const std::string what = std::string(c.what) + (way == Way::Socket ? " (socket)" : " (command line)");
      SystemLogCapture log;
      URLRun run(way);
      run.launchWith(c.url);
      EXPECT_EQ(run.steps.assistantsStarted, c.assistants) << what;
      EXPECT_EQ(run.delegate.urlActionBases().size(), c.awaited) << what;
      EXPECT_EQ(run.delegate.urlActionAutoQuitArmed(), way == Way::CommandLine && c.url != "wvupdate://") << what;
      if (c.userInteracts) run.delegate.setUserInteractedWithApp(true);
      for (const Change& change : c.changes) run.delegate.deviceWasChanged(Station(change.mac, change.flags).get());
      EXPECT_EQ(run.steps.quits, way == Way::CommandLine ? c.quitsAtLaunch : 0) << what;
      EXPECT_EQ(run.steps.discoverySteps, c.discovery) << what;
      bool found = false;
      for (const std::string& text : log.texts()) {
        if (c.logged && text.find(c.logged) != std::string::npos) found = true;
        EXPECT_EQ(text.find('\n'), std::string::npos) << what << ": " << text;
      }
      EXPECT_EQ(found, c.logged != nullptr) << what;
    }
  }
}

TEST(ProgramURLs, ACommandLineTakesTheFirstProgramURLInAnyCase) {
  const char* argv[] = {"wavebox-utility", "--log-to-stderr", "http://elsewhere", "WVConfig://assist?macaddr=1",
                        "wvupdate://check"};
  EXPECT_EQ(URLTransport_URLFromArguments(5, argv), "WVConfig://assist?macaddr=1");
  EXPECT_EQ(URLTransport_URLFromArguments(3, argv), "");
  EXPECT_FALSE(URLTransport_IsProgramURL("wvconfig"));
  EXPECT_FALSE(URLTransport_IsProgramURL("xwvupdate://check"));
}

// The socket: private to its user, one listener per preferences folder, a
// stale socket file replaced, nothing handed while none listens, and
// oversized URLs refused on both sides.
TEST(ProgramURLs, TheSocketIsPrivateSingleAndBounded) {
  QTemporaryDir folder;
  const QString path = URLTransport_SocketPath(folder.path());
  EXPECT_NE(path, URLTransport_SocketPath(folder.path() + QStringLiteral("/other")));
  EXPECT_FALSE(HandOnAThreadOfItsOwn(path, "wvupdate://check"));

  // A socket file that a program which ended left behind.
  {
    QLocalServer stale;
    stale.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(stale.listen(path));
  }
  QFile leftover(path);
  if (!leftover.exists()) ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));  // the server removed its own

  Strings received;
  URLTransportServer server([&](const std::string& url) { received.push_back(url); });
  ASSERT_TRUE(server.listen(path));
  const QFileInfo socketFile(path);
  EXPECT_EQ(socketFile.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions()) << std::oct << socketFile.permissions();
  URLTransportServer second([](const std::string&) {});
  EXPECT_FALSE(second.listen(path));

  EXPECT_TRUE(HandOnAThreadOfItsOwn(path, "wvupdate://check"));
  EXPECT_FALSE(HandOnAThreadOfItsOwn(path, "wvupdate://" + std::string(kURLTransport_MaxURLBytes, 'a')));
  EXPECT_FALSE(HandOnAThreadOfItsOwn(path, "wvupdate://a\nwvupdate://b"));
  // A peer that sends more than a URL without its end is cut off.
  std::atomic<bool> cut{false};
  std::thread flooder([&] {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000)) return;
    socket.write(QByteArray(static_cast<qsizetype>(kURLTransport_MaxURLBytes) + 10, 'a'));
    socket.waitForBytesWritten(1000);
    cut = !socket.waitForReadyRead(3000) || socket.readAll().isEmpty();
  });
  SpinMainLoopPollingUntil([&] { return cut.load(); }, std::chrono::seconds(5));
  flooder.join();
  EXPECT_TRUE(cut.load());
  EXPECT_EQ(received, Strings{"wvupdate://check"});
}

}  // namespace
