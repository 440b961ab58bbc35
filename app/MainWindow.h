// The main window with the model gallery. Gallery views are owned by the
// widget tree. A DB returned by openDataset() belongs to the caller.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QMouseEvent;

namespace Vermalia {

class DB;
class NetworkPicture;
class ZoomGraphicsView;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Opens the dataset name + ".dat" (the first found in the folders of
    // DatasetLocation, else "datasets/" + name + ".dat") and runs the simulator on it.
    void openModel(const QString& name);

    // Opens a dataset file with foreign keys enforced. On failure shows the
    // message box for the cause and returns nullptr.
    static DB* openDataset(QWidget* parent, const QString& path);

    QStringList modelNames;
    QList<ZoomGraphicsView*> galleryViews;

public slots:
    void about();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Enter and Space on a gallery picture open its model.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createGallery();
    // The picture of the model name, with its products named.
    static NetworkPicture* galleryPicture(const QString& name);
    void createActions();
    void readSettings();
    void writeSettings();

    static void datasetOpened(DB* db);
    void runModel(const QString& name, DB* db);
};

} // namespace Vermalia
