#pragma once
// The main window (frmMain): the navigator on the left, the product bar with
// the product selector, the tool bar, the template list of the current
// product and the footer; the menus "Principale", "Manifesti" and "?". Its
// first showing finishes the program's start: it keeps the splash up, removes
// it, selects the first product, offers the update check and shows the
// notices of the month, all before the window itself appears.
//
// The poster workflow, the archive dialog and the update dialog are reached
// through TMainHooks, so that they plug in without changing this window and
// tests can put recorders in their place. A hook left empty shows that the
// function is not available yet.
#include <functional>

#include <QMainWindow>
#include <QPointer>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolBar;
class QToolButton;
class Tdm;
class TfrmSplash;
class TManifModel;

struct TMainHooks {
    // CreaManifesto of the poster workflow: true makes the poster from the
    // current template of _MANIF, false from the current record of
    // ARCHIVIO. True when manifesto.pdf has been written. A failure of the
    // template processor may leave it as an exception; the window shows it in
    // the standard error box.
    std::function<bool(bool fromTemplate)> CreaManifesto;
    // The archive dialog, shown modally: true (Ok) when the current record of
    // ARCHIVIO is the text to use.
    std::function<bool(QWidget* parent)> ChooseArchivedText;
    // The update dialog, shown modally; autoStart starts the check by itself.
    std::function<void(QWidget* parent, bool autoStart)> ShowUpdateDialog;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(Tdm& data, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetHooks(TMainHooks hooks);
    const TMainHooks& Hooks() const { return m_hooks; }
    // The splash shown at start; the first showing removes and deletes it.
    void SetSplash(TfrmSplash* splash);
    TfrmSplash* Splash() const;
    // How long the first showing keeps the splash up (2000 ms).
    void SetSplashDelay(int milliseconds) { m_splashDelay = milliseconds; }
    static constexpr int DefaultSplashDelay = 2000;
    bool FirstShowingDone() const { return m_firstShown; }
    // True once a close has been confirmed (or needed no confirmation), also
    // when it came during the first showing: the window then never appears.
    bool CloseAccepted() const { return m_closeAccepted; }

    // The notices of month (1 to 12) for the current product; reportNone
    // asks for a message when there are none.
    void ShowNotices(int month, bool reportNone);

    TManifModel* Model() const { return m_model; }

    // Actions (category "principale").
    QAction* actImpostazioni = nullptr;
    QAction* actAggiornamento = nullptr;
    QAction* actCreaManifesto = nullptr;
    QAction* actCreaDaArchivio = nullptr;
    QAction* actAvvisi = nullptr;
    QAction* actAvvisi2 = nullptr;
    QAction* actManuale = nullptr;
    QAction* actInfo = nullptr;
    QAction* mnuUscita = nullptr;  // menu "Principale", "Uscita"

    // Controls.
    QComboBox* cbPratica = nullptr;
    QPushButton* btnLoadRTF = nullptr;
    QToolBar* tbMain = nullptr;
    QTableView* gridManif = nullptr;
    QLabel* lblFooter = nullptr;
    QToolButton* navImpostazioni = nullptr;
    QToolButton* navAggiornamento = nullptr;
    QToolButton* navAvvisi = nullptr;
    QToolButton* navAvvisi2 = nullptr;
    QToolButton* navUscita = nullptr;

    // The marker file that shows the template loader button.
    static constexpr const char* LoaderMarkerFile = "datamodule.cpp";
    static constexpr const char* FooterText =
        "Ulteriori nuovi modelli derivanti dalla introduzione/variazione delle norme saranno forniti con gli "
        "aggiornamenti periodici di questo software. ";

signals:
    // The close was confirmed (or needed no confirmation).
    void Closed();

public:
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens manuale.pdf; owner: the window the messages belong to.
    void OpenManual(QWidget* owner);

private:
    void BuildActions();
    void BuildMenus();
    QWidget* BuildNavigator();
    QWidget* BuildProductBar();
    void BuildToolBar();
    void BuildTemplateList();
    void FillProducts();
    void ShowCurrentProduct();
    void ProductPicked(int index);
    void ListRowChanged(int row);
    void UpdateActions();

    void FirstShowing();
    void WaitSplash();
    void OfferUpdateCheck();
    void OpenUpdateDialog(bool autoStart);

    void CreaManifestoAction();
    void CreaDaArchivioAction();
    void ImpostazioniAction();
    void ManualeAction();
    void InfoAction();
    void LoadTemplatesAction();
    void OpenManifesto();
    bool RunCreaManifesto(bool fromTemplate);

    Tdm& m_dm;
    TMainHooks m_hooks;
    TManifModel* m_model = nullptr;
    QPointer<TfrmSplash> m_splash;
    int m_splashDelay = DefaultSplashDelay;
    bool m_firstShown = false;
    bool m_syncingList = false;
    bool m_closeAccepted = false;
};
