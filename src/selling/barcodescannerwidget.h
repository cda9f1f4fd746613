#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class BarcodeScannerManager;
class QLabel;
class QLineEdit;
class QTimer;

// A small panel that collects the digits a keyboard scanner types anywhere
// in the application and hands a finished code to the scanner manager.
class BarcodeScannerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeScannerWidget(BarcodeScannerManager* manager, QWidget* parent = nullptr);

    // Switches capturing on or off; the panel itself stays enabled.
    void setEnabled(bool enabled);
    bool isCapturing() const { return m_capturing; }

signals:
    void productScanned(int productId, QString productName, double price);

public slots:
    void onProductFound(int productId, const QString& productName, double price);
    void onProductNotFound(const QString& barcode);
    void onTimeout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kMinimumCodeLength = 8;

    void processAccumulatedInput();
    void showStatus(const QString& text, const QString& kind);
    void showReady();

    BarcodeScannerManager* m_manager = nullptr;
    bool m_capturing = true;
    QString m_buffer;
    QTimer* m_inputTimer = nullptr;
    QTimer* m_resetTimer = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLineEdit* m_display = nullptr;

    // The key press seen last and where it went, so that a key passed on
    // from a widget to its parents is counted once.
    const QEvent* m_lastKey = nullptr;
    QPointer<QWidget> m_lastTarget;
};
