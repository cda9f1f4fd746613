#include "selling/barcodereader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QSerialPortInfo>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

bool hidesInput(QObject* target)
{
    const auto* edit = qobject_cast<QLineEdit*>(target);
    return edit && edit->echoMode() != QLineEdit::Normal;
}

// Scanners type printable characters only; shortcuts such as Ctrl+A carry
// a control character as their text and are no part of a code.
bool isCodeCharacter(const QKeyEvent* key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool isEndOfCodeKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Keys a scanner presses along with the characters (Shift for capitals).
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr
        || key == Qt::Key_Meta || key == Qt::Key_CapsLock;
}

// The line edit that shows what is typed into `target`: the target itself
// or the editing line of a spin box.
QLineEdit* lineEditOf(QObject* target)
{
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        return edit;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(target))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

// Takes the last `count` characters before the cursor out of a text box
// when they are the burst's.
template <typename TextBox>
void removeTypedBefore(TextBox* box, const QString& typed)
{
    QTextCursor cursor = box->textCursor();
    const int end = cursor.position();
    if (end < typed.size())
        return;
    cursor.setPosition(end - int(typed.size()), QTextCursor::KeepAnchor);
    if (cursor.selectedText() == typed)
        cursor.removeSelectedText();
}

} // namespace

BarcodeReader::BarcodeReader(QObject* parent)
    : QObject(parent)
    , m_interCharTimer(new QTimer(this))
{
    m_interCharTimer->setSingleShot(true);
    connect(m_interCharTimer, &QTimer::timeout, this, &BarcodeReader::onInterCharTimeout);
    m_steadyClock.start();
}

qint64 BarcodeReader::keyTimeMs(const QKeyEvent* key) const
{
    if (m_clock)
        return m_clock();
    if (key->timestamp() != 0)
        return qint64(key->timestamp());
    return m_steadyClock.elapsed();
}

BarcodeReader::~BarcodeReader()
{
    close();
}

bool BarcodeReader::open()
{
    if (m_inputMode == SerialPort)
        return openSerial();
    qDebug() << "[BarcodeReader] Keyboard-wedge mode active. Install as event filter on QApplication.";
    return true;
}

bool BarcodeReader::openSerial()
{
    if (m_portName.isEmpty()) {
        emit errorOccurred(QStringLiteral("No serial port name configured."));
        return false;
    }
    if (!m_port) {
        m_port = new QSerialPort(this);
        connect(m_port, &QSerialPort::readyRead, this, &BarcodeReader::onSerialDataReady);
        connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
            if (error != QSerialPort::NoError)
                emit errorOccurred(m_port->errorString());
        });
    }
    m_port->setPortName(m_portName);
    m_port->setBaudRate(m_baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadOnly)) {
        emit errorOccurred(QStringLiteral("Cannot open %1: %2").arg(m_portName, m_port->errorString()));
        return false;
    }
    qDebug() << "[BarcodeReader] Serial port" << m_portName << "opened.";
    return true;
}

void BarcodeReader::close()
{
    m_interCharTimer->stop();
    m_keyBuffer.clear();
    m_burstKeys = 0;
    m_burstOutOfScope = false;
    m_heldKeys.clear();
    m_serialBuffer.clear();
    if (m_port && m_port->isOpen()) {
        m_port->close();
        qDebug() << "[BarcodeReader] Serial port closed.";
    }
}

bool BarcodeReader::isOpen() const
{
    if (m_inputMode == KeyboardWedge)
        return true;
    return m_port && m_port->isOpen();
}

namespace {

bool takesText(const QObject* o)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(o))
        return !edit->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(o))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(o))
        return combo->isEditable();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(o))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(o))
        return !rich->isReadOnly();
    return false;
}

} // namespace

bool BarcodeReader::isEditableField(const QObject* target)
{
    // The field itself, or a part of it such as a text box's viewport.
    return target && (takesText(target) || (target->parent() && takesText(target->parent())));
}

