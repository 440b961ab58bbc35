// Drives the simulator window on a bundled model, outside the test suite:
//   simulator_drive speed <name> [seconds]  steps per second of a bare
//       Simulator::step loop against those the window shows at MAX speed;
//   simulator_drive run <name> [seconds] [experiment]  "Run Exper." on the
//       experiment (index in the combo box, default 0) until "End", then keeps
//       the window open for a screenshot (e.g. under Xvfb) and prints its
//       geometry on the screen;
//   simulator_drive pace <name> [seconds]  steps per second the window makes
//       at slider positions 894 (200), 890 (198), 2000 (1000) and MAX, in
//       alternating rounds, against each position's target;
//   simulator_drive edit <name> [seconds]  opens "Edit model..." beside the
//       window for a screenshot;
//   simulator_drive movie <name> <out-prefix> [experiment]  records "Run
//       Exper." on the experiment (default 0) to <out-prefix>.gif and writes its
//       first, middle and last frames as <out-prefix>-1.png, -2.png, -3.png;
//   simulator_drive broken <name> [seconds] [experiment]  removes the
//       model's product at index 3, chooses the experiment (default 1) and
//       keeps the window open for a screenshot of the refused model.
// Reads datasets/<name>.dat from the working directory.

#include "db/DB.h"
#include "gui/common/FileChooser.h"
#include "gui/simulator/CyclePacing.h"
#include "gui/simulator/ImageThread.h"
#include "gui/simulator/SimulatorThread.h"
#include "gui/simulator/SimulatorWindow.h"
#include "media/MovieEncoder.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/TypeCatalogue.h"
#include "sim/Simulator.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTextStream>
#include <QVector>

#include <cstdio>
#include <functional>

using namespace Vermalia;

