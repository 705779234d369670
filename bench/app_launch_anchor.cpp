// The anchor of app_launch_bench: the least Qt Widgets program that shows
// one window, of the main window's size. Ends on SIGTERM.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setObjectName(QStringLiteral("anchorWindow"));
  window.resize(760, 560);
  window.show();
  return app.exec();
}
