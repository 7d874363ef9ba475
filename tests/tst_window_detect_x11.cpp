// Detection on a scan through the real window: a generated flatbed scan of
// tilted photos opened, 自动识别选区… run from the menu with its defaults and
// accepted, everything exported; each file is one photo, cut upright.
#include "config.h"
#include "detect_dialog.h"
#include "file_names.h"
#include "image_processor.h"
#include "main_window.h"
#include "scan_maker.h"
#include "shape_item.h"
#include "shape_manager.h"
#include "shapes.h"
#include "test_support.h"
#include "turned_cut.h"
#include "turned_region.h"
#include "window_support.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QAction* menu_action(const ImageCropperWindow& window, const QString& text)
{
    for (QAction* menu : window.menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// The mean difference per channel of two images of one size, both reduced
// to an eighth first: what a turn leaves (whole photo content swung round)
// shows, what detection's few pixels of margin and tenth of a degree leave
// does not.
double coarse_difference(const QImage& a, const QImage& b)
{
    const QSize small(std::max(1, a.width() / 8), std::max(1, a.height() / 8));
    const QImage sa = a.convertToFormat(QImage::Format_RGBA8888).scaled(small, Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
    const QImage sb = b.convertToFormat(QImage::Format_RGBA8888).scaled(small, Qt::IgnoreAspectRatio,
                                                                         Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width() * 4; ++x)
            sum += std::abs(int(sa.constScanLine(y)[x]) - int(sb.constScanLine(y)[x]));
    }
    return sum / (small.width() * small.height() * 4.0);
}

// The central part of image of the given size.
QImage centre_of(const QImage& image, const QSize& size)
{
    return image.copy(QRect(QPoint((image.width() - size.width()) / 2, (image.height() - size.height()) / 2), size));
}

} // namespace

class TestWindowDetect : public QObject
{
    Q_OBJECT

    std::unique_ptr<ImageCropperWindow> window;
    QTemporaryDir dir;

private slots:
    void initTestCase() { ImageCropperWindow::exit_hook = [](int) {}; }

    void cleanup() { window.reset(); }

    void scan_detected_with_defaults_and_cut_upright()
    {
        // A scan whose photos are all visibly tilted.
        Sample scan;
        for (quint32 seed = 1; seed < 40; ++seed) {
            scan = make_sample(SampleKind::Scan, seed, 100);
            bool tilted = scan.truth.size() >= 2;
            for (const TurnedRect& truth : scan.truth)
                tilted = tilted && std::abs(truth.angle) >= 4;
            if (tilted)
                break;
        }
        QVERIFY(scan.truth.size() >= 2);
        const QString path = dir.filePath(QStringLiteral("scan.") + scan.suffix);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(scan.bytes), qint64(scan.bytes.size()));
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));

        test_preferences().set_detect_options(QString());
        window = std::make_unique<ImageCropperWindow>(test_settings(), test_preferences());
        window->config.save_path = out;
        window->config.naming_mode = NAMING_PREFIX_ONLY;
        window->config.file_prefix = QStringLiteral("p");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->_load_image(path);
        QTRY_VERIFY(window->image_processor->has_image());

        QAction* detect = menu_action(*window, QStringLiteral("自动识别选区…"));
        QVERIFY(detect);
        int previewed = -1;
        on_next_modal<DetectDialog>([&](DetectDialog* dialog) {
            QCOMPARE(dialog->rotate_combo->currentIndex(), 0); // 自动
            QTRY_VERIFY(dialog->detection().has_value());
            previewed = dialog->detection()->regions.size();
            dialog->accept();
        });
        detect->trigger();
        const QList<ShapeItem*>& shapes = window->shape_manager->shapes;
        QCOMPARE(previewed, scan.truth.size());
        QCOMPARE(shapes.size(), scan.truth.size());
        for (const ShapeItem* shape : shapes) {
            QVERIFY(shape->angle() != 0);
            QCOMPARE(shape->rotation(), shape->angle());
        }

        window->_export_all();
        QTRY_COMPARE(QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files).size(), scan.truth.size());

        // Each file holds one photo as it lies upright: close to the photo
        // straightened from the scan at its true angle, far from it unturned.
        const QStringList files = QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QVector<bool> matched(scan.truth.size(), false);
        for (const QString& name : files) {
            const QImage cut(QDir(out).filePath(name));
            QVERIFY(!cut.isNull());
            int best = -1;
            double best_difference = 1e9;
            double unturned_difference = 0;
            for (int t = 0; t < scan.truth.size(); ++t) {
                const TurnedRect& truth = scan.truth.at(t);
                const QSize common(std::min(cut.width(), int(truth.rect.width())) - 8,
                                   std::min(cut.height(), int(truth.rect.height())) - 8);
                if (common.width() < 16 || common.height() < 16)
                    continue;
                const QImage upright = straightened_cut(scan.image, truth.rect, truth.angle);
                const double difference = coarse_difference(centre_of(cut, common), centre_of(upright, common));
                if (difference < best_difference) {
                    best_difference = difference;
                    best = t;
                    const QImage unturned = straightened_cut(scan.image, truth.rect, 0);
                    unturned_difference =
                        coarse_difference(centre_of(unturned, common), centre_of(upright, common));
                }
            }
            QVERIFY2(best >= 0 && best_difference < 12,
                     qPrintable(QStringLiteral("%1: difference %2").arg(name).arg(best_difference)));
            // The comparison tells a straightened cut from one that is not.
            QVERIFY2(unturned_difference > 2 * best_difference,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(name).arg(unturned_difference).arg(best_difference)));
            QVERIFY(!matched.at(best));
            matched[best] = true;
        }
    }
};

QTEST_MAIN(TestWindowDetect)
#include "tst_window_detect_x11.moc"
