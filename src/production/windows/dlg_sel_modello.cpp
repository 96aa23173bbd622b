// TdlgSelModello: the theme dialog.
#include "production/windows/dlg_sel_modello.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ente.h"
#include "app/store.h"
#include "catalogue/icons.h"
#include "catalogue/ui_services.h"
#include "production/composition.h"
#include "production/crea_manifesto.h"
#include "production/picture_check.h"
#include "production/windows/store_list_model.h"

namespace {

// Lets the user pick a poster background, either a theme row from a store table or a picture file,
// and hands the choice back to the caller. The table's cursor is itself part of the result: the
// list model and the grid mirror it, so a click in the grid moves the cursor, and a cursor move
// selects the grid row. A picked file is checked, stored in the shared TEnte record and previewed,
// and the second page's Continua later reads it from that record. The pages must be built before
// the constructor connects signals, because the builders create the model and the buttons.
// ChooseThemeDialog runs the dialog and copies out its results.
enum { ColDescr = 0, ColThumb = 1 };

// The chooser used while g_chooser is null. g_chooser is a plain pointer that is not deleted here,
// so an object set through it must outlive its use.
TQtPictureChooser g_defaultChooser;
IPictureChooser* g_chooser = nullptr;

// The thumbnail drawn as a picture on a grey cell, centred; shrunk (keeping
// its proportions) only when it is larger than the cell.
class TThumbDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole cell without calling the base class, so the usual selection background is
    // not drawn and the selected row is marked by a frame instead.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses the same painter for other cells, so the pen and render hint set below are
        // undone by restore() at the end.
        painter->save();
        painter->fillRect(option.rect, QColor(192, 192, 192));
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!picture.isNull()) {
            // Three pixels stay grey on each side. In a 103 by 98 cell the room is 97 by 92, so a
            // 200 by 100 thumbnail is reduced to 97 by 48, while one of 90 by 90 keeps its size.
            const QRect room = option.rect.adjusted(3, 3, -3, -3);
            QSize size = picture.size();
            if (size.width() > room.width() || size.height() > room.height())
                size.scale(room.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(0, 0), size);
            target.moveCenter(room.center());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawPixmap(target, picture);
        }
        if (option.state & QStyle::State_Selected) {
            QPen pen(option.palette.color(QPalette::Highlight));
            pen.setWidth(2);
            painter->setPen(pen);
            // A 2 pixel pen straddles the rectangle's edge. Moving the edge in by one pixel keeps
            // the stroke inside the cell, so no trace is left on the neighbours.
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }
    // Gives resizeRowsToContents the height a thumbnail needs: its own size plus 8, which covers
    // the 6 pixels of margin that paint() takes. A 90 by 90 thumbnail asks for 98 by 98. Rows
    // without a picture use the standard hint.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (picture.isNull())
            return QStyledItemDelegate::sizeHint(option, index);
        return picture.size() + QSize(8, 8);
    }
};

// Reads the THUMB blob of the row the table is on. An empty blob and one that Qt cannot decode
// both give a null pixmap, which the delegate shows as a plain grey cell.
QPixmap ThumbOf(const TStoreTable& modelli)
{
    QPixmap picture;
    const QByteArray bytes = modelli.AsBlob("THUMB");
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    return picture;
}

} // namespace

// ------------------------------------------------------------ the chooser

QString TQtPictureChooser::ChoosePicture(QWidget* parent, const QString& startFile)
{
    // Builds the filter from the image formats this Qt installation can read, so it depends on the
    // plugins present. With png and jpg alone it would be "Immagini (*.png *.jpg);;Tutti i file
    // (*)". The second entry lets other files through, so the caller still has to check the
    // choice.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString filter = QStringLiteral("Immagini (") + patterns.join(' ') + QStringLiteral(");;Tutti i file (*)");
    // Opens in the folder of the previous picture. An empty startFile leaves the folder empty, and
    // Qt then picks the starting directory.
    const QString folder = startFile.isEmpty() ? QString() : QFileInfo(startFile).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(parent, QStringLiteral("Seleziona immagine per lo sfondo"),
                                                        folder, filter);
    return chosen.isEmpty() ? QString() : QFileInfo(chosen).absoluteFilePath();
}

