#pragma once
// The update dialog: looks for a newer version on the maker's update server
// through the update component, shows its status and the progress of each
// file, applies the version rule and asks about the restart.
//
// The main window creates it, sets AutoStart (every use in this program) and
// shows it modally; the check then starts as soon as the dialog is active.
// Result: Accepted when the person accepted the restart (the program is
// then ending and the updater takes over), Rejected otherwise ("Uscita").
#include <QDialog>

#include "maintenance/web_update.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TdlgUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TdlgUpdate(QWidget* parent = nullptr);

    // Start the check the first time the dialog becomes the active window.
    bool AutoStart = false;

    // The update address and the maker's key (from CORIVA.XML through the
    // data module when there is one, else the built-in defaults) and the
    // program folder (the data module's AppDir, else the executable's folder).
    void SetUpdateSettings(const TUpdateSettings& settings) { m_settings = settings; }
    const TUpdateSettings& UpdateSettings() const { return m_settings; }
    void SetAppDir(const QString& appDir) { m_appDir = appDir; }
    QString AppDir() const { return m_appDir; }

    // The update component; its events are handled by this dialog.
    TWebUpdate WebUpdate1;

    // True while a check runs ("Cerca aggiornamenti" is disabled meanwhile;
    // "Uscita" stops the check and closes the dialog).
    bool Running() const { return m_running; }
    TUpdateOutcome LastOutcome() const { return m_outcome; }
    // The last check reached the server (it answered, whatever it said).
    bool ReachedServer() const { return m_reached; }

public slots:
    // "Cerca aggiornamenti".
    void btnCercaClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetIntro();
    void wuStatus(const QString& text, int status, int error);
    void wuFileProgress(const QString& file, qint64 done, qint64 size);
    void wuCustomValidate(const QString& msg, const QString& param, bool& allow);
    void wuAppRestart(bool& allow);

    TUpdateSettings m_settings;
    QString m_appDir;
    bool m_running = false;
    bool m_closeWhenDone = false;
    bool m_reached = false;
    TUpdateOutcome m_outcome = TUpdateOutcome::Failed;
    QLabel* m_intro = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_btnCerca = nullptr;
    QPushButton* m_btnUscita = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
};

// Texts of the dialog.
inline constexpr const char* MsgNoNewVersion = "Nessuna nuova versione è al momento disponibile";
inline constexpr const char* MsgFileNotFound = "Uno o più file non sono stati trovati sul server.";
inline constexpr const char* MsgNotNecessary =
    "Aggiornamento non necessario. Stai già usando la versione più recente di questo software.";
inline constexpr const char* MsgRestart = "Si vuole riavviare il programma per rendere effettivo l'aggiornamento ?";
