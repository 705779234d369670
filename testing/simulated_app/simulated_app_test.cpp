// The real executable: wavebox-utility-simulated started as a process, its
// probe clicking the first station in the picture and pressing Edit in the
// station's summary popover. It must open the
// station's read-only window, name the station in the picture's accessible
// elements and grab a picture that is not blank; at the chattiest log
// level its log carries none of the stations' passwords. Under Xvfb (where
// it is installed) the same with a grab of the screen. A second probe picks
// an unconfigured station from the new-devices pull-down.
#include "testing/host_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProbeRun {
  int exitCode = -1;
  QString out, err;
  QStringList report;
  QString reportPath;
  QStringList values(const QString& key) const {
    QStringList found;
    for (const QString& line : report) {
      if (line.startsWith(key + QStringLiteral(": "))) found << line.mid(key.size() + 2);
    }
    return found;
  }
};

// Where it can, the program runs in a network namespace of its own with only
// loopback up, so that nothing could leave the machine even by mistake.
QStringList NetworkNamespacePrefix() {
  static const QStringList prefix = [] {
    // Entering the namespace drops the parent-death signal; setpriv sets it again inside.
    const QStringList candidate = {
        QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--map-current-user"),
        QStringLiteral("--keep-caps"), QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("ip link set lo up && exec setpriv --pdeathsig KILL \"$0\" \"$@\"")};
    QProcess check;
    check.start(candidate.first(), candidate.mid(1) + QStringList{QStringLiteral("true")});
    const bool works = check.waitForFinished(10000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    return works ? candidate : QStringList();
  }();
  return prefix;
}

// Runs the program with a probe (its option `probeOption`, then the report
// path, then `probeArguments`) in `folder` (its temporary folder too), on
// the platform of `environment`.
ProbeRun RunWithProbeOption(const QTemporaryDir& folder, int stations, QProcessEnvironment environment,
                            const QString& probeOption, const QStringList& probeArguments) {
  ProbeRun run;
  run.reportPath = folder.path() + QStringLiteral("/probe");
  environment.insert(QStringLiteral("TMPDIR"), folder.path());
  // No bus is the program's to reach in this run: a back end of the host
  // (Avahi, the Secret Service, NetworkManager) would fail there and say so.
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  QProcess process;
  process.setProcessEnvironment(environment);
  wb::testing_support::EndWithStartingThread(process);
  QStringList command = NetworkNamespacePrefix();
  command << QStringLiteral(WB_SIMULATED_APP) << QStringLiteral("--stations") << QString::number(stations)
          << probeOption << run.reportPath << probeArguments << QStringLiteral("--log-level") << QStringLiteral("all")
          << QStringLiteral("--log-to-stderr");
  process.start(command.first(), command.mid(1));
  if (!process.waitForFinished(150000)) {
    process.kill();
    process.waitForFinished();
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  QFile report(run.reportPath);
  if (report.open(QIODevice::ReadOnly)) run.report = QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
  return run;
}

// The probe that opens the first station (and renames its network when a name is given).
// With `typedPassword` it takes the station whose password must be typed instead.
ProbeRun RunWithProbe(const QTemporaryDir& folder, int stations, QProcessEnvironment environment,
                      const QString& newNetworkName = QString(), bool typedPassword = false) {
  QStringList arguments;
  if (!newNetworkName.isEmpty()) arguments << QStringLiteral("--probe-rename") << newNetworkName;
  if (typedPassword) arguments << QStringLiteral("--probe-password");
  return RunWithProbeOption(folder, stations, std::move(environment), QStringLiteral("--probe"), arguments);
}

// The image has the size and more than one colour.
void ExpectPicture(const QString& path, const QSize& size) {
  const QImage image(path);
  ASSERT_FALSE(image.isNull()) << path.toStdString();
  EXPECT_EQ(image.size(), size) << path.toStdString();
  const QRgb first = image.pixel(0, 0);
  bool oneColour = true;
  for (int y = 0; y < image.height() && oneColour; y += 2) {
    for (int x = 0; x < image.width() && oneColour; x += 2) oneColour = image.pixel(x, y) == first;
  }
  EXPECT_FALSE(oneColour) << path.toStdString() << " is blank";
}

QSize SizeOf(const QStringList& values) {
  const QStringList parts = values.value(0).split('x');
  return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// What a user must see of station 1 after the click and Edit.
void ExpectStationOpened(const ProbeRun& run) {
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  EXPECT_EQ(run.values(QStringLiteral("popover")), QStringList{QStringLiteral("summary with Edit")});
  const QImage popover(run.reportPath + QStringLiteral("-popover.png"));
  EXPECT_FALSE(popover.isNull());
  EXPECT_TRUE(run.values(QStringLiteral("window")).contains(QStringLiteral("Simulated Base 1")))
      << run.report.join('\n').toStdString();
  // The station's settings document: its footer's Update button, and the Summary tab first
  // with the running firmware and the update the run's loopback feed offers.
  const QStringList texts = run.values(QStringLiteral("text"));
  EXPECT_TRUE(texts.contains(QStringLiteral("Update"))) << run.report.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Base station model:"))) << run.report.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("7.9.1"))) << run.report.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Update…"))) << run.report.join('\n').toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("offers 7.9.3"))) << run.out.toStdString();
  // The element's name begins with the station's, its product and state following.
  EXPECT_FALSE(run.values(QStringLiteral("accessible")).filter(QRegularExpression(QStringLiteral("^Simulated Base 1\\b"))).isEmpty())
      << run.values(QStringLiteral("accessible")).join(", ").toStdString();
  const QSize window = SizeOf(run.values(QStringLiteral("main-window-size")));
  ASSERT_TRUE(window.isValid());
  ExpectPicture(run.reportPath + QStringLiteral("-window.png"), window);
}

