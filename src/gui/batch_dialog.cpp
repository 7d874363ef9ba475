/*
 * Builds and runs the batch export dialog: a source list filled from choosers or from drops, a
 * layout choice, output and naming fields, and the output options form. The constructor sets the
 * chooser hooks choose_files, choose_folder and choose_layout_file to file dialogs, and
 * before_accept is an optional extra check at accept(). Adding sources runs collect_sources on a
 * BackgroundWork and waits for it, while set_scanning disables adding and OK. values() gathers the
 * fields, batch_values_problem checks them, and make_batch_job turns them and a Layout into a
 * BatchJob.
 */
#include "batch_dialog.h"

#include "output_options_form.h"

#include "batch_sources.h"
#include "dialog_style.h"
#include "errors.h"
#include "file_names.h"
#include "logging.h"
#include "reason_text.h"
#include "manifest.h"
#include "name_template_field.h"
#include "output_naming.h"
#include "shapes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Scrolls up and down only: as wide as the widest row of the options needs,
// whatever the language, so that no field or button is cut at the right.
class OptionsScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // The width is the content's minimum plus one vertical scroll bar plus the frame on both
    // sides. For example, content needing 500 px with a 12 px bar gives 512, because the NoFrame
    // shape makes frameWidth() 0. The horizontal bar is switched off, so this width is what keeps
    // rows from being cut.
    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        // With no content widget, the scroll area's own hint stands.
        if (widget())
            hint.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width()
                          + 2 * frameWidth());
        return hint;
    }
};

QStringList default_choose_files(QWidget* parent, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, QCoreApplication::translate("BatchDialog", "选择源图片"), QString(), filter);
}

QString default_choose_folder(QWidget* parent, const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(parent, title, start);
}

// The folder chooser of 添加文件夹…: Qt's own folder dialog, which takes a
// widget of ours, with option (包含子文件夹) under its fields, where the
// choice is made. option comes back to its parent, hidden, when it closes.
QString choose_folder_with_option(QWidget* parent, const QString& title, const QString& start, QCheckBox* option)
{
    QFileDialog chooser(parent, title, start);
    chooser.setFileMode(QFileDialog::Directory);
    // DontUseNativeDialog keeps Qt's widget-based dialog, whose layout receives option below.
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    QWidget* home = option->parentWidget();
    // In a grid, the check box takes a new bottom row spanning every column. Another kind of
    // layout just appends it. With no layout at all, the box is shown but not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(chooser.layout()))
        grid->addWidget(option, grid->rowCount(), 0, 1, grid->columnCount());
    else if (chooser.layout())
        chooser.layout()->addWidget(option);
    option->show();
    const bool chosen = chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty();
    // Adding option to the chooser's layout made it a child of the chooser, which lives on the
    // stack. Handing it back before the chooser is destroyed keeps the check box, and its checked
    // state, for the next call.
    option->setParent(home);
    option->hide();
    // An empty string means the user cancelled or picked nothing. Callers test for that with
    // isEmpty().
    return chosen ? chooser.selectedFiles().first() : QString();
}

QString default_choose_layout_file(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("BatchDialog", "选择布局文件"), QString(),
                                        QCoreApplication::translate("BatchDialog", "布局文件 (*.json)"));
}

// The local paths among the URLs of a drag; others cannot be sources.
QStringList local_paths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // Remote URLs, and local URLs whose path comes out empty, are dropped.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

// Returns the first problem found, or an empty string when there is none. The checks run in order:
// sources, then the layout file (only when current selections are not used), then the output
// folder. A field of only spaces counts as empty. The name template and the trim text are parsed
// only when non-empty, and a parse error comes back as its translated reason.
QString batch_values_problem(const BatchDialogValues& values)
{
    if (values.sources.isEmpty())
        return QCoreApplication::translate("BatchDialog", "请添加源图片");
    if (!values.use_current_selections && values.layout_file.trimmed().isEmpty())
        return QCoreApplication::translate("BatchDialog", "请选择布局文件");
    if (values.out_dir.trimmed().isEmpty())
        return QCoreApplication::translate("BatchDialog", "请选择输出文件夹");
    if (!values.name_template.isEmpty()) {
        try {
            NameTemplate::parse(values.name_template);
        } catch (const AppError& e) {
            return translated_reason(e.text());
        }
    }
    if (!values.trim_text.isEmpty()) {
        const TrimOption trim = parse_trim_option(values.trim_text);
        if (!trim.error.isEmpty())
            return translated_reason(trim.error);
    }
    return {};
}

