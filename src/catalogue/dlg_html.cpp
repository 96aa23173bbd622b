/*
 * Shows a notice in a modal window: its few tags are turned into Qt rich text, displayed in a
 * browser that takes its pictures from the catalogue's folder, with a button below that accepts
 * the dialog. SetDisplayText has to be called before the dialog is run, otherwise the area stays
 * empty. Each showing centres the window on the primary screen.
 */
#include "catalogue/dlg_html.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>

#include "app/datamodule.h"
#include "catalogue/ui_services.h"
#include "production/catalogue_pictures.h"

namespace {

// The notice's pictures come only from the catalogue's own folder; nothing
// else (other files, style sheets) is loaded.
class TCatalogueBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        return production::CatalogueResource(dm ? dm->CatalogueFolder() : QString(), type, name);
    }
};

} // namespace

QString NoticeTextToHtml(const QString& noticeText)
{
    // Because the closing ">" is part of the pattern, "<BR>" cannot be taken for "<B>". In
    // "A<BR>B" the match covers positions 1 to 4, so "A" is copied, "<br/>" added, and from
    // becomes 5 for the rest.
    static const QRegularExpression tag(QStringLiteral("<(/?B|BR|HL)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype from = 0;
    auto it = tag.globalMatch(noticeText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += noticeText.mid(from, m.capturedStart() - from);
        const QString name = m.captured(1).toUpper();
        if (name == QLatin1String("B"))
            html += QStringLiteral("<b>");
        else if (name == QLatin1String("/B"))
            html += QStringLiteral("</b>");
        else if (name == QLatin1String("BR"))
            html += QStringLiteral("<br/>");
        else
            html += QStringLiteral("<hr/>");
        from = m.capturedEnd();
    }
    html += noticeText.mid(from);
    return QStringLiteral("<html><body>") + html + QStringLiteral("</body></html>");
}

TdlgHTML::TdlgHTML(QWidget* parent) : QDialog(parent)
{
    setObjectName("dlgHTML");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(721, 431);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    htmlArea = new TCatalogueBrowser(this);
    htmlArea->setObjectName("htmlArea");
    htmlArea->setGeometry(0, 0, 721, 391);
    htmlArea->setFrameShape(QFrame::NoFrame);
    // A click on a link must not make the browser load another document in place of the notice.
    htmlArea->setOpenLinks(false);
    htmlArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    htmlArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette area = htmlArea->palette();
    area.setColor(QPalette::Base, QColor(240, 251, 255));
    htmlArea->setPalette(area);
    htmlArea->setFocusPolicy(Qt::NoFocus);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName("btnOk");
    // The button is centred in the 40-pixel strip below the area: x is 645 / 2 = 322 and y is 391
    // + 9 / 2 = 395, in integer division.
    btnOk->setGeometry((721 - 76) / 2, 391 + (40 - 31) / 2, 76, 31);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TdlgHTML::SetDisplayText(const std::string& noticeText)
{
    m_text = noticeText;
    htmlArea->setHtml(NoticeTextToHtml(ui::FromCp(noticeText)));
}

void TdlgHTML::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}
