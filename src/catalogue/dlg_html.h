#pragma once
// The notices dialog: the notice text (a small HTML of <B>, </B>, <BR> and
// <HL>) in a display area with an "Ok" button below it. The title is set by
// the caller. The area scrolls when the text is longer than it.
#include <string>

#include <QDialog>

class QPushButton;
class QTextBrowser;

class TdlgHTML : public QDialog {
    Q_OBJECT
public:
    explicit TdlgHTML(QWidget* parent = nullptr);

    // The notice text, Windows-1252.
    void SetDisplayText(const std::string& noticeText);
    const std::string& DisplayText() const { return m_text; }

    QTextBrowser* htmlArea = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_text;
};

// The notice text as Qt rich text: <B> and </B> bold, <BR> a line break,
// <HL> a horizontal line across the area (tags in any case). Everything
// else, descriptions included, is passed on as it is.
QString NoticeTextToHtml(const QString& noticeText);