bool BarcodeReader::isTillScanTarget(const QObject* target, const QWidget* till, const QWidget* codeField)
{
    if (!target || !target->isWidgetType() || !till)
        return false;
    const auto* widget = static_cast<const QWidget*>(target);
    if (widget->window() != till)
        return false;
    if (codeField && (widget == codeField || codeField->isAncestorOf(widget)))
        return true;
    return !isEditableField(target);
}

QStringList BarcodeReader::availablePorts()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

// Only the first widget a key press is delivered to counts; the same event
// then travels up the parent chain while nobody accepts it, and the window
// object in front of the widgets sees it too. A new press may reuse the
// address of the last one, so the release and the shortcut check that
// surround every press forget it.
bool BarcodeReader::isPropagatedCopy(QObject* watched, const QKeyEvent* event) const
{
    if (event != m_lastKeyEvent || event->timestamp() != m_lastKeyTimestamp || !m_lastKeyTarget)
        return false;
    return static_cast<QWidget*>(watched)->isAncestorOf(static_cast<QWidget*>(m_lastKeyTarget.data()));
}

bool BarcodeReader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride)
        m_lastKeyEvent = nullptr;
    if (m_replaying || event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isPropagatedCopy(watched, key))
        return false;
    m_lastKeyEvent = key;
    m_lastKeyTimestamp = key->timestamp();
    m_lastKeyTarget = watched;

    const bool inScope = !m_scope || m_scope(watched);
    const qint64 now = keyTimeMs(key);
    // A pause ends a burst even when the timer has not had its turn yet.
    if (!m_keyBuffer.isEmpty() && (now - m_lastKeyMs >= m_interCharTimeoutMs || now < m_lastKeyMs))
        onInterCharTimeout();

    if (isEndOfCodeKey(key->key())) {
        m_interCharTimer->stop();
        if (!inScope)
            m_burstOutOfScope = true;
        // Enter is taken away from the widget only when it ends a scanned
        // code; otherwise default buttons, search boxes and editors get it.
        return finishKeyBurst(true, now, m_burstKeys);
    }

    if (isCodeCharacter(key) && !hidesInput(watched)) {
        if (m_keyBuffer.isEmpty())
            startKeyBurst(watched, now);
        if (!inScope)
            m_burstOutOfScope = true;
        m_keyBuffer += key->text();
        ++m_burstKeys;
        m_lastKeyMs = now;
        if (suffixIsTyped() && m_keyBuffer.endsWith(m_suffix)) {
            // A typed suffix ends the code at once; when it does, the
            // suffix key itself never reaches the field.
            m_interCharTimer->stop();
            return finishKeyBurst(true, now, m_burstKeys - 1);
        }
        m_interCharTimer->start(m_interCharTimeoutMs);
        if (!inScope && !isEditableField(watched)) {
            holdKey(watched, key);
            return true;
        }
    } else if (!m_keyBuffer.isEmpty() && !isModifierKey(key->key())) {
        // A scanner types characters only: a shortcut, an arrow or a
        // Backspace in the middle is a person at the keyboard.
        onInterCharTimeout();
    }
    return false;
}

bool BarcodeReader::suffixIsTyped() const
{
    return !m_suffix.isEmpty() && m_suffix != QLatin1String("\r") && m_suffix != QLatin1String("\n")
        && m_suffix != QLatin1String("\r\n");
}

void BarcodeReader::holdKey(QObject* target, const QKeyEvent* key)
{
    m_heldKeys.append({target, key->key(), key->modifiers(), key->text()});
}

void BarcodeReader::replayHeldKeys()
{
    const QList<HeldKey> held = std::exchange(m_heldKeys, {});
    m_replaying = true;
    for (const HeldKey& k : held) {
        if (!k.target)
            continue;
        // A key given back may have opened an editor inside its widget (a
        // table cell); the keys typed after it belong in that editor.
        QPointer<QObject> to = k.target;
        auto* aimed = qobject_cast<QWidget*>(k.target.data());
        QWidget* focus = QApplication::focusWidget();
        if (aimed && focus && focus != aimed && aimed->isAncestorOf(focus))
            to = focus;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(to, &press);
        if (!to)
            continue;
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        QCoreApplication::sendEvent(to, &release);
    }
    m_replaying = false;
}