IPictureChooser& PictureChooser()
{
    return g_chooser ? *g_chooser : g_defaultChooser;
}

// Affects later calls of PictureChooser(), which looks the pointer up each time. Ownership stays
// with the caller.
void SetPictureChooser(IPictureChooser* chooser)
{
    g_chooser = chooser;
}

// ------------------------------------------------------------- the dialog

TdlgSelModello::TdlgSelModello(TStoreTable& modelli, TEnte& ente, QWidget* parent)
    : QDialog(parent), m_modelli(modelli), m_ente(ente)
{
    setObjectName(QStringLiteral("dlgSelModello"));
    setWindowTitle(QString::fromLatin1(Caption));
    setFixedSize(734, 682);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("pnlTop"));
    strip->setFixedHeight(40);
    auto* checks = new QHBoxLayout(strip);
    checks->setContentsMargins(12, 6, 12, 6);
    checks->setSpacing(30);
    insstemma = new QCheckBox(QStringLiteral("Inserire lo &stemma dell'Ente"), strip);
    insstemma->setObjectName(QStringLiteral("insstemma"));
    insstemma->setToolTip(
        QStringLiteral("Se biffata provoca l'inserimento automatico del logo dell'ente in testa al manifesto"));
    nosfondo = new QCheckBox(QStringLiteral("&Nessuno sfondo"), strip);
    nosfondo->setObjectName(QStringLiteral("nosfondo"));
    QFont bold = insstemma->font();
    bold.setBold(true);
    insstemma->setFont(bold);
    nosfondo->setFont(bold);
    checks->addWidget(insstemma);
    checks->addWidget(nosfondo);
    checks->addStretch(1);

    pagine = new QTabWidget(this);
    pagine->setObjectName(QStringLiteral("pagine"));
    // The page order matters: the tooltips and the Alt+P and Alt+O shortcuts below address the
    // pages by index, 0 and 1.
    pagine->addTab(BuildPage1(), QStringLiteral("Tema predefinito"));
    pagine->addTab(BuildPage2(), QStringLiteral("Tema personalizzato"));
    // Alt+P and Alt+O turn to the two pages; the page names stay as they are.
    pagine->setTabToolTip(0, QStringLiteral("I temi grafici del catalogo (Alt+P)"));
    pagine->setTabToolTip(1, QStringLiteral("Un'immagine scelta dal disco (Alt+O)"));
    auto* altPage1 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), this);
    connect(altPage1, &QShortcut::activated, this, [this] { pagine->setCurrentIndex(0); });
    auto* altPage2 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_O), this);
    connect(altPage2, &QShortcut::activated, this, [this] { pagine->setCurrentIndex(1); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    layout->addWidget(pagine, 1);

    connect(btnContinua1, &QPushButton::clicked, this, &TdlgSelModello::Continua1Click);
    // Both pages have an "&Annulla" button with the same Alt+A. They do not clash, since the tab
    // widget hides the page that is not current and Qt ignores the mnemonics of hidden widgets.
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAnnulla2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSeleziona, &QPushButton::clicked, this, &TdlgSelModello::SelezionaClick);
    connect(btnContinua2, &QPushButton::clicked, this, &TdlgSelModello::Continua2Click);
    connect(m_model, &TStoreListModel::CurrentRowChanged, this, &TdlgSelModello::RowChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TdlgSelModello::UpdateButtons);
    // This selection model was created by setModel() in BuildPage1. A later setModel() on the grid
    // would install another one and this connection would no longer serve.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_syncing is true while RowChanged moves the selection itself. Without the test,
                // that programmatic move would come back here as if the user had made it and move
                // the cursor again. An invalid index means that the selection was cleared, and
                // leaves the cursor alone.
                if (!m_syncing && current.isValid())
                    m_model->MoveTo(current.row());
            });
    // The model was positioned before the signals were connected, so the first selection and
    // button states are set by hand.
    RowChanged(m_model->CurrentRow());
    UpdateButtons();
}

