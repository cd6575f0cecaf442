#include "compare/compare_window.h"

#include "app/remote_opening.h"
#include "compare/difference_list_model.h"
#include "platform/desktop_services.h"
#include "platform/directory.h"
#include "platform/prompter.h"
#include "platform/side_file_system.h"
#include "tasks/task_row.h"
#include "widgets/grid_line_delegate.h"
#include "widgets/named_control.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

namespace tf {

namespace {

constexpr int kClientWidth = 702;
constexpr int kClientHeight = 531;
constexpr int kProgressMaximum = 5000;
constexpr int kProgressRepaintMs = 100;
constexpr int kDifferentFilesRow = 5;
constexpr int kSummaryHeight = 160;
constexpr int kCaptionColumnWidth = 133;
constexpr int kSourceColumnWidth = 266;
constexpr int kSourceViewLeft = 182;
constexpr int kTargetViewLeft = 449;
// Between the end of a count and its "View" button.
constexpr int kViewClearance = 12;
constexpr int kRefreshLeft = 130;
constexpr int kStripButtonWidth = 75;
constexpr int kStripButtonHeight = 25;

QString Shown(const std::string &text) {
    return QString::fromUtf8(text);
}

QLabel *PlainLabel(const char *name, QWidget *parent) {
    auto *label = Named(new QLabel(parent), name);
    // Task names and paths are shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A folder that could not be read may lie beyond what a path can name or
// look into: only one known to be gone is said not to exist.
bool MayStillExist(const std::string &path) {
    DirEntry entry;
    const int error = SideAt(path).lookUp(path, entry);
    return error != ENOENT && error != ENOTDIR;
}

// 46 x 20, or what the desktop's font needs for "View".
QSize ViewButtonSize(const QFontMetrics &metrics) {
    return {std::max(46, metrics.horizontalAdvance("View") + 16),
            std::max(20, metrics.height() + 6)};
}

QPushButton *ViewButton(const char *name, QWidget *parent) {
    auto *view = Named(new QPushButton("View", parent), name);
    view->setFixedSize(ViewButtonSize(view->fontMetrics()));
    return view;
}

} // namespace

TForm6::TForm6(Prompter &prompter, const Options &options, QWidget *parent)
    : QDialog(parent), prompter_(prompter), options_(options), comparison_(*this) {
    setObjectName("TForm6");
    setWindowTitle("Compare source with target");
    resize(kClientWidth, kClientHeight);

    Panel2 = Named(new QWidget, "Panel2");
    Panel2->setFixedHeight(66);
    Label1 = PlainLabel("Label1", Panel2);
    Label2 = PlainLabel("Label2", Panel2);
    Label3 = PlainLabel("Label3", Panel2);
    Label4 = PlainLabel("Label4", Panel2);
    Label5 = PlainLabel("Label5", Panel2);
    Label6 = PlainLabel("Label6", Panel2);
    Label1->setText("Task Name:");
    Label2->setText("Source:");
    Label3->setText("Target:");
    int top = 4;
    for (auto [caption, value] : {std::pair{Label1, Label4}, {Label2, Label5}, {Label3, Label6}}) {
        caption->setGeometry(8, top, 72, 18);
        // The value labels do not size themselves: a long path is cut at the
        // window's edge.
        value->setGeometry(84, top, kClientWidth, 18);
        top += 20;
    }

    buildSummaryTable();
    buildUnreadableFoldersLine();
    buildFileList();
    buildButtonStrip();

    ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
    ProgressBar1->setFixedHeight(17);
    ProgressBar1->setRange(0, kProgressMaximum);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2);
    layout->addWidget(ListView1);
    layout->addWidget(UnreadableFoldersLine);
    layout->addWidget(ListView2, 1);
    layout->addWidget(Panel1);
    layout->addWidget(ProgressBar1);

    // In the last row of the summary table; placed when the window shows.
    Button1 = ViewButton("Button1", this);
    Button2 = ViewButton("Button2", this);
    Button1->hide();
    Button2->hide();
    // Queued: the header shares out a new width one column at a time, and the
    // later columns' places are known only once it is done.
    connect(ListView1->header(), &QHeaderView::sectionResized, this, &TForm6::placeViewButtons,
            Qt::QueuedConnection);
    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm6::Timer1Timer);

