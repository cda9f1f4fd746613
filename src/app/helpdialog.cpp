/*
 * Shows the user manual in one reusable window, with a contents list and a text search beside the
 * text. The constructor loads the Markdown resource, then walks its headings to fill the list and,
 * in step with it, m_positions, which maps a row to a character position. Selecting a row scrolls
 * to that position. Typing in the search box repaints the marks, while Enter moves the browser's
 * own text cursor from match to match.
 */
#include "app/helpdialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Becomes null by itself when the window is destroyed, which WA_DeleteOnClose brings about on
// closing, so the next showHelp() builds a new window instead of touching a deleted one.
QPointer<HelpDialog> openHelp;
}

QList<HelpHeading> helpHeadings(const QTextDocument* document)
{
    QList<HelpHeading> headings;
    if (!document)
        return headings;
    // Ordinary paragraphs have heading level 0, so the level test drops them too. The stored
    // position is the block's character offset and holds as long as the text is unchanged.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level != 1 && level != 2)
            continue;
        const QString text = block.text().trimmed();
        if (!text.isEmpty())
            headings.append({level, text, block.position()});
    }
    return headings;
}

void HelpDialog::showHelp(QWidget* parent, const QString& chapter)
{
    if (!openHelp) {
        openHelp = new HelpDialog(parent);
        openHelp->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!chapter.isEmpty())
        openHelp->jumpToChapter(chapter);
    openHelp->show();
    openHelp->raise();
    openHelp->activateWindow();
}

HelpDialog* HelpDialog::current()
{
    return openHelp;
}

QString HelpDialog::pdfPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QuorvanePOS_User_Manual.pdf");
}

HelpDialog::HelpDialog(QWidget* parent)
    : BaseDialog(QStringLiteral("QuorvanePOS User Manual"), parent, QSize(1000, 700), QSize(640, 420))
{
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search the manual (press Enter for the next match)..."));
    m_search->setClearButtonEnabled(true);
    m_status = new QLabel(this);
    top->addWidget(m_search, 1);
    top->addWidget(m_status, 0);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_contents = new QListWidget(splitter);
    m_contents->setMinimumWidth(180);
    m_browser = new QTextBrowser(splitter);
    m_browser->setOpenExternalLinks(true);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 750});
    layout->addWidget(splitter, 1);

    QFile manual(QStringLiteral(":/help/manual.md"));
    if (manual.open(QIODevice::ReadOnly)) {
        m_browser->document()->setDefaultStyleSheet(
            QStringLiteral("h1 { margin-top: 26px; } h2 { margin-top: 16px; } td, th { padding: 4px; }"));
        m_browser->setMarkdown(QString::fromUtf8(manual.readAll()));
    } else {
        m_browser->setPlainText(QStringLiteral("The manual could not be loaded."));
    }
    QFont font = m_browser->font();
    // One point larger than the widget's font but at least 10: 9 gives 10, and 11 gives 12. A font
    // sized in pixels reports -1, which also ends at 10.
    font.setPointSize(qMax(font.pointSize() + 1, 10));
    m_browser->document()->setDefaultFont(font);

    // Row n of the list and entry n of m_positions must describe the same heading, so both are
    // appended in one pass. The fallback text has no headings and leaves both empty.
    for (const HelpHeading& heading : helpHeadings(m_browser->document())) {
        auto* row = new QListWidgetItem(heading.level == 1 ? heading.text : QStringLiteral("    ") + heading.text);
        if (heading.level == 1) {
            QFont bold = row->font();
            bold.setWeight(QFont::Bold);
            row->setFont(bold);
        }
        m_contents->addItem(row);
        m_positions.append(heading.position);
    }

    QList<QWidget*> extras;
    if (QFile::exists(pdfPath())) {
        auto* pdf = new QPushButton(QStringLiteral("Open PDF Manual"), this);
        pdf->setToolTip(QStringLiteral("Open the printable PDF version of this manual"));
        connect(pdf, &QPushButton::clicked, this, &HelpDialog::onOpenPdf);
        extras.append(pdf);
    }
    addFooter(layout, QString(), Close, extras);

    connect(m_contents, &QListWidget::currentRowChanged, this, &HelpDialog::onContentsClicked);
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textEdited, m_status, &QLabel::clear);
    connect(m_search, &QLineEdit::textChanged, this, &HelpDialog::highlightMatches);
}

bool HelpDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onSearch();
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

void HelpDialog::highlightMatches(const QString& typed)
{
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = typed.trimmed();
    if (!text.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(palette().color(QPalette::Highlight));
        format.setForeground(palette().color(QPalette::HighlightedText));
        QTextDocument* document = m_browser->document();
        // The search resumes behind the previous match, so matches do not overlap: "aa" in "aaa"
        // is marked once. A null cursor means no further match and ends the loop.
        for (QTextCursor found = document->find(text); !found.isNull(); found = document->find(text, found))
            marks.append({found, format});
    }
    m_browser->setExtraSelections(marks);
}

void HelpDialog::onContentsClicked(int row)
{
    if (row >= 0 && row < m_positions.size())
        scrollToPosition(m_positions.at(row));
}

void HelpDialog::scrollToPosition(int position)
{
    const QTextBlock block = m_browser->document()->findBlock(position);
    if (!block.isValid())
        return;
    // The rectangle is in document coordinates, which the vertical scroll bar also uses, so its
    // top brings the heading to the upper edge. Near the end of the text the scroll bar caps the
    // value.
    const QRectF rect = m_browser->document()->documentLayout()->blockBoundingRect(block);
    m_browser->verticalScrollBar()->setValue(int(rect.top()));
}

void HelpDialog::onSearch()
{
    const QString text = m_search->text().trimmed();
    if (text.isEmpty())
        return;
    // find() searches onward from the browser's text cursor and selects the match, so the next
    // Enter continues from there.
    if (m_browser->find(text)) {
        m_status->clear();
        return;
    }
    // Nothing was found up to the end, so one more search runs from the start. A text that occurs
    // once is found again and reported as wrapped.
    QTextCursor start = m_browser->textCursor();
    start.movePosition(QTextCursor::Start);
    m_browser->setTextCursor(start);
    m_status->setText(m_browser->find(text) ? QStringLiteral("Wrapped to the top") : QStringLiteral("Not found"));
}

void HelpDialog::jumpToChapter(const QString& chapter)
{
    // The first matching row wins, ignoring case and the indent of sections. Setting the current
    // row emits currentRowChanged, through which onContentsClicked() scrolls the text.
    for (int row = 0; row < m_contents->count(); ++row) {
        if (m_contents->item(row)->text().trimmed().contains(chapter, Qt::CaseInsensitive)) {
            m_contents->setCurrentRow(row);
            return;
        }
    }
}

void HelpDialog::onOpenPdf()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(pdfPath()));
}