namespace {

QTextStream out(stdout);

double bareRate(Search* search, Individual* individual, double seconds)
{
    Simulator simulator(search->experiments().first()->experiment(), *search);
    simulator.loadModel(*individual->model());
    QElapsedTimer timer;
    timer.start();
    int steps = 0;
    while (timer.elapsed() < seconds * 1000.0) {
        for (int i = 0; i < 10; ++i)
            simulator.step();
        steps += 10;
    }
    return steps * 1000.0 / double(timer.elapsed());
}

// Runs the event loop for ms milliseconds (QTest::qWait sleeps between its
// event rounds, which would delay every cycle the window handles).
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        spin(5);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    // Settings of a scratch store: the driver leaves the user's alone.
    const QString settingsDir = QDir::tempPath() + QStringLiteral("/vermalia-simulator-drive");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: simulator_drive speed|run <name> [seconds]\n");
        return 2;
    }
    const QString mode = args.at(1);
    const QString name = args.at(2);
    const double seconds = args.size() > 3 ? args.at(3).toDouble() : 5.0;

    auto* db = new DB;
    if (db->open(QStringLiteral("datasets/") + name + QStringLiteral(".dat"), false) != DB::Opened) {
        std::fprintf(stderr, "cannot open the dataset\n");
        return 1;
    }
    TypeCatalogue::reload(db);
    auto* individual = new Individual(1, db);
    auto* search = new Search(1, db, false);
    int result = 0;
    {
        SimulatorWindow window(name, individual, search, db);
        window.show();
        waitUntil([&window] { return window.currentSimulator() != nullptr; }, 10000);

        if (mode == QLatin1String("speed")) {
            // Alternating rounds, so that both see the same machine load.
            window.speedSlider->setValue(4000);
            static const QRegularExpression spsField(QStringLiteral(" s=(\\d+) SPS=([0-9.]+) "));
            double bareSum = 0.0;
            double shownSum = 0.0;
            double madeSum = 0.0;
            const int rounds = 3;
            for (int round = 0; round < rounds; ++round) {
                const double bare = bareRate(search, individual, seconds);
                QTest::mouseClick(window.startButton, Qt::LeftButton);
                spin(300); // the cycle size settles
                QElapsedTimer timer;
                timer.start();
                const QRegularExpressionMatch start = spsField.match(window.statusLabel->text());
                double shown = 0.0;
                int samples = 0;
                QString last;
                while (timer.elapsed() < seconds * 1000.0) {
                    spin(20);
                    const QString text = window.statusLabel->text();
                    if (text == last)
                        continue;
                    last = text;
                    const QRegularExpressionMatch match = spsField.match(text);
                    if (match.hasMatch()) {
                        shown += match.captured(2).toDouble();
                        ++samples;
                    }
                }
                const QRegularExpressionMatch end = spsField.match(window.statusLabel->text());
                const double elapsed = timer.elapsed() / 1000.0;
                QTest::mouseClick(window.startButton, Qt::LeftButton);
                const double made = (end.captured(1).toDouble() - start.captured(1).toDouble()) / elapsed;
                shown = samples ? shown / samples : 0.0;
                out << "round " << round + 1 << ": bare " << bare << " steps/s, shown " << shown << " ("
                    << 100.0 * shown / bare << " %), made " << made << " (" << 100.0 * made / bare << " %)\n";
                out.flush();
                bareSum += bare;
                shownSum += shown;
                madeSum += made;
            }
            out << "model " << name << ", experiment \"" << window.experimentCombo->currentText() << "\": "
                << "bare " << bareSum / rounds << " steps/s, window at MAX shows " << shownSum / rounds << " ("
                << 100.0 * shownSum / bareSum << " %), makes " << madeSum / rounds << " ("
                << 100.0 * madeSum / bareSum << " %)\n";
        } else if (mode == QLatin1String("pace")) {
            static const QRegularExpression stepsField(QStringLiteral(" s=(\\d+) "));
            const QList<int> positions{894, 890, 2000, 4000};
            QVector<double> sums(positions.size(), 0.0);
            const int rounds = 3;
            for (int round = 0; round < rounds; ++round) {
                for (int k = 0; k < positions.size(); ++k) {
                    window.speedSlider->setValue(positions.at(k));
                    QTest::mouseClick(window.startButton, Qt::LeftButton);
                    spin(300); // the cycle size settles
                    const QRegularExpressionMatch start = stepsField.match(window.statusLabel->text());
                    QElapsedTimer timer;
                    timer.start();
                    spin(int(seconds * 1000.0));
                    const QRegularExpressionMatch end = stepsField.match(window.statusLabel->text());
                    const double elapsed = timer.elapsed() / 1000.0;
                    QTest::mouseClick(window.startButton, Qt::LeftButton);
                    sums[k] += (end.captured(1).toDouble() - start.captured(1).toDouble()) / elapsed;
                }
            }
            out << "model " << name << " | position | target steps/s | made steps/s | made / target\n";
            for (int k = 0; k < positions.size(); ++k) {
                const int target = CyclePacing::targetSpeed(positions.at(k));
                const double made = sums.at(k) / rounds;
                out << name << " | " << positions.at(k) << " | "
                    << (positions.at(k) == CyclePacing::sliderMaximum ? QStringLiteral("MAX") : QString::number(target))
                    << " | " << QString::number(made, 'f', 1) << " | "
                    << (positions.at(k) == CyclePacing::sliderMaximum ? QStringLiteral("-")
                                                                     : QString::number(made / target, 'f', 3))
                    << '\n';
            }
        } else if (mode == QLatin1String("edit")) {
            window.editModelAction->trigger();
            spin(int(seconds * 1000.0));
        } else if (mode == QLatin1String("movie")) {
            const QString prefix = args.at(3);
            window.speedSlider->setValue(2000); // 1000 steps per second: a run of a few seconds
            if (args.size() > 4)
                window.experimentCombo->setCurrentIndex(args.at(4).toInt());
            window.recordMovieAction->setChecked(true);
            QTest::mouseClick(window.testButton, Qt::LeftButton);
            waitUntil([&window] { return window.statusText() == QLatin1String("End"); }, 600000);
            const QString movie = prefix + QStringLiteral(".gif");
            {
                ScopedFileChooser chooser([&movie](const FileRequest&) { return movie; });
                window.recordMovieAction->setChecked(false);
            }
            QList<QImage> frames;
            QString error;
            if (!MovieEncoder::readFrames(movie, &frames, &error) || frames.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                result = 1;
            } else {
                const QList<int> picks{0, int(frames.size()) / 2, int(frames.size()) - 1};
                for (int k = 0; k < picks.size(); ++k)
                    frames.at(picks.at(k)).save(prefix + QStringLiteral("-%1.png").arg(k + 1));
                out << frames.size() << " frames of " << frames.first().width() << 'x' << frames.first().height()
                    << '\n';
            }
        } else if (mode == QLatin1String("broken")) {
            window.currentModel()->removeProduct(3);
            window.experimentCombo->setCurrentIndex(args.size() > 4 ? args.at(4).toInt() : 1);
            out << window.statusLabel->text() << '\n';
            out.flush();
            spin(int(seconds * 1000.0));
        } else {
            window.speedSlider->setValue(4000);
            if (args.size() > 4)
                window.experimentCombo->setCurrentIndex(args.at(4).toInt());
            QTest::mouseClick(window.testButton, Qt::LeftButton);
            waitUntil([&window] { return window.statusText() == QLatin1String("End"); }, 600000);
            const QRect frame = window.frameGeometry();
            out << window.statusLabel->text() << '\n'
                << "concentration scale " << window.currentThread()->concentThread()->shownScale()
                << (window.currentThread()->concentThread()->fitting() ? " (fitted)" : "") << '\n'
                << "geometry " << frame.width() << 'x' << frame.height() << '+' << frame.x() << '+' << frame.y() << '\n';
            out.flush();
            spin(int(seconds * 1000.0));
            result = window.statusText() == QLatin1String("End") ? 0 : 1;
        }
        out.flush();
    }
    delete individual;
    delete search;
    delete db;
    return result;
}