    // Closing the program while a comparison walks: the walk must not go on
    // in a window that nobody can see or stop.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        restartPending_ = false;
        Timer1->stop();
        comparison_.StopCompare = true;
    });
}

void TForm6::buildSummaryTable() {
    ListView1 = Named(new QTreeWidget, "ListView1");
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({"Compare", "Source", "Target"});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false);
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->setItemDelegate(new GridLineDelegate(ListView1));
    QHeaderView *header = ListView1->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The two sides share what the captions leave, so that no empty strip
    // follows the last column at any width of the window.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, kCaptionColumnWidth);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    for (const char *caption : kSummaryCaptions)
        new QTreeWidgetItem(ListView1, {caption, "0", "0"});

    // Every row is high enough for a "View" button, which lies inside the
    // last one; and the table shows all six rows, whatever the font.
    const int rowHeight = std::max(ListView1->sizeHintForRow(0),
                                   ViewButtonSize(ListView1->fontMetrics()).height() + 2);
    for (int row = 0; row < kSummaryRows; ++row)
        ListView1->topLevelItem(row)->setSizeHint(0, QSize(0, rowHeight));
    ListView1->setFixedHeight(std::max(kSummaryHeight, header->sizeHint().height() +
                                                           kSummaryRows * rowHeight +
                                                           2 * ListView1->frameWidth()));
}

void TForm6::buildUnreadableFoldersLine() {
    UnreadableFoldersLine = Named(new QWidget, "UnreadableFoldersLine");
    UnreadableFoldersLabel = PlainLabel("UnreadableFoldersLabel", UnreadableFoldersLine);
    UnreadableFoldersButton = ViewButton("UnreadableFoldersButton", UnreadableFoldersLine);
    auto *line = new QHBoxLayout(UnreadableFoldersLine);
    line->setContentsMargins(8, 4, 8, 4);
    line->addWidget(UnreadableFoldersLabel);
    line->addWidget(UnreadableFoldersButton);
    line->addStretch(1);
    UnreadableFoldersLine->hide();
    connect(UnreadableFoldersButton, &QPushButton::clicked, this,
            &TForm6::UnreadableFoldersButtonClick);
}

void TForm6::buildFileList() {
    files_ = new DifferenceListModel(this);
    ListView2 = Named(new QTreeView, "ListView2");
    ListView2->setModel(files_);
    ListView2->setRootIsDecorated(false);
    ListView2->setUniformRowHeights(true);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView2->setItemDelegate(new GridLineDelegate(ListView2));
    ListView2->setIconSize(QSize(16, 16));
    // A long path keeps its end in view: the file's name, or the reason why a
    // folder could not be read.
    ListView2->setTextElideMode(Qt::ElideMiddle);
    QHeaderView *header = ListView2->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Fixed);
    header->setSectionResizeMode(3, QHeaderView::Fixed);
    // At least the designed widths; wider where the desktop's font needs it
    // for a whole time or size.
    const QFontMetrics metrics = ListView2->fontMetrics();
    header->resizeSection(1, std::max(116, 12 + metrics.horizontalAdvance("0000/00/00 00:00:00")));
    header->resizeSection(2, std::max(75, 12 + metrics.horizontalAdvance("1023.99MB")));
    header->resizeSection(3, 12 + metrics.horizontalAdvance("a folder in source"));

    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    Openfile1 = Named(PopupMenu1->addAction("Open file"), "Openfile1");
    OpenFolder1 = Named(PopupMenu1->addAction("Open Folder"), "OpenFolder1");
    connect(Openfile1, &QAction::triggered, this, &TForm6::Openfile1Click);
    connect(OpenFolder1, &QAction::triggered, this, &TForm6::OpenFolder1Click);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm6::PopupMenu1Popup);
    ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(ListView2->viewport()->mapToGlobal(at));
    });
}