QProcessEnvironment Offscreen() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

QStringList PrintedPasswords(const QString& out) {
  QStringList passwords;
  const QRegularExpression password(QStringLiteral("password (\\S+) \\("));
  for (auto match = password.globalMatch(out); match.hasNext();) passwords << match.next().captured(1);
  return passwords;
}

TEST(SimulatedRun, TheProbeOpensTheStationItClicksAndEditsInThePicture) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // What a killed run left (its process is gone) and the folder of one that still runs.
  const QString killed = QStringLiteral("wavebox-utility-simulated-999999999-Ab12Cd");
  const QString running = QStringLiteral("wavebox-utility-simulated-%1-Ef34Gh").arg(QCoreApplication::applicationPid());
  ASSERT_TRUE(QDir(folder.path()).mkpath(killed + QStringLiteral("/XDG_CONFIG_HOME")));
  ASSERT_TRUE(QDir(folder.path()).mkpath(running));
  const ProbeRun run = RunWithProbe(folder, 1, Offscreen());
  ExpectStationOpened(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Simulated Base 1"))) << run.out.toStdString();
  EXPECT_EQ(run.values(QStringLiteral("station")), QStringList{QStringLiteral("Simulated Base 1 read 0")});
  // The run's folder goes with it, and so does the killed run's.
  EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("wavebox-utility-simulated-*")}, QDir::Dirs), QStringList{running});
}

// The main road: the window of station 2 (whose password is its own), a new
// name typed into its Wireless tab and Update pressed; the station's radios
// then hold the name.
TEST(SimulatedRun, ANetworkRenamedInTheWirelessTabReachesTheStation) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbe(folder, 2, Offscreen(), QStringLiteral("Attic Net"));
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  const QStringList written = run.values(QStringLiteral("written-network-name"));
  ASSERT_FALSE(written.isEmpty()) << run.report.join('\n').toStdString();
  for (const QString& name : written) EXPECT_EQ(name, QStringLiteral("Attic Net"));
}

// The main road from a click: station 3 (whose password the user types)
// shows its password popover, then the sheet; typed, the station is read and
// its summary popover's Edit opens its window; a new name typed into its
// Wireless tab and Update reach the station, whose picture pauses and then
// shows green again.
TEST(SimulatedRun, TheStationNeedingItsPasswordIsReadAfterTheSheetAndTakesARename) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbe(folder, 3, Offscreen(), QStringLiteral("Cellar Net"), true);
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  for (const char* seen : {"password-popover: shown", "password-sheet: shown", "password-read: 0",
                           "popover: summary with Edit"}) {
    EXPECT_TRUE(run.report.contains(QString::fromUtf8(seen))) << seen << "\n" << run.report.join('\n').toStdString();
  }
  const QStringList written = run.values(QStringLiteral("written-network-name"));
  ASSERT_FALSE(written.isEmpty()) << run.report.join('\n').toStdString();
  for (const QString& name : written) EXPECT_EQ(name, QStringLiteral("Cellar Net"));
  const QStringList picture = run.values(QStringLiteral("picture"));
  ASSERT_FALSE(picture.isEmpty());
  EXPECT_FALSE(picture.filter(QRegularExpression(QStringLiteral("^read 1 "))).isEmpty()) << picture.join(", ").toStdString();
  EXPECT_EQ(picture.last(), QStringLiteral("read 0 light 4")) << picture.join(", ").toStdString();
  for (const QString& password : PrintedPasswords(run.out)) {
    EXPECT_FALSE(run.err.contains(password)) << password.toStdString() << " is in the log";
  }
}

// A firmware update from the Summary tab: the run's loopback feed offers
// 7.9.3; the image is downloaded and verified, goes to the station, which
// restarts into it, and the window is idle again once the station was read.
TEST(SimulatedRun, AFirmwareUpdateFromTheSummaryTabEndsWithTheStationRunningTheNewVersion) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbeOption(folder, 1, Offscreen(), QStringLiteral("--probe-update"), {});
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  EXPECT_EQ(run.values(QStringLiteral("station-version")), QStringList{QStringLiteral("7.9.3")});
  EXPECT_EQ(run.values(QStringLiteral("document-state")), QStringList{QStringLiteral("1")});
  // The phases in their order, each seen.
  const QStringList phases = run.values(QStringLiteral("phase"));
  qsizetype at = -1;
  for (const char* phase : {"Downloading the firmware…", "Updating the firmware…", "Restarting…"}) {
    const qsizetype next = phases.indexOf(QString::fromUtf8(phase));
    EXPECT_GT(next, at) << phase << " in " << phases.join(", ").toStdString();
    at = next;
  }
  ExpectPicture(run.reportPath + QStringLiteral("-updated.png"), QImage(run.reportPath + QStringLiteral("-updated.png")).size());
}