// Creates the model, the grid and the first page's buttons, which the constructor then connects.
// The page gets its final parent when it is added to the tab widget.
QWidget* TdlgSelModello::BuildPage1()
{
    pag1 = new QWidget;
    pag1->setObjectName(QStringLiteral("pag1"));

    // The columns must be pushed in the order of ColDescr and ColThumb, because the delegate, the
    // widths and RowChanged use those numbers. Each function reads its value from the table row it
    // is given.
    std::vector<TStoreListModel::Column> columns;
    columns.push_back({QStringLiteral("Descrizione modello"),
                       [](const TStoreTable& t) { return QVariant(ui::FromCp(t.AsString("DESCR"))); },
                       Qt::DisplayRole, Qt::AlignCenter, Qt::AlignCenter});
    columns.push_back({QStringLiteral("Anteprima"), [](const TStoreTable& t) { return QVariant(ThumbOf(t)); },
                       Qt::DecorationRole, Qt::AlignCenter, Qt::AlignCenter});
    m_model = new TStoreListModel(m_modelli, std::move(columns), this);
    const QFont font = TahomaFont(15);
    m_model->SetFont(font, true);

    Grid1 = new QTableView(pag1);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setFont(font);
    Grid1->setModel(m_model);
    Grid1->setItemDelegateForColumn(ColThumb, new TThumbDelegate(Grid1));
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setWordWrap(true);
    Grid1->setCornerButtonEnabled(false);
    Grid1->verticalHeader()->hide();
    // A starting height only: OnShow fits the rows to their thumbnails when the dialog is first
    // shown.
    Grid1->verticalHeader()->setDefaultSectionSize(98);
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QHeaderView* header = Grid1->horizontalHeader();
    header->setFixedHeight(80);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultAlignment(Qt::AlignCenter);
    Grid1->setColumnWidth(ColDescr, 331);
    Grid1->setColumnWidth(ColThumb, 103);
    Grid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll bar's width is reserved even when it is not shown, so its appearance does not
    // cover the thumbnails, which could not be reached with the horizontal bar off. With a frame
    // of 1 and a bar of 17 pixels the grid is 434 + 2 + 17 = 453 wide.
    const int gridWidth = 331 + 103 + 2 * Grid1->frameWidth() + Grid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    btnContinua1 = new QPushButton(QStringLiteral("&Continua"), pag1);
    btnContinua1->setObjectName(QStringLiteral("btnContinua1"));
    btnContinua1->setFixedSize(150, 40);
    // QDialog makes its push buttons auto-default unless told otherwise. Turning that off on the
    // buttons of both pages keeps Enter from pressing one of them while the focus is elsewhere,
    // such as in the grid.
    btnContinua1->setAutoDefault(false);
    btnAnnulla = new QPushButton(QStringLiteral("&Annulla"), pag1);
    btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    btnAnnulla->setFixedSize(150, 40);
    btnAnnulla->setAutoDefault(false);
    QFont buttonFont = btnContinua1->font();
    buttonFont.setBold(true);
    btnContinua1->setFont(buttonFont);
    btnAnnulla->setFont(buttonFont);

    lblNota = new QLabel(pag1);
    lblNota->setObjectName(QStringLiteral("lblNota"));
    lblNota->setTextFormat(Qt::RichText);
    lblNota->setWordWrap(true);
    lblNota->setAlignment(Qt::AlignCenter);
    lblNota->setText(QStringLiteral("Selezionare nell'elenco qui a fianco un immagine che sar\u00E0 utilizzata come "
                                    "<span style=\"color:#FF8040\">sfondo del manifesto</span>."));
    QFont noteFont = TahomaFont(15);
    lblNota->setFont(noteFont);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(10, 30, 10, 10);
    right->setSpacing(14);
    right->addWidget(btnContinua1, 0, Qt::AlignHCenter);
    right->addWidget(btnAnnulla, 0, Qt::AlignHCenter);
    right->addSpacing(30);
    right->addWidget(lblNota);
    right->addStretch(1);

    Grid1->setFixedWidth(gridWidth);
    auto* row = new QHBoxLayout(pag1);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(Grid1);
    row->addLayout(right, 1);
    return pag1;
}