QToolButton *TForm6::stripButton(const char *name, const char *caption, const char *hint,
                                 void (TForm6::*handler)()) {
    auto *button = Named(new QToolButton(Panel1), name);
    button->setText(QString::fromLatin1(caption));
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoRaise(true);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setGeometry(0, (46 - kStripButtonHeight) / 2, kStripButtonWidth, kStripButtonHeight);
    connect(button, &QToolButton::clicked, this, handler);
    return button;
}

void TForm6::buildButtonStrip() {
    Panel1 = Named(new QWidget, "Panel1");
    Panel1->setFixedHeight(46);
    SpeedButton2 = stripButton("SpeedButton2", "Refresh", "refresh information of folders",
                               &TForm6::SpeedButton2Click);
    SpeedButton6 = stripButton("SpeedButton6", "Stop", "Pause", &TForm6::SpeedButton6Click);
    SpeedButton1 = stripButton("SpeedButton1", "Close", "Close", &TForm6::SpeedButton1Click);
    SpeedButton2->move(kRefreshLeft, SpeedButton2->y());
}

// ---- opening -------------------------------------------------------------------------

void TForm6::CompareTask(const TaskRow &row) {
    sourceText_ = row.source;
    targetText_ = row.target;
    Label4->setText(Shown(row.name));
    Label5->setText(Shown(row.source));
    Label6->setText(Shown(row.target));
    for (QLabel *value : {Label4, Label5, Label6})
        value->resize(width(), value->height());
    Timer1->start();
    show();
    raise();
    activateWindow();
}

void TForm6::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    FormShow();
}

void TForm6::FormShow() {
    placeViewButtons();
}

void TForm6::placeViewButtons() {
    const QTreeWidgetItem *row = ListView1->topLevelItem(kDifferentFilesRow);
    const QRect rowRect = ListView1->visualItemRect(row);
    const QHeaderView *header = ListView1->header();
    const QFontMetrics metrics = ListView1->fontMetrics();
    // Where the design puts them in the columns of its widths.
    const int designOffset[] = {kSourceViewLeft - kCaptionColumnWidth,
                                kTargetViewLeft - kCaptionColumnWidth - kSourceColumnWidth};
    for (const int column : {1, 2}) {
        QPushButton *view = column == 1 ? Button1 : Button2;
        const int offset = std::max(designOffset[column - 1],
                                    metrics.horizontalAdvance(row->text(column)) + kViewClearance);
        // Centred above the row's grid line.
        const QPoint at(header->sectionViewportPosition(column) + offset,
                        rowRect.top() + (rowRect.height() - 1 - view->height()) / 2);
        view->move(ListView1->viewport()->mapTo(this, at));
        view->raise();
    }
}

void TForm6::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    FormResize();
}

void TForm6::FormResize() {
    // The strip spans the whole window; the layout may not have resized it yet.
    const int stripWidth = width();
    SpeedButton1->move(stripWidth - 210, SpeedButton1->y());
    SpeedButton6->move(stripWidth / 2 - 25, SpeedButton6->y());
}

// ---- one comparison ------------------------------------------------------------------

void TForm6::Timer1Timer() {
    Timer1->stop();
    if (comparing_) {
        // Never one comparison inside another: they share counters and lists.
        restartPending_ = true;
        comparison_.StopCompare = true;
        return;
    }
    comparing_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Button1->hide();
    Button2->hide();
    UnreadableFoldersLine->hide();
    files_->clear();
    comparison_.fatHours = FatHourShiftOf(options_);
    const ComparisonResult result = comparison_.RunComparison(sourceText_, targetText_);
    showSide(2, result.target, Button2);
    showUnreadableFolders();
    progress_ = 0;
    ProgressBar1->setValue(0);
    QApplication::restoreOverrideCursor();
    comparing_ = false;
    if (restartPending_) {
        restartPending_ = false;
        Timer1->start();
        return;
    }
    emit comparisonFinished();
}

void TForm6::stepProgress() {
    if (++progress_ >= kProgressMaximum)
        progress_ = 0;
}

