// Renders the icon sources (resources/icons-src/**/*.svg) to the PNG files
// bundled in resources/Images/, keeping the relative paths. Run it again after
// editing a source:  vermalia-render-icons resources/icons-src resources/Images
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // The program's own name is the first argument, so two directories make three.
    if (args.size() != 3) {
        err << "usage: vermalia-render-icons <source dir> <output dir>\n";
        return 2;
    }
    const QDir sourceDir(args.at(1));
    const QDir outputDir(args.at(2));

    int failures = 0;
    QDirIterator it(sourceDir.absolutePath(), QStringList{QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString svgPath = it.next();
        QString relative = sourceDir.relativeFilePath(svgPath);
        // Cuts the four characters of ".svg", so "tools/cut.svg" becomes "tools/cut" and then
        // "tools/cut.png" under the output directory.
        relative.chop(4);
        const QString pngPath = outputDir.filePath(relative + QStringLiteral(".png"));

        QSvgRenderer renderer(svgPath);
        if (!renderer.isValid()) {
            err << "cannot read " << svgPath << '\n';
            ++failures;
            // One unreadable source does not stop the others; the count only decides the exit
            // code.
            continue;
        }
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it must be cleared before painting.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
        // The painter has to let go of the image before it is saved.
        painter.end();

        // save() does not create directories, so the subdirectory taken over from the source tree
        // is made first.
        QDir().mkpath(QFileInfo(pngPath).absolutePath());
        if (!image.save(pngPath)) {
            err << "cannot write " << pngPath << '\n';
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