// Creates the picture page. As with BuildPage1, its buttons must exist before the constructor
// connects them.
QWidget* TdlgSelModello::BuildPage2()
{
    pag2 = new QWidget;
    pag2->setObjectName(QStringLiteral("pag2"));
    Image1 = new QLabel(pag2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(432, 505);
    // The label stretches its pixmap to its own fixed size, so ShowPreview may supply any
    // resolution and the layout does not move. A null pixmap leaves the frame empty.
    Image1->setScaledContents(true);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setAlignment(Qt::AlignCenter);

    btnSeleziona = new QPushButton(QStringLiteral("Seleziona &immagine per lo sfondo"), pag2);
    btnSeleziona->setObjectName(QStringLiteral("btnSeleziona"));
    btnSeleziona->setFixedSize(300, 34);
    btnSeleziona->setAutoDefault(false);
    btnContinua2 = new QPushButton(QStringLiteral("&Continua"), pag2);
    btnContinua2->setObjectName(QStringLiteral("btnContinua2"));
    btnContinua2->setFixedSize(150, 34);
    btnContinua2->setAutoDefault(false);
    QFont buttonFont = btnContinua2->font();
    buttonFont.setBold(true);
    btnContinua2->setFont(buttonFont);
    // As on the first page: back, no poster.
    btnAnnulla2 = new QPushButton(QStringLiteral("&Annulla"), pag2);
    btnAnnulla2->setObjectName(QStringLiteral("btnAnnulla2"));
    btnAnnulla2->setFixedSize(150, 34);
    btnAnnulla2->setAutoDefault(false);
    btnAnnulla2->setFont(buttonFont);

    auto* column = new QVBoxLayout(pag2);
    column->setContentsMargins(6, 10, 6, 10);
    column->setSpacing(10);
    column->addWidget(Image1, 0, Qt::AlignHCenter);
    column->addWidget(btnSeleziona, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    buttons->addStretch(1);
    buttons->addWidget(btnContinua2);
    buttons->addWidget(btnAnnulla2);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    return pag2;
}

void TdlgSelModello::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Together with m_shown this runs OnShow once per dialog object, so the page and row
    // heights the user has since changed are kept.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        OnShow();
    }
    QDialog::showEvent(event);
}

void TdlgSelModello::OnShow()
{
    pagine->setCurrentWidget(pag1);
    // Each row as high as its thumbnail needs.
    Grid1->resizeRowsToContents();
    // Offers the remembered picture again. If the file has gone, the preview stays empty and
    // LastGrafica is left as it is.
    const QString last = ui::FromCp(m_ente.LastGrafica);
    if (!last.isEmpty() && QFileInfo(last).isFile())
        ShowPreview(last);
}

bool TdlgSelModello::HasPreview() const
{
    return !Image1->pixmap().isNull();
}