void TForm6::processEvents() {
    // The bar is set here, and not at every turn: a new value repaints it at
    // once, which at every turn would cost the walk a tenth of its time.
    if (!barShown_.isValid() || barShown_.elapsed() >= kProgressRepaintMs) {
        ProgressBar1->setValue(progress_);
        barShown_.start();
    }
    QCoreApplication::processEvents();
}

void TForm6::sourceSideReady(const SideSummary &source) {
    showSide(1, source, Button1);
    showUnreadableFolders();
}

void TForm6::showSide(int column, const SideSummary &side, QPushButton *viewButton) {
    for (int row = 0; row < kSummaryRows; ++row)
        ListView1->topLevelItem(row)->setText(column, Shown(side.texts[row]));
    placeViewButtons();
    viewButton->setVisible(side.listViewable);
}

void TForm6::showUnreadableFolders() {
    const std::size_t count = comparison_.UnreadableFolders.size();
    QString text = QString("%1 folders could not be read").arg(count);
    // The counts end where the change was seen: they must not pass for the
    // whole of the two trees.
    if (const std::optional<SideChange> &change = comparison_.ChangedSide)
        text = QString("The comparison stopped: the %1 changed under it: %2 (%3)")
                   .arg(change->side == TreeSide::Source ? "source" : "target",
                        Shown(change->folder), QString::fromStdString(change->why)) +
               (count > 0 ? "; " + text : QString());
    UnreadableFoldersLabel->setText(text);
    UnreadableFoldersButton->setVisible(count > 0);
    UnreadableFoldersLine->setVisible(count > 0 || comparison_.ChangedSide);
}

void TForm6::SpeedButton2Click() {
    Timer1->start();
}

void TForm6::SpeedButton6Click() {
    // Stop is the user's latest word: a comparison scheduled by Refresh or
    // Comp. does not start either.
    restartPending_ = false;
    Timer1->stop();
    comparison_.StopCompare = true;
}

void TForm6::SpeedButton1Click() {
    close();
}

// ---- the file list -------------------------------------------------------------------

void TForm6::Button1Click() {
    listDifferences(comparison_.SourceDifferences);
}
void TForm6::Button2Click() {
    listDifferences(comparison_.TargetDifferences);
}

void TForm6::UnreadableFoldersButtonClick() {
    files_->setUnreadableFolders(comparison_.UnreadableFolders);
    ListView2->scrollToTop();
}

void TForm6::listDifferences(const DifferenceList &files) {
    files_->setFiles(files);
    ListView2->scrollToTop();
}

bool TForm6::firstSelectedPath(std::string &path) const {
    const QModelIndexList rows = ListView2->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    int first = rows.front().row();
    for (const QModelIndex &row : rows)
        first = std::min(first, row.row());
    path = files_->pathAt(first);
    return true;
}

void TForm6::PopupMenu1Popup() {
    const bool any = ListView2->selectionModel()->hasSelection();
    Openfile1->setEnabled(any);
    OpenFolder1->setEnabled(any);
}

void TForm6::Openfile1Click() {
    std::string path;
    if (!firstSelectedPath(path))
        return;
    if (IsSftpAddress(path))
        return OpenRemoteAddress(prompter_, path, false);
    if (!(files_->listsFolders()
              ? MayStillExist(path)
              : SideAt(path).fileExists(path) || SideAt(path).folderExists(path)))
        prompter_.information("The file does not exist.", "Information");
    else if (!OpenWithAssociatedProgram(path))
        TellCanNotOpen(prompter_, path);
}

void TForm6::OpenFolder1Click() {
    std::string path;
    if (!firstSelectedPath(path))
        return;
    if (IsSftpAddress(path))
        return OpenRemoteAddress(prompter_, path, true);
    if (!(files_->listsFolders() ? MayStillExist(path) : SideAt(path).fileExists(path)))
        prompter_.information("The folder does not exist.", "Information");
    else if (!ShowInFileManager(path))
        // What failed last is opening the folder that holds it.
        TellCanNotOpen(prompter_, ParentFolder(path));
}

} // namespace tf
