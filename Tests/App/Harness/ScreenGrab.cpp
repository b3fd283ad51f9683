// Writes a PNG of the whole screen of the X display it runs on, for the
// real-window tests of the program: ScreenGrab <file.png>. Exit status 1 when
// nothing could be grabbed or written, 2 for bad arguments.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: ScreenGrab <file.png>\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const QPixmap shot = screen->grabWindow(0);
    return !shot.isNull() && shot.save(arguments[1], "PNG") ? 0 : 1;
}