// Replaces the preview with the picture at path. A file that is missing, over a limit or
// undecodable leaves the image null, which clears the previous preview and makes HasPreview()
// false. No message is shown here.
void TdlgSelModello::ShowPreview(const QString& path)
{
    // The poster road's limits; a big picture (a phone photo) is read at the
    // preview's size, not whole.
    QImage picture;
    if (QFileInfo(path).isFile() && QFileInfo(path).size() <= production::kMaxPosterPictureBytes) {
        QImageReader reader(path);
        // Applies the orientation stored in the file, as photos often have. The size read below is
        // the one before turning, but the preview bound is square, so it holds either way.
        reader.setAutoTransform(true);
        reader.setAllocationLimit(production::kPosterPictureAllocationMb);
        const QSize claimed = reader.size();
        // The size comes from the header, so an oversized picture is turned away before its pixels
        // are decoded. The product is taken in 64 bits: 50000 by 50000 is 2.5 billion, more than
        // an int holds. A format that does not report its size gets no preview.
        if (claimed.isValid() && qint64(claimed.width()) * claimed.height() <= production::kMaxPosterPicturePixels) {
            constexpr int previewSide = 1000;
            // A 4000 by 3000 picture is read at 1000 by 750. A very thin one, such as 5000 by 2,
            // would scale to 1000 by 0, and expandedTo raises that to 1000 by 1 so that the size
            // is not empty.
            if (claimed.width() > previewSide || claimed.height() > previewSide)
                reader.setScaledSize(claimed.scaled(previewSide, previewSide, Qt::KeepAspectRatio).expandedTo({1, 1}));
            picture = reader.read();
        }
    }
    Image1->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

// Moves the shared table cursor to the row whose NOME is NessunoTheme. The caller reads the chosen
// theme from that cursor, so this is how "no background" is reported.
void TdlgSelModello::ChooseNessuno()
{
    m_modelli.LocateText("NOME", production::NessunoTheme, false);
}

void TdlgSelModello::Continua1Click()
{
    // An empty FileSfondo tells the caller to use the theme under the cursor. The grid has already
    // moved the cursor there, unless the check box overrides the row just below.
    FileSfondo.clear();
    if (nosfondo->isChecked())
        ChooseNessuno();
    accept();
}

void TdlgSelModello::SelezionaClick()
{
    const QString chosen = PictureChooser().ChoosePicture(this, ui::FromCp(m_ente.LastGrafica));
    if (chosen.isEmpty())
        return;
    // The check comes before anything is stored, so a refused picture leaves both LastGrafica and
    // the current preview unchanged.
    if (const QString problem = production::PosterPictureProblem(chosen); !problem.isEmpty()) {
        ui::Inform(this, QString::fromLatin1(ui::ProgramTitle),
                   production::MsgPictureRefused(chosen, QStringLiteral("sfondo"), problem), ui::TMsgIcon::Warning);
        return;
    }
    // Written straight into the caller's TEnte, so the picture stays remembered even if the dialog
    // is then cancelled.
    m_ente.LastGrafica = ui::ToCp(QFileInfo(chosen).absoluteFilePath());
    ShowPreview(chosen);
}

void TdlgSelModello::Continua2Click()
{
    // The check box wins over a picture: FileSfondo must be emptied as well as the cursor moved,
    // since a non-empty path would be taken as the background.
    if (nosfondo->isChecked()) {
        FileSfondo.clear();
        ChooseNessuno();
    } else {
        // Taken from the remembered path and not from the preview. If LastGrafica is empty, the
        // result is empty too and means the current theme.
        FileSfondo = ui::FromCp(m_ente.LastGrafica);
    }
    accept();
}

// Carries the store's cursor over to the grid. A negative row means that there is no current
// record, and the selection is cleared.
void TdlgSelModello::RowChanged(int row)
{
    // Must be set before the selection is touched and reset after it, because the selection model
    // emits its signal during the call. A return added in between would leave clicks in the grid
    // ignored.
    m_syncing = true;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row, ColDescr);
        Grid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                            | QItemSelectionModel::Rows);
        Grid1->scrollTo(index);
    } else {
        Grid1->selectionModel()->clear();
    }
    m_syncing = false;
}

// Runs at start and after each model reset. With no themes listed, the first page cannot be
// confirmed and no new picture can be chosen; both Annulla buttons stay usable.
void TdlgSelModello::UpdateButtons()
{
    const bool any = m_model->rowCount() > 0;
    btnContinua1->setEnabled(any);
    btnSeleziona->setEnabled(any);
}

production::TThemeResult ChooseThemeDialog(const production::TThemeRequest& request, QWidget* parent)
{
    production::TThemeResult result;
    // The dialog keeps references to both objects, so null pointers are turned away before it is
    // built, and the caller gets the result in its default state.
    if (!request.Modelli || !request.Ente)
        return result;
    TdlgSelModello dialog(*request.Modelli, *request.Ente, parent);
    // InsStemma is optional and works both ways: it sets the box before the dialog runs and
    // receives its state afterwards. When null, the box starts unticked.
    if (request.InsStemma)
        dialog.insstemma->setChecked(*request.InsStemma);
    result.Ok = dialog.exec() == QDialog::Accepted;
    // The tick is remembered however the dialog closes, as the picture is.
    if (request.InsStemma)
        *request.InsStemma = dialog.insstemma->isChecked();
    // The picture and the tick are copied into the result only on acceptance. The table cursor is
    // shared, so rows browsed before a cancel have still moved it.
    if (result.Ok) {
        result.FileSfondo = dialog.FileSfondo;
        result.insstemma = dialog.insstemma->isChecked();
    }
    return result;
}
