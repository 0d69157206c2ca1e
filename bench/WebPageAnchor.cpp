// The anchor of the client's start and memory figures: a bare Qt WebEngine
// window (the same web engine, flags and display as the client) that loads
// one local page and stays open. Prints "page loaded" on stderr when the
// page has finished loading, then runs until it is ended.
//
// Usage: kembo-bench-web-page PAGE_FILE
#include <QApplication>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kembo-bench-web-page PAGE_FILE\n");
        return 2;
    }
    QWebEngineView view;
    view.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    view.resize(1024, 738);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool) {
        std::fprintf(stderr, "page loaded\n");
        std::fflush(stderr);
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return application.exec();
}