// Builds the job from the values and the given layout and prefix.
BatchJob make_batch_job(const BatchDialogValues& values, const Layout& layout, const QString& prefix,
                        const QDateTime& start)
{
    BatchJob job;
    job.sources = values.sources;
    job.layout = layout;
    job.out_dir = values.out_dir;
    job.prefix = prefix;
    job.size_policy = values.size_policy;
    job.on_existing = values.on_existing;
    // Trim settings are parsed only from non-empty text; otherwise job.trim keeps its default from
    // BatchJob.
    if (!values.trim_text.isEmpty())
        job.trim = parse_trim_option(values.trim_text).settings;
    job.output = values.output;
    job.manifest_path = QDir::toNativeSeparators(QDir(values.out_dir).filePath(manifest_file_name(start)));
    job.name_template = values.name_template;
    // The COCO file name and the YOLO folder name share one stamp taken from start, so the files
    // of one run carry the same time as its manifest.
    const QString stamp = export_timestamp(start);
    if (values.write_coco)
        job.coco_path =
            QDir::toNativeSeparators(QDir(values.out_dir).filePath(QStringLiteral("coco-%1.json").arg(stamp)));
    if (values.write_yolo)
        job.yolo_dir = QDir::toNativeSeparators(QDir(values.out_dir).filePath(QStringLiteral("yolo-%1").arg(stamp)));
    return job;
}

BatchDialog::BatchDialog(const QString& save_path, int selection_count, QWidget* parent)
    : QDialog(parent)
    , choose_files(default_choose_files)
    , choose_layout_file(default_choose_layout_file)
{
    // choosing_source_folder_ is true only while add_folder runs its chooser. Only that call
    // therefore gets the 包含子文件夹 option; the output folder chooser gets the plain dialog.
    choose_folder = [this](QWidget* parent, const QString& title, const QString& start) {
        return choosing_source_folder_ ? choose_folder_with_option(parent, title, start, subfolders_check)
                                       : default_choose_folder(parent, title, start);
    };
    setWindowTitle(tr("批量导出"));
    resize(640, 600);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setStyleSheet(DIALOG_STYLE + CHOICE_FIELD_STYLE + OPTION_STYLE + DISABLED_BUTTON_STYLE);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 10);
    layout->setSpacing(10);
    // Stretch 1 here against 2 for the options area below gives the source list one third of any
    // extra height.
    layout->addWidget(build_source_box(), 1);
    // The options scroll under the source list, so that the dialog fits a
    // laptop screen whatever its fonts; the list and the buttons stay put.
    auto* options = new QWidget(this);
    auto* column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(build_layout_box(selection_count));
    column->addWidget(build_output_box(save_path));
    column->addWidget(build_output_options_box());
    auto* scroll = new OptionsScrollArea(this);
    scroll->setWidget(options);
    // A resizable widget widens with the area. The horizontal bar is off, so only the vertical bar
    // ever scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll, 2);
    layout->addWidget(build_button_box());
}

