/*
 * Answers the help and version options on the console, or else sets up Qt, the resources and the
 * formula engine before it shows the gallery window and runs the event loop.
 */
#include "app/MainWindow.h"
#include "resources/Resources.h"

#include <QApplication>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

#include <cstdio>
#include <cstring>

namespace {

const char usage[] =
    "Usage: vermalia [Qt options]\n"
    "Opens the gallery \"Vermalian Models\": a click on a model's picture opens its\n"
    "dataset in the simulator window.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the program's name and version and exit\n"
    "Qt's own options, such as -platform offscreen or -style Fusion, go to Qt.\n"
    "The command-line companions are vermalia-cli and vermalia-search.\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the application starts, so that neither opens a window
    // or needs a display.
    for (int i = 1; i < argc; ++i) {
        // The first match in argument order wins, and the exit code is 1 when the text could not
        // be written.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::fputs(usage, stdout) >= 0 ? 0 : 1;
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("vermalia %s\n", VERMALIA_VERSION) > 0 ? 0 : 1;
    }
    // Removes the options Qt recognises from argc and argv.
    QApplication app(argc, argv);
    Vermalia::initResources();
    // Formula texts of the model form are MathML documents.
    QwtText::setTextEngine(QwtText::MathMLText, new QwtMathMLTextEngine());

    // Declared after app, so it is destroyed first and its destructor saves the settings while the
    // application object still exists.
    Vermalia::MainWindow window;
    window.show();
    return app.exec();
}
