#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvex");
  QApplication::setDesktopFileName("com.holbrin.korvex");

  QMainWindow window;
  window.setWindowTitle("Korvex");
  window.resize(960, 640);
  window.show();
  return QApplication::exec();
}
