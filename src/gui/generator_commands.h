#pragma once

#include <QCoreApplication>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

class CommandHost;
class EditCommands;
class ImageProcessor;
class Preferences;
class ProposalItem;
class QGraphicsScene;

// The selection generators, 网格选区 and 自动识别选区: their proposals show
// on the canvas while the dialog is open and are placed as one step.
class GeneratorCommands
{
    Q_DECLARE_TR_FUNCTIONS(GeneratorCommands)

public:
    GeneratorCommands(QGraphicsScene* scene, const ImageProcessor& image, EditCommands& edits,
                      Preferences& preferences, CommandHost& host);
    ~GeneratorCommands();

    void show_grid_dialog();
    void show_detect_dialog();
    // Takes the proposals off the scene; before every clear of the scene.
    void hide_proposals();

    // A generator's proposals while its dialog is open; off the scene otherwise.
    std::unique_ptr<ProposalItem> proposal_item;

private:
    void show_proposals(const QVector<QRectF>& rects, const QString& shape_type, int corner_radius,
                        const QVector<double>& angles = {});

    QGraphicsScene* scene_;
    const ImageProcessor& image_;
    EditCommands& edits_;
    Preferences& preferences_;
    CommandHost& host_;
};