QGroupBox* BatchDialog::build_source_box()
{
    auto box = new QGroupBox(tr("源图片"), this);
    auto column = new QVBoxLayout(box);
    column->setContentsMargins(15, 15, 15, 15);

    source_list = new QListWidget(box);
    // ExtendedSelection lets remove_selected_sources drop several rows at once.
    source_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    source_list->setToolTip(tr("可以把图片文件或文件夹拖到这里"));
    source_list->setAccessibleName(tr("源图片"));
    source_list->setAcceptDrops(true);
    // The drag events arrive at the viewport, which is why it accepts drops and carries the event
    // filter. eventFilter handles them there.
    source_list->viewport()->setAcceptDrops(true);
    // The list's own drop handling would try to move items; the dialog takes the files.
    source_list->viewport()->installEventFilter(this);
    column->addWidget(source_list, 1);

    auto buttons = new QHBoxLayout();
    add_files_button = new QPushButton(tr("添加文件…"), box);
    add_folder_button = new QPushButton(tr("添加文件夹…"), box);
    // Shown in the folder chooser, where it applies: a folder is scanned
    // when it is added. Between choosers it keeps the last choice here.
    subfolders_check = new QCheckBox(tr("包含子文件夹"), this);
    subfolders_check->hide();
    remove_button = new QPushButton(tr("移除"), box);
    source_count_label = new QLabel(box);
    connect(add_files_button, &QPushButton::clicked, this, [this] { add_files(); });
    connect(add_folder_button, &QPushButton::clicked, this, [this] { add_folder(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_selected_sources(); });
    buttons->addWidget(add_files_button);
    buttons->addWidget(add_folder_button);
    buttons->addStretch(1);
    buttons->addWidget(source_count_label);
    buttons->addWidget(remove_button);
    column->addLayout(buttons);
    // Starts the label at 共 0 个 with 移除 disabled. This runs before build_output_box creates
    // name_field, which is why refresh_name_example tests for it.
    set_sources({});
    return box;
}

QGroupBox* BatchDialog::build_layout_box(int selection_count)
{
    auto box = new QGroupBox(tr("布局"), this);
    auto column = new QVBoxLayout(box);
    column->setContentsMargins(15, 15, 15, 15);

    // Siblings in one group box, so the two are mutually exclusive.
    current_layout_radio = new QRadioButton(tr("当前选区 (%1 个)").arg(selection_count), box);
    file_layout_radio = new QRadioButton(tr("布局文件:"), box);
    current_layout_radio->setEnabled(selection_count > 0);
    (selection_count > 0 ? current_layout_radio : file_layout_radio)->setChecked(true);

    auto file_row = new QHBoxLayout();
    layout_input = new QLineEdit(box);
    layout_input->setPlaceholderText(tr("选择 .json 布局文件"));
    layout_browse_button = new QPushButton(tr("浏览"), box);
    set_word_button_width(layout_browse_button, 60);
    layout_input->setAccessibleName(tr("布局文件"));
    layout_browse_button->setAccessibleName(tr("浏览布局文件"));
    connect(layout_browse_button, &QPushButton::clicked, this, [this] { select_layout_file(); });
    const auto follow_choice = [this] {
        layout_input->setEnabled(file_layout_radio->isChecked());
        layout_browse_button->setEnabled(file_layout_radio->isChecked());
    };
    connect(file_layout_radio, &QRadioButton::toggled, this, follow_choice);
    // The radio button was checked before toggled was connected, so this call sets the initial
    // enabled state of the field and its button.
    follow_choice();
    file_row->addWidget(file_layout_radio);
    file_row->addWidget(layout_input, 1);
    file_row->addWidget(layout_browse_button);

    column->addWidget(current_layout_radio);
    column->addLayout(file_row);
    return box;
}

QGroupBox* BatchDialog::build_output_box(const QString& save_path)
{
    auto box = new QGroupBox(tr("输出"), this);
    auto form = new QFormLayout(box);
    form->setContentsMargins(15, 15, 15, 15);
    form->setSpacing(8);

    auto out_row = new QHBoxLayout();
    out_input = new QLineEdit(save_path, box);
    out_browse_button = new QPushButton(tr("浏览"), box);
    set_word_button_width(out_browse_button, 60);
    out_input->setAccessibleName(tr("输出文件夹"));
    out_browse_button->setAccessibleName(tr("浏览输出文件夹"));
    connect(out_browse_button, &QPushButton::clicked, this, [this] { select_output_folder(); });
    out_row->addWidget(out_input, 1);
    out_row->addWidget(out_browse_button);
    form->addRow(tr("输出文件夹:"), out_row);

    size_policy_combo = new QComboBox(box);
    // Each item stores its enum value as int data; values() casts it back.
    size_policy_combo->addItem(tr("按原位置裁切 (超出部分透明)"), int(SizePolicy::Place));
    size_policy_combo->addItem(tr("按比例缩放选区"), int(SizePolicy::Scale));
    size_policy_combo->addItem(tr("跳过该图片"), int(SizePolicy::Skip));
    form->addRow(tr("尺寸与布局不同时:"), size_policy_combo);

    existing_policy_combo = new QComboBox(box);
    existing_policy_combo->addItem(tr("跳过 (重新运行可续做)"), int(ExistingPolicy::Skip));
    existing_policy_combo->addItem(tr("覆盖"), int(ExistingPolicy::Overwrite));
    existing_policy_combo->addItem(tr("停止导出"), int(ExistingPolicy::Fail));
    form->addRow(tr("文件已存在时:"), existing_policy_combo);

    name_field = new NameTemplateField(box);
    form->addRow(tr("命名模板:"), name_field);
    auto* dataset_row = new QHBoxLayout();
    coco_check = new QCheckBox(tr("COCO (JSON)"), box);
    yolo_check = new QCheckBox(tr("YOLO (文本)"), box);
    coco_check->setToolTip(tr("选区框写成一个 COCO JSON 文件 coco-时间.json，放在输出文件夹中"));
    yolo_check->setToolTip(tr("选区框写成 YOLO 标注文件夹 yolo-时间，每个源图片一个 .txt，类别在 classes.txt"));
    dataset_row->addWidget(coco_check);
    dataset_row->addWidget(yolo_check);
    dataset_row->addStretch(1);
    form->addRow(tr("写出选区框:"), dataset_row);
    // The first real example, now that name_field exists.
    refresh_name_example();
    trim_input = new QLineEdit(box);
    trim_input->setPlaceholderText(tr("留空则不裁边；如 pad=4 或 canvas=64x64,background=transparent"));
    form->addRow(tr("裁到内容:"), trim_input);
    return box;
}

QGroupBox* BatchDialog::build_output_options_box()
{
    auto box = new QGroupBox(tr("输出选项"), this);
    auto column = new QVBoxLayout(box);
    column->setContentsMargins(15, 15, 15, 15);
    output_form = new OutputOptionsForm(OutputOptions(), box);
    column->addWidget(output_form);
    return box;
}

QDialogButtonBox* BatchDialog::build_button_box()
{
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    button_box->button(QDialogButtonBox::Ok)->setText(tr("开始导出"));
    button_box->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(button_box, &QDialogButtonBox::accepted, this, &BatchDialog::accept);
    connect(button_box, &QDialogButtonBox::rejected, this, &BatchDialog::reject);
    return button_box;
}

BatchDialogValues BatchDialog::values() const
{
    BatchDialogValues v;
    v.sources = sources_;
    v.use_current_selections = current_layout_radio->isChecked();
    // The layout file is left empty when current selections are used, whatever the field holds.
    // Every text except the name template is trimmed.
    v.layout_file = v.use_current_selections ? QString() : layout_input->text().trimmed();
    v.out_dir = out_input->text().trimmed();
    v.size_policy = SizePolicy(size_policy_combo->currentData().toInt());
    v.on_existing = ExistingPolicy(existing_policy_combo->currentData().toInt());
    v.name_template = name_field->text();
    v.write_coco = coco_check->isChecked();
    v.write_yolo = yolo_check->isChecked();
    v.trim_text = trim_input->text().trimmed();
    // An invalid form yields no options. Defaults stand in here, and accept() stops on the invalid
    // form separately.
    v.output = output_form->options().value_or(OutputOptions());
    return v;
}

void BatchDialog::set_example(const std::optional<Selection>& selection, const QString& prefix)
{
    example_selection_ = selection;
    example_prefix_ = prefix;
    refresh_name_example();
}

// The example names the first selection of the first source, as the run
// will; without sources, a source named "image".
void BatchDialog::refresh_name_example()
{
    if (!name_field)
        return;
    // The stem comes from output_stems of a one-element list, as it would for the first source of
    // a run.
    const QString stem = sources_.isEmpty() ? QStringLiteral("image") : output_stems({sources_.first()}).first();
    // Without set_example, the selection is a 100 by 100 rectangle at the origin.
    const Selection first = example_selection_ ? *example_selection_ : make_selection(SHAPE_RECT, 0, 0, 100, 100);
    NameValues values;
    // If building the values throws AppError, values stays default-constructed. The field still
    // gets the plain name from output_file_name.
    try {
        values = OutputNaming::templated(NameTemplate(), example_prefix_, QDateTime::currentDateTime()).values(stem, 1, first);
        // Coordinates are cut to whole pixels by int.
        values.box = QRect(int(first.x), int(first.y), int(first.width), int(first.height));
    } catch (const AppError&) {
    }
    name_field->set_example(values, output_file_name(example_prefix_, stem, 1));
}

// Returns the scan's error texts. The result is empty when a scan is already running or the scan
// was cancelled.
QStringList BatchDialog::add_sources(const QStringList& paths)
{
    // A folder may hold a large tree: it is scanned in the background, with
    // 取消 after half a second, and a cancelled scan adds nothing.
    if (scanning_)
        return {};
    // Nothing else is added, removed or started until the scan is over.
    struct Scanning
    {
        BatchDialog& dialog;
        explicit Scanning(BatchDialog& d)
            : dialog(d)
        {
            dialog.set_scanning(true);
        }
        ~Scanning() { dialog.set_scanning(false); }
    } scanning(*this);
    // The work captures only values and this shared pointer, because after 立即停止 it may be
    // abandoned and run on after this call returns.
    auto added = std::make_shared<SourceCollection>();
    const bool recursive = subfolders_check->isChecked();
    BackgroundWork work;
    work.show_progress(
        this, tr("添加源图片"),
        [](int found, int) { return tr("正在查找图片文件，已找到 %1 个").arg(found); },
        scan_progress_delay_ms, BackgroundWork::CancelMode::Stop);
    work.start([added, paths, recursive](WorkProgress& progress) {
        // A total below 0 gives a bar without an end. collect_sources counts into done, which the
        // label shows as the number found.
        progress.total = -1;
        *added = collect_sources(paths, recursive, {&progress.cancel, &progress.done});
    });
    // Rethrows what collect_sources threw, up to the guarded caller.
    work.wait();
    // abandon() also sets the cancel flag, so an abandoned scan is caught here as well.
    if (work.cancelled() || added->cancelled)
        return {};
    // set_sources sorts the combined list again.
    set_sources(sources_ + added->files);
    if (!added->errors.isEmpty())
        show_error(added->errors.join(QLatin1Char('\n')));
    return added->errors;
}

void BatchDialog::set_scanning(bool on)
{
    scanning_ = on;
    // The casts give the initializer list a single element type.
    for (QWidget* control : {static_cast<QWidget*>(add_files_button), static_cast<QWidget*>(add_folder_button),
                             static_cast<QWidget*>(subfolders_check),
                             static_cast<QWidget*>(button_box->button(QDialogButtonBox::Ok))})
        control->setEnabled(!on);
    // 移除 stays disabled during a scan, and afterwards whenever the list is empty.
    remove_button->setEnabled(!on && !sources_.isEmpty());
}

void BatchDialog::set_sources(const QStringList& files)
{
    // The list's rows follow sources_ one for one; remove_selected_sources maps rows to paths by
    // that order.
    sources_ = sorted_sources(files);
    source_list->clear();
    for (const QString& path : sources_)
        source_list->addItem(QDir::toNativeSeparators(path));
    source_count_label->setText(tr("共 %1 个").arg(sources_.size()));
    remove_button->setEnabled(!sources_.isEmpty());
    refresh_name_example();
}

void BatchDialog::add_files()
{
    // The second lambda logs any failure text with its trace.
    guarded(
        "BatchDialog::add_files",
        [this] {
            if (choose_files)
                add_sources(choose_files(this, source_file_filter()));
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("添加源图片失败: %1").arg(text) + trace);
        });
}

