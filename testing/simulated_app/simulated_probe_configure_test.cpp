// Configure Other in the real executable: wavebox-utility-simulated with
// three stations, its configure probe opening station 2 by its address and
// password. The document of that address must read the device and carry
// its own name, and the window grab must show it.
#include "testing/host_test_support.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Inside a network namespace with loopback only where the machine allows it.
QStringList LoopbackOnly(const QStringList& command) {
  QProcess probe;
  probe.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--map-current-user"), QStringLiteral("true")});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) return command;
  return QStringList{QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--map-current-user"),
                     QStringLiteral("--keep-caps"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("ip link set lo up && exec setpriv --pdeathsig KILL \"$0\" \"$@\"")} +
         command;
}

TEST(SimulatedRunConfigureOther, OpensAStationByItsAddress) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString reportPath = folder.path() + QStringLiteral("/configure");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("TMPDIR"), folder.path());
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  QProcess process;
  process.setProcessEnvironment(environment);
  wb::testing_support::EndWithStartingThread(process);
  const QStringList command = LoopbackOnly({QStringLiteral(WB_SIMULATED_APP), QStringLiteral("--stations"),
                                            QStringLiteral("3"), QStringLiteral("--probe-configure"), reportPath});
  process.start(command.first(), command.mid(1));
  if (!process.waitForFinished(150000)) {
    process.kill();
    process.waitForFinished();
  }
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  const QString err = QString::fromUtf8(process.readAllStandardError());
  QFile reportFile(reportPath);
  ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly)) << err.right(4000).toStdString();
  const QStringList report = QString::fromUtf8(reportFile.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(process.exitCode(), 0) << report.join('\n').toStdString() << "\n" << err.right(4000).toStdString();
  ASSERT_GE(report.size(), 4);
  EXPECT_TRUE(report[0].startsWith(QStringLiteral("configured: 127.0.0.1:"))) << report[0].toStdString();
  // The device's own name replaced the placeholder of the address's record.
  EXPECT_EQ(report[1], QStringLiteral("document-name: Simulated Base 2"));
  EXPECT_EQ(report[2], QStringLiteral("read-only: 0"));
  EXPECT_EQ(report[3], QStringLiteral("sessions: 1")) << "the session lasts as long as its document";
  EXPECT_TRUE(out.contains(QStringLiteral("Simulated Base 2"))) << out.toStdString();
  for (const char* picture : {"-sheet.png", "-document.png"}) {
    const QImage grab(reportPath + QString::fromUtf8(picture));
    EXPECT_FALSE(grab.isNull()) << picture;
    EXPECT_GT(grab.width(), 200) << picture;
  }
}

}  // namespace
