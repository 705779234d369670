#include "host/prefs/folder_watcher.h"

#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

namespace wb {

struct FolderWatcher::Thread {
  QThread thread;
  QObject context;  // lives on `thread`; the watcher is made and freed there
  QFileSystemWatcher* watcher = nullptr;  // owned; touched only on `thread`
};

FolderWatcher::FolderWatcher(const std::string& folder, std::function<void()> onChange)
    : m_thread(std::make_unique<Thread>()) {
  Thread* t = m_thread.get();
  t->thread.setObjectName(QStringLiteral("wb.folder-watcher"));
  t->context.moveToThread(&t->thread);
  t->thread.start();
  bool watching = false;
  QMetaObject::invokeMethod(
      &t->context,
      [t, &folder, &watching, onChange = std::move(onChange)] {
        t->watcher = new QFileSystemWatcher();
        watching = t->watcher->addPath(QString::fromStdString(folder));
        QObject::connect(t->watcher, &QFileSystemWatcher::directoryChanged, t->watcher,
                         [onChange](const QString&) { onChange(); });
      },
      Qt::BlockingQueuedConnection);
  m_watching = watching;
}

FolderWatcher::~FolderWatcher() {
  Thread* t = m_thread.get();
  QMetaObject::invokeMethod(
      &t->context, [t] { delete t->watcher; t->watcher = nullptr; }, Qt::BlockingQueuedConnection);
  t->thread.quit();
  t->thread.wait();
}

}  // namespace wb