void BatchDialog::add_folder()
{
    guarded(
        "BatchDialog::add_folder",
        [this] {
            if (!choose_folder)
                return;
            QString folder;
            {
                // The flag is restored when this scope ends, even if the chooser throws.
                const QScopedValueRollback<bool> offering(choosing_source_folder_, true);
                folder = choose_folder(this, tr("选择图片文件夹"), QString());
            }
            if (!folder.isEmpty())
                add_sources({folder});
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("添加文件夹失败: %1").arg(text) + trace);
        });
}

void BatchDialog::remove_selected_sources()
{
    QStringList kept;
    // Row indexes match sources_ because set_sources filled the list from it in order.
    for (int row = 0; row < source_list->count(); ++row) {
        if (!source_list->item(row)->isSelected())
            kept << sources_.at(row);
    }
    set_sources(kept);
}

void BatchDialog::select_layout_file()
{
    guarded(
        "BatchDialog::select_layout_file",
        [this] {
            if (!choose_layout_file)
                return;
            const QString path = choose_layout_file(this);
            if (!path.isEmpty())
                layout_input->setText(QDir::toNativeSeparators(path));
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("选择布局文件失败: %1").arg(text) + trace);
        });
}

void BatchDialog::select_output_folder()
{
    guarded(
        "BatchDialog::select_output_folder",
        [this] {
            if (!choose_folder)
                return;
            // The chooser starts at the folder already typed.
            const QString folder = choose_folder(this, tr("选择输出文件夹"), out_input->text());
            if (!folder.isEmpty())
                out_input->setText(QDir::toNativeSeparators(folder));
        },
        [](const QString& text, const QString& trace) {
            LOG_ERROR(QStringLiteral("选择输出文件夹失败: %1").arg(text) + trace);
        });
}

