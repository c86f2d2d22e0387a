// A long scrollable page in a Qt window of its own, for the scrolling-capture tests: every
// row of the page has a colour that encodes its number (see rowColour), so a capture of it
// can be checked row by row. Prints "ready" once shown.
//
//   scroll_page_window WIDTH HEIGHT ROWS [TITLE]
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Row n: red and green carry n (12 bits), blue changes a lot from row to row so that no
// shifted copy of the page looks like itself.
QRgb rowColour(int row)
{
    return qRgb((row >> 4) & 0xff, ((row & 15) << 4) | 8, (row * 151) & 0xff);
}

class Page : public QWidget {
public:
    Page(int width, int rows) { setFixedSize(width, rows); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QRect area = event->rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            painter.fillRect(QRect(area.left(), y, area.width(), 1), QColor(rowColour(y)));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    QScrollArea area;
    area.setWindowTitle(argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Scroll Page"));
    area.setFrameShape(QFrame::NoFrame);
    area.setWidget(new Page(width - 20, rows));
    area.resize(width, height);
    area.show();
    QTimer::singleShot(200, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
