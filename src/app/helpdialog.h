#pragma once

#include "app/dialogkit.h"

#include <QList>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTextDocument;

// One chapter (level 1) or section (level 2) of the manual.
struct HelpHeading
{
    int level = 1;
    QString text;
    int position = 0;
};

// The level-1 and level-2 headings of a document, in order; empty ones and
// deeper levels are left out.
QList<HelpHeading> helpHeadings(const QTextDocument* document);

// The user manual carried in the program: chapters on the left, the text on
// the right, a search that steps from match to match. One window at most;
// asking again brings it to the front.
class HelpDialog : public BaseDialog
{
    Q_OBJECT

public:
    static void showHelp(QWidget* parent, const QString& chapter = QString());
    static QString pdfPath();
    // The open window, or null.
    static HelpDialog* current();

    QListWidget* contents() const { return m_contents; }
    QTextBrowser* browser() const { return m_browser; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* searchStatus() const { return m_status; }

public slots:
    void onSearch();
    void onContentsClicked(int row);
    void onOpenPdf();

protected:
    // Enter in the search box steps to the next match; it never reaches
    // the dialog, whose default button would close the manual.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HelpDialog(QWidget* parent);
    void jumpToChapter(const QString& chapter);
    void scrollToPosition(int position);
    // Marks every occurrence of the search text in the manual.
    void highlightMatches(const QString& text);

    QListWidget* m_contents = nullptr;
    QTextBrowser* m_browser = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_status = nullptr;
    QList<int> m_positions;
};
