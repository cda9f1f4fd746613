#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

class QKeyEvent;
class QTimer;
class QWidget;

// Turns a barcode scanner's input into one barcodeScanned signal per code:
// a keyboard-wedge scanner through an event filter on the application
// object, or a serial scanner on a port opened read-only.
class BarcodeReader : public QObject
{
    Q_OBJECT

public:
    enum InputMode { KeyboardWedge = 0, SerialPort = 1 };
    Q_ENUM(InputMode)

    // A scanner types a whole code in one burst ended by the suffix
    // (Return), of any length; its keys come at most this far apart on
    // average over the code, the Return included. Wireless scanners send
    // 40-50 ms a key; a person's keys come 100 ms or more apart.
    static constexpr int kMaxScanKeyGapMs = 50;
    // How late the input stack may deliver each key: a scanner sending a
    // key every 50 ms reaches the program 51-52 ms a key apart.
    static constexpr int kKeyDeliveryLeewayMs = 5;
    // Bytes kept from a serial line that has not ended yet.
    static constexpr qsizetype kMaxSerialLine = 4096;

    explicit BarcodeReader(QObject* parent = nullptr);
    ~BarcodeReader() override;

    void setInputMode(InputMode mode) { m_inputMode = mode; }
    InputMode inputMode() const { return m_inputMode; }
    void setPortName(const QString& name) { m_portName = name; }
    QString portName() const { return m_portName; }
    void setBaudRate(qint32 rate) { m_baudRate = rate; }
    void setPrefix(const QString& prefix) { m_prefix = prefix; }
    void setSuffix(const QString& suffix) { m_suffix = suffix; }
    void setInterCharTimeout(int ms) { m_interCharTimeoutMs = ms; }
    // Replaces the millisecond clock that times key presses. Without one,
    // a press is timed by its event's own time stamp (when it was typed,
    // not when a busy window got round to it), else by a steady clock.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Decides, by the widget a key press is aimed at, whether a code typed
    // there is scanned to the cart. A code typed anywhere else acts on
    // nothing: its Return reaches no widget, the field gets its text back
    // and scanIgnored is emitted. Keys at a person's pace reach their widget
    // as typed wherever they go. Without a scope every widget counts.
    using ScanScope = std::function<bool(QObject* target)>;
    void setScanScope(ScanScope scope) { m_scope = std::move(scope); }
    // The till's scope: keys aimed at the till window itself, outside any
    // editable field except its own code field (the product search), where
    // codes are scanned to the cart. Keys typed into another window or into
    // a field there stay that field's text.
    static bool isTillScanTarget(const QObject* target, const QWidget* till, const QWidget* codeField);
    // A widget that takes typed text: a line edit, a spin box, an editable
    // text box or combo box, or the editing line inside one of them.
    static bool isEditableField(const QObject* target);

    bool open();
    void close();
    bool isOpen() const;
    static QStringList availablePorts();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void barcodeScanned(const QString& barcode);
    void errorOccurred(const QString& errorMessage);
    // A code was typed where codes are not taken (see setScanScope); the
    // widget it was aimed at, so that the shell can say so there.
    void scanIgnored(QWidget* target);

private slots:
    void onSerialDataReady();
    void onInterCharTimeout();

private:
    bool openSerial();
    void processRawBarcode(const QString& raw);
    QString stripPrefixSuffix(QString code) const;
    bool isPropagatedCopy(QObject* watched, const QKeyEvent* event) const;
    // Ends the key burst. It is a code only when it ended in the suffix at
    // scanner speed; its text then leaves the field that received it, and
    // it is emitted, or ignored when any of its keys was out of scope. True
    // when it was a code.
    bool finishKeyBurst(bool endedInSuffix, qint64 endMs, int gaps);
    void startKeyBurst(QObject* target, qint64 nowMs);
    void removeBurstFromTarget();
    bool suffixIsTyped() const;
    void holdKey(QObject* target, const QKeyEvent* key);
    void replayHeldKeys();
    qint64 keyTimeMs(const QKeyEvent* key) const;

    InputMode m_inputMode = KeyboardWedge;
    QString m_portName;
    QSerialPort* m_port = nullptr;
    qint32 m_baudRate = 9600;
    QString m_prefix;
    QString m_suffix;
    QString m_keyBuffer;
    QTimer* m_interCharTimer = nullptr;
    int m_interCharTimeoutMs = 100;
    QByteArray m_serialBuffer;

    int m_burstKeys = 0;
    qint64 m_burstStartMs = 0;
    qint64 m_lastKeyMs = 0;
    // The field the burst was typed into and its text before the burst.
    QPointer<QObject> m_burstTarget;
    bool m_burstOutOfScope = false;
    QString m_targetTextBefore;
    int m_targetCursorBefore = 0;
    std::function<qint64()> m_clock;
    ScanScope m_scope;
    QElapsedTimer m_steadyClock;
    // The key press last looked at, so that its trip up the parent chain
    // is not counted again.
    const QEvent* m_lastKeyEvent = nullptr;
    quint64 m_lastKeyTimestamp = 0;
    QPointer<QObject> m_lastKeyTarget;
    // Keys of the burst aimed at a button or a list outside the scope: a
    // question answers to its buttons' letters and a list jumps to the
    // item typed, so they are given to their widget only once the burst
    // turns out to be a person's typing.
    struct HeldKey
    {
        QPointer<QObject> target;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    QList<HeldKey> m_heldKeys;
    bool m_replaying = false;
};