void BatchDialog::accept()
{
    // While a scan runs, OK is disabled; this return also stops any other path into accept().
    if (scanning_)
        return;
    const BatchDialogValues v = values();
    QString error = batch_values_problem(v);
    // An invalid output form stops acceptance without a message box.
    if (error.isEmpty() && !output_form->options())
        return; // the form's red line says why
    // before_accept runs only when the values passed their own checks. A failure thrown inside it
    // becomes the shown error as a translated reason.
    if (error.isEmpty() && before_accept) {
        guarded(
            "BatchDialog::accept", [this, &v, &error] { error = before_accept(v); },
            [&error](const QString& text, const QString& trace) {
                LOG_ERROR(QStringLiteral("批量导出无法开始: %1").arg(text) + trace);
                error = translated_reason(text);
            });
    }
    if (!error.isEmpty()) {
        show_error(error);
        return;
    }
    // Only a run without errors closes the dialog; every error leaves it open.
    QDialog::accept();
}

bool BatchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (!source_list || watched != source_list->viewport())
        return QDialog::eventFilter(watched, event);
    // Returning true keeps these events from the list's own drop handling.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto drag = static_cast<QDropEvent*>(event);
        // A drag is refused during a scan or when it carries no local path.
        if (scanning_ || local_paths(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto drop = static_cast<QDropEvent*>(event);
        const QStringList paths = local_paths(drop->mimeData());
        // A drop during a scan is still accepted; add_sources then returns at once without adding
        // anything.
        drop->acceptProposedAction();
        // An error box must not open inside the drag's own event loop.
        QMetaObject::invokeMethod(
            this,
            [this, paths] {
                guarded(
                    "BatchDialog::drop", [this, &paths] { add_sources(paths); },
                    [](const QString& text, const QString& trace) {
                        LOG_ERROR(QStringLiteral("添加源图片失败: %1").arg(text) + trace);
                    });
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void BatchDialog::show_error(const QString& text)
{
    // Plain text: a path such as "<b>x" must not render as markup.
    QMessageBox box(QMessageBox::Warning, tr("错误"), text, QMessageBox::Ok, this);
    // The message is shown as plain text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