// The default one, the keychain's and the one to type: each used or tried,
// none in the log at the chattiest level; nor does the log show a back end
// of the host at work.
TEST(SimulatedRun, AtTheChattiestLevelLogsNoPasswordAndNoBackEndOfTheHost) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbe(folder, 3, Offscreen());
  for (const char* backEnd : {"dnssd avahi", "keychain:", "(NetworkManager)", "network configuration store"}) {
    EXPECT_FALSE(run.err.contains(QString::fromUtf8(backEnd))) << backEnd << " at work";
  }
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString();
  const QStringList passwords = PrintedPasswords(run.out);
  ASSERT_EQ(passwords.size(), 3) << run.out.toStdString();
  // Stations 1 and 2 were read with their passwords; station 3 waits for its own.
  const QStringList reads = run.values(QStringLiteral("station"));
  ASSERT_EQ(reads.size(), 3) << run.report.join('\n').toStdString();
  EXPECT_EQ(reads[0], QStringLiteral("Simulated Base 1 read 0"));
  EXPECT_EQ(reads[1], QStringLiteral("Simulated Base 2 read 0"));
  EXPECT_TRUE(reads[2].startsWith(QStringLiteral("Simulated Base 3 read ")) &&
              reads[2] != QStringLiteral("Simulated Base 3 read 0"))
      << reads[2].toStdString();
  // The chattiest level logged plenty.
  EXPECT_GT(run.err.count('\n'), 200);
  for (const QString& password : passwords) {
    EXPECT_FALSE(run.err.contains(password)) << password.toStdString() << " is in the log";
  }
}

// The new-devices pull-down lists an unconfigured station of the simulated
// radio and, once its item is clicked, the assistant starts for its address.
TEST(SimulatedRun, TheNewDevicesPullDownStartsTheAssistantForAnUnconfiguredStation) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbeOption(folder, 1, Offscreen(), QStringLiteral("--probe-new-devices"), {});
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  EXPECT_TRUE(run.values(QStringLiteral("item")).contains(QStringLiteral("Wavebox Hub 000a01")))
      << run.report.join('\n').toStdString();
  EXPECT_TRUE(run.values(QStringLiteral("pull-down")).value(0).startsWith(QStringLiteral("New Devices (")));
  EXPECT_EQ(run.values(QStringLiteral("assistant")), QStringList{QStringLiteral("02:10:00:00:0a:01")});
  ExpectPicture(run.reportPath + QStringLiteral("-menu.png"), QImage(run.reportPath + QStringLiteral("-menu.png")).size());
}

TEST(SimulatedRun, UnderXvfbTheScreenShowsTheOpenedStation) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  int display = 0;
  for (int n = 150; n < 250 && display == 0; ++n) {
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
        !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      display = n;
  }
  ASSERT_NE(display, 0) << "no free display number";
  QProcess server;
  wb::testing_support::EndWithStartingThread(server);
  server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x960x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  ASSERT_TRUE(server.waitForStarted(10000));
  const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
  for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i) server.waitForFinished(50);
  ASSERT_TRUE(QFileInfo::exists(socket)) << "Xvfb did not start";

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  const ProbeRun run = RunWithProbe(folder, 1, environment);
  server.terminate();
  server.waitForFinished(10000);
  ExpectStationOpened(run);
  EXPECT_EQ(SizeOf(run.values(QStringLiteral("screen-size"))), QSize(1280, 960));
  ExpectPicture(run.reportPath + QStringLiteral("-screen.png"), QSize(1280, 960));
}

}  // namespace

// Launched as the monitoring agent launches the program, with a "wvconfig"
// URL about station 1 and its device problem, the program quits by itself
// once the problem clears.
TEST(SimulatedRun, AnAgentLaunchQuitsByItselfOnceTheStationsProblemClears) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const ProbeRun run = RunWithProbeOption(folder, 1, Offscreen(), QStringLiteral("--probe-autoquit"), {});
  ASSERT_EQ(run.exitCode, 0) << run.report.join('\n').toStdString() << "\n" << run.err.right(4000).toStdString();
  EXPECT_TRUE(run.values(QStringLiteral("url")).value(0).startsWith(QStringLiteral("wvconfig://assist?address=")));
  EXPECT_EQ(run.values(QStringLiteral("cleared")), QStringList{QStringLiteral("Simulated Base 1")});
  EXPECT_TRUE(run.err.contains(QStringLiteral("launched/notified by the Wavebox Base Station Agent about {wvid=")))
      << run.err.right(4000).toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Autoquitting as device problems have resolved themselves.")))
      << run.err.right(4000).toStdString();
}
