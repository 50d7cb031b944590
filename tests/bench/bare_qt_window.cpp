// A bare Qt window, the yardstick for the updater's start: how long Qt alone takes until a
// window shows (tests/bench/window_start.sh).
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(640, 200);
  window.show();
  return QApplication::exec();
}
