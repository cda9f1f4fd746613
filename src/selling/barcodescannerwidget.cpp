/*
 * Watches key presses across the whole application and gathers digits into a code that Return or
 * Enter completes. The path runs from eventFilter through processAccumulatedInput to the manager's
 * processScan, and the manager's found or not-found signal comes back to update the status chip.
 * One timer discards digits that stop coming, the other returns the chip to its ready state.
 * Digits are only observed and still go on to the widget they were typed into.
 */
#include "selling/barcodescannerwidget.h"

#include "selling/barcodescannermanager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Longest pause after a digit, not the time for a whole code: each digit restarts the timer.
constexpr int kInputGapMs = 100;
constexpr int kFoundShownMs = 2000;
constexpr int kNotFoundShownMs = 3000;

} // namespace

BarcodeScannerWidget::BarcodeScannerWidget(BarcodeScannerManager* manager, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    auto* layout = new QVBoxLayout(this);

    m_statusLabel = new QLabel(tr("Scanner Ready"), this);
    m_statusLabel->setObjectName(QStringLiteral("scannerStatus"));
    m_statusLabel->setProperty("role", QStringLiteral("chip"));
    m_statusLabel->setProperty("kind", QStringLiteral("primary"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);

    m_display = new QLineEdit(this);
    m_display->setObjectName(QStringLiteral("scannerInput"));
    // Read-only because eventFilter writes the digits here; an editable line holding the focus
    // would enter each one again by itself.
    m_display->setReadOnly(true);
    m_display->setPlaceholderText(tr("Scan barcode..."));
    m_display->setProperty("textScale", QStringLiteral("lg"));
    layout->addWidget(m_display);

    m_inputTimer = new QTimer(this);
    m_inputTimer->setSingleShot(true);
    m_inputTimer->setInterval(kInputGapMs);
    connect(m_inputTimer, &QTimer::timeout, this, &BarcodeScannerWidget::onTimeout);

    m_resetTimer = new QTimer(this);
    m_resetTimer->setSingleShot(true);
    connect(m_resetTimer, &QTimer::timeout, this, &BarcodeScannerWidget::showReady);

    if (m_manager) {
        connect(m_manager, &BarcodeScannerManager::productFound, this, &BarcodeScannerWidget::onProductFound);
        connect(m_manager, &BarcodeScannerManager::productNotFound, this, &BarcodeScannerWidget::onProductNotFound);
    }
    qApp->installEventFilter(this);
}

void BarcodeScannerWidget::setEnabled(bool enabled)
{
    m_capturing = enabled;
    // A pending reset would otherwise replace the disabled text with the ready one.
    m_resetTimer->stop();
    if (enabled)
        showStatus(tr("Scanner Ready"), QStringLiteral("primary"));
    else
        showStatus(tr("Scanner Disabled"), QStringLiteral("secondary"));
}

bool BarcodeScannerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_capturing || event->type() != QEvent::KeyPress)
        return false;
    // A key press reaches the window first and then the widget it is for;
    // only the widget deliveries count.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target)
        return false;
    // A key its widget ignores is offered to the parents as the same event object. m_lastTarget
    // moves up with it, so each further ancestor is recognised too.
    const bool passedOn =
        event == m_lastKey && m_lastTarget && target != m_lastTarget && target->isAncestorOf(m_lastTarget);
    m_lastKey = event;
    m_lastTarget = target;
    if (passedOn)
        return false;

    // What is typed into a hidden field (a password or PIN) is never collected.
    if (auto* edit = qobject_cast<QLineEdit*>(target); edit && edit->echoMode() != QLineEdit::Normal)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 && !key->text().isEmpty()) {
        m_buffer += key->text();
        m_display->setText(m_buffer);
        m_inputTimer->start();
        return false;
    }
    // Swallowed while digits are pending, so the scanner's Return does not also press a button in
    // the focused window. With nothing pending, Return passes through.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_buffer.isEmpty()) {
        processAccumulatedInput();
        return true;
    }
    return false;
}

void BarcodeScannerWidget::processAccumulatedInput()
{
    m_inputTimer->stop();
    // Taken and cleared before processScan runs its slots, so digits arriving during them start a
    // new code.
    const QString code = m_buffer;
    m_buffer.clear();
    if (code.size() >= kMinimumCodeLength && m_manager) {
        showStatus(tr("Processing..."), QStringLiteral("warning"));
        m_manager->processScan(code);
    }
}

void BarcodeScannerWidget::onTimeout()
{
    // Digits not ended by Return or Enter in time were typed by a person.
    m_buffer.clear();
    m_display->clear();
}

void BarcodeScannerWidget::onProductFound(int productId, const QString& productName, double price)
{
    showStatus(tr("Found: %1").arg(productName), QStringLiteral("primary"));
    emit productScanned(productId, productName, price);
    // Starting a running timer begins it anew, so a second scan gets its full display time.
    m_resetTimer->start(kFoundShownMs);
}

void BarcodeScannerWidget::onProductNotFound(const QString& barcode)
{
    showStatus(tr("Not Found: %1").arg(barcode), QStringLiteral("danger"));
    m_resetTimer->start(kNotFoundShownMs);
}

void BarcodeScannerWidget::showReady()
{
    showStatus(tr("Scanner Ready"), QStringLiteral("primary"));
    m_display->clear();
}

void BarcodeScannerWidget::showStatus(const QString& text, const QString& kind)
{
    m_statusLabel->setText(text);
    // A style sheet does not follow a changed dynamic property by itself; unpolish and polish make
    // it apply again. An unchanged kind skips that work.
    if (m_statusLabel->property("kind").toString() != kind) {
        m_statusLabel->setProperty("kind", kind);
        m_statusLabel->style()->unpolish(m_statusLabel);
        m_statusLabel->style()->polish(m_statusLabel);
    }
}