void BarcodeReader::startKeyBurst(QObject* target, qint64 nowMs)
{
    m_burstStartMs = nowMs;
    m_burstTarget = target;
    m_burstOutOfScope = false;
    m_targetTextBefore.clear();
    m_targetCursorBefore = 0;
    if (QLineEdit* edit = lineEditOf(target)) {
        m_targetTextBefore = edit->text();
        m_targetCursorBefore = edit->cursorPosition();
    }
}

void BarcodeReader::removeBurstFromTarget()
{
    QObject* target = m_burstTarget;
    if (!target)
        return;
    if (QLineEdit* edit = lineEditOf(target)) {
        if (edit->text() != m_targetTextBefore) {
            edit->setText(m_targetTextBefore);
            edit->setCursorPosition(m_targetCursorBefore);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        removeTypedBefore(plain, m_keyBuffer);
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        removeTypedBefore(rich, m_keyBuffer);
    }
}

void BarcodeReader::onInterCharTimeout()
{
    m_interCharTimer->stop();
    finishKeyBurst(false, m_lastKeyMs, 0);
}

bool BarcodeReader::finishKeyBurst(bool endedInSuffix, qint64 endMs, int gaps)
{
    const bool scannerSpeed = gaps > 0 && endMs - m_burstStartMs <= qint64(kMaxScanKeyGapMs + kKeyDeliveryLeewayMs) * gaps;
    const bool scanned = endedInSuffix && m_burstKeys > 0 && scannerSpeed;
    if (scanned) {
        removeBurstFromTarget();
        m_heldKeys.clear();
    } else {
        replayHeldKeys();
    }
    const QString burst = m_keyBuffer;
    const QPointer<QObject> target = m_burstTarget;
    const bool ignored = m_burstOutOfScope;
    m_keyBuffer.clear();
    m_burstKeys = 0;
    m_burstTarget = nullptr;
    m_burstOutOfScope = false;
    if (scanned && ignored) {
        qDebug() << "[BarcodeReader] Ignored a scan outside the till.";
        emit scanIgnored(target && target->isWidgetType() ? static_cast<QWidget*>(target.data()) : nullptr);
    } else if (scanned) {
        processRawBarcode(burst);
    }
    return scanned;
}

void BarcodeReader::onSerialDataReady()
{
    m_serialBuffer += m_port->readAll();
    while (!m_serialBuffer.isEmpty()) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_serialBuffer.size(); ++i) {
            if (m_serialBuffer.at(i) == '\r' || m_serialBuffer.at(i) == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        qsizetype next = end + 1;
        if (next < m_serialBuffer.size() && (m_serialBuffer.at(next) == '\r' || m_serialBuffer.at(next) == '\n'))
            ++next;
        const QByteArray line = m_serialBuffer.left(end);
        m_serialBuffer.remove(0, next);
        if (!line.isEmpty())
            processRawBarcode(QString::fromLatin1(line));
    }
    // A device that never sends a line end must not grow the buffer forever.
    if (m_serialBuffer.size() > kMaxSerialLine) {
        const qsizetype dropped = m_serialBuffer.size();
        m_serialBuffer.clear();
        qWarning() << "[BarcodeReader] Dropped" << dropped << "bytes without a line end.";
        emit errorOccurred(QStringLiteral("Scanner sent %1 bytes without a line end; the input was discarded.")
                               .arg(dropped));
    }
}

QString BarcodeReader::stripPrefixSuffix(QString code) const
{
    if (!m_prefix.isEmpty() && code.startsWith(m_prefix))
        code.remove(0, m_prefix.size());
    if (!m_suffix.isEmpty() && code.endsWith(m_suffix))
        code.chop(m_suffix.size());
    return code;
}

void BarcodeReader::processRawBarcode(const QString& raw)
{
    const QString code = stripPrefixSuffix(raw.trimmed());
    if (code.isEmpty())
        return;
    qDebug() << "[BarcodeReader] Scanned:" << code;
    emit barcodeScanned(code);
}
