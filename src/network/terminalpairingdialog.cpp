/*
 * Lets the user pair this till with a hub or undo the pairing, and keeps the outcome in
 * TerminalConfig. onPairClicked() checks the input and posts the PIN; the attempt then ends in
 * either onReplyFinished() or onTimedOut(), both of which clear pendingReply, take back the wait
 * cursor, show a message and call endAttempt(). pendingReply marks a request in flight and decides
 * which of the two handles it. `config` mirrors the stored record and is replaced only after a
 * successful save, with refreshStatus() called next to bring the window into line.
 */
#include "network/terminalpairingdialog.h"

#include "network/devicelabels.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Terminal Mode");

// Plain text keeps typed names, addresses and error texts from being rendered as markup. exec()
// returns only when the box is closed, so whatever a caller does next waits for the user.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, kTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The hub refused to check the PIN. Its own lockout of this till ends
// within a minute; wrong PINs from another device ("from" names its
// address) hold every PIN for as long as they keep arriving.
QString tooManyAttemptsText(const QJsonObject& reply)
{
    // A missing or unreadable "from" gives a null address and the general text. The message shows
    // the parsed address, not the raw string of the reply.
    const QHostAddress from(reply.value(QStringLiteral("from")).toString());
    if (from.isNull())
        return TerminalPairingDialog::tr("Too many wrong PINs — wait a minute and try again.");
    return TerminalPairingDialog::tr(
               "The hub is not checking PINs: wrong PINs keep arriving at it from another device (%1). Pairing "
               "waits until they stop, so waiting alone does not help while they go on. Stop that device (a phone "
               "app retrying an old PIN, perhaps) and pair again a minute later.")
        .arg(from.toString());
}

} // namespace

TerminalPairingDialog::TerminalPairingDialog(QWidget* parent)
    : QDialog(parent)
    , config(TerminalConfig::load())
    , network(new QNetworkAccessManager(this))
    , waitTimer(new QTimer(this))
{
    setWindowTitle(kTitle);
    setMinimumSize(420, 320);
    waitTimer->setSingleShot(true);
    connect(waitTimer, &QTimer::timeout, this, &TerminalPairingDialog::onTimedOut);
    // setupUI() fills the fields from the loaded `config`, and refreshStatus() needs the label and
    // button that setupUI() creates, so this order matters.
    setupUI();
    refreshStatus();
}

TerminalPairingDialog::~TerminalPairingDialog()
{
    // The wait cursor belongs to the whole application and would outlive a window closed in
    // mid-request.
    if (pendingReply)
        QApplication::restoreOverrideCursor();
}

void TerminalPairingDialog::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceLabels::heading(tr("Connect to a Till"), this));

    auto* explanation = new QLabel(
        tr("Pair this till as a cashier terminal of another till's hub. The hub stays the catalog's source of "
           "truth; this till keeps working offline and syncs its sales up automatically. Find the pairing PIN on "
           "the hub's own Mobile Scanner dialog."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setProperty("role", QStringLiteral("chip"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel);

    auto* group = new QGroupBox(tr("Pair with a hub"), this);
    auto* form = new QFormLayout(group);
    hubAddressEdit = new QLineEdit(group);
    hubAddressEdit->setObjectName(QStringLiteral("hubAddressEdit"));
    if (!config.hubHost.isEmpty())
        hubAddressEdit->setText(QStringLiteral("%1:%2").arg(config.hubHost, QString::number(config.hubPort)));
    hubAddressEdit->setPlaceholderText(QStringLiteral("192.168.1.10:8420"));
    form->addRow(tr("Hub address:"), hubAddressEdit);
    pinEdit = new QLineEdit(group);
    pinEdit->setObjectName(QStringLiteral("pinEdit"));
    pinEdit->setPlaceholderText(tr("6-digit PIN"));
    // Only the upper length is limited here; a shorter PIN is still sent, as onPairClicked() turns
    // down just an empty one.
    pinEdit->setMaxLength(6);
    form->addRow(tr("Pairing PIN:"), pinEdit);
    nameEdit = new QLineEdit(group);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setText(config.terminalName.isEmpty() ? QHostInfo::localHostName() : config.terminalName);
    form->addRow(tr("This terminal's name:"), nameEdit);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout();
    pairButton = new QPushButton(tr("Pair"), this);
    pairButton->setObjectName(QStringLiteral("pairButton"));
    pairButton->setProperty("kind", QStringLiteral("primary"));
    unpairButton = new QPushButton(tr("Unpair (go standalone)"), this);
    unpairButton->setObjectName(QStringLiteral("unpairButton"));
    unpairButton->setProperty("kind", QStringLiteral("danger"));
    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(pairButton);
    buttons->addWidget(unpairButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(pairButton, &QPushButton::clicked, this, &TerminalPairingDialog::onPairClicked);
    connect(unpairButton, &QPushButton::clicked, this, &TerminalPairingDialog::onUnpairClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Works from `config` alone, so it has to be called after each change to it.
void TerminalPairingDialog::refreshStatus()
{
    const bool paired = config.enabled && !config.bearerToken.isEmpty();
    if (paired) {
        statusLabel->setText(QStringLiteral("Paired as \"%1\" to %2:%3")
                                 .arg(config.terminalName, config.hubHost, QString::number(config.hubPort)));
        DeviceLabels::setKind(statusLabel, QStringLiteral("success"));
    } else {
        statusLabel->setText(tr("Standalone till (not connected to a hub)"));
        DeviceLabels::setKind(statusLabel, QStringLiteral("info"));
    }
    unpairButton->setEnabled(paired);
}

void TerminalPairingDialog::onPairClicked()
{
    // This slot is public and can be called without the button, so a disabled button is not
    // enough. A second request would replace pendingReply and stack another wait cursor.
    if (isWaiting())
        return;
    const QString address = hubAddressEdit->text().trimmed();
    // The last colon separates the port, which leaves the colons of a bracketed IPv6 host alone.
    // "till-2:8420" has it at index 6 and yields "till-2" and 8420. The check below covers no
    // colon (-1), an empty host (0) and an empty port (last position).
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == address.size() - 1) {
        showBox(this, QMessageBox::Warning, tr("Enter the hub's address as host:port, e.g. 192.168.1.10:8420."));
        return;
    }
    const QString host = address.left(colon);
    bool numeric = false;
    const int port = address.mid(colon + 1).toInt(&numeric, 10);
    // The range has to hold before the port is narrowed to quint16 further down, where 70000 would
    // wrap to 4464.
    if (!numeric || port < 1 || port > 65535) {
        showBox(this, QMessageBox::Warning, tr("That doesn't look like a valid port."));
        return;
    }
    const QString pin = pinEdit->text().trimmed();
    if (pin.isEmpty()) {
        showBox(this, QMessageBox::Warning, tr("Enter the hub's pairing PIN."));
        return;
    }
    QString name = nameEdit->text().trimmed();
    if (name.isEmpty())
        name = QHostInfo::localHostName();

    // The address is built from its parts, so typed text never becomes a
    // path, a query or a second host.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(QStringLiteral("/pair"));
    // The pattern is matched against the typed host, not the one QUrl parsed, because the typed
    // text is what gets stored as hubHost.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9._:\\-\\[\\]]+$"));
    if (!url.isValid() || url.host().isEmpty() || !hostPattern.match(host).hasMatch()) {
        showBox(this, QMessageBox::Warning, tr("Enter the hub's address as host:port, e.g. 192.168.1.10:8420."));
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is not followed, so the PIN is posted to the entered address alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("pin"), pin},
                                                      {QStringLiteral("terminalName"), name}})
                                .toJson(QJsonDocument::Compact);
    // The fields stay editable during the wait. These copies keep the address and name that were
    // really sent, and onReplyFinished() stores them instead of what the fields show by then.
    pendingHost = host;
    pendingPort = quint16(port);
    pendingName = name;
    pairButton->setEnabled(false);
    // Override cursors stack, so this one needs exactly one restore: in onReplyFinished(), in
    // onTimedOut() or, if the window goes first, in the destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pendingReply = network->post(request, body);
    connect(pendingReply, &QNetworkReply::finished, this, &TerminalPairingDialog::onReplyFinished);
    // Runs from the start of the request to its complete answer; progress in between does not
    // extend it.
    waitTimer->start(kWaitMs);
}

void TerminalPairingDialog::onTimedOut()
{
    if (!pendingReply)
        return;
    QNetworkReply* reply = pendingReply;
    // Cleared and disconnected before abort(), because abort() emits finished() at once and the
    // timeout must not be handled a second time as a reply.
    pendingReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    QApplication::restoreOverrideCursor();
    showBox(this, QMessageBox::Critical,
            tr("Couldn't reach that hub — check the address and that both devices are on the same network."));
    // Comes after the message box, so Pair stays disabled until the user has closed it.
    endAttempt(false);
}

void TerminalPairingDialog::onReplyFinished()
{
    QNetworkReply* reply = pendingReply;
    // Null means the attempt has already been ended elsewhere.
    if (!reply)
        return;
    pendingReply = nullptr;
    waitTimer->stop();
    reply->deleteLater();
    QApplication::restoreOverrideCursor();
    // The body is read before the error is looked at, since a refusal carries its reason there
    // too. Anything that is not a JSON object becomes an empty one and ends in the general failure
    // message.
    const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
    if (reply->error() == QNetworkReply::NoError && o.value(QStringLiteral("ok")).toBool()) {
        // Built as a separate record, so a failed save leaves `config` as it was.
        TerminalConfig paired;
        paired.enabled = true;
        paired.hubHost = pendingHost;
        paired.hubPort = pendingPort;
        paired.bearerToken = o.value(QStringLiteral("token")).toString();
        paired.terminalId = o.value(QStringLiteral("terminalId")).toString();
        paired.terminalName = pendingName;
        // Without a token the hub would refuse every sync: no pairing.
        if (paired.bearerToken.isEmpty()) {
            showBox(this, QMessageBox::Critical,
                    tr("The hub answered without a token, so this till is not paired. Try pairing again."));
            endAttempt(false);
            return;
        }
        QString why;
        if (!paired.save(&why)) {
            // Nothing was written: the till stays as its settings hold it.
            refreshStatus();
            showBox(this, QMessageBox::Critical,
                    tr("This till could not save the pairing with %1:%2, so it is not paired.\n\n%3")
                        .arg(pendingHost, QString::number(pendingPort), why));
            endAttempt(false);
            return;
        }
        config = paired;
        refreshStatus();
        showBox(this, QMessageBox::Information,
                tr("Paired to %1:%2. This till will now sync sales up to that hub.")
                    .arg(pendingHost, QString::number(pendingPort)));
        endAttempt(true);
        return;
    }
    // Only the two codes below have a text of their own; network errors, other codes and a missing
    // code share the general one.
    const QString error = o.value(QStringLiteral("error")).toString();
    QString message = tr("Pairing failed. Check the address and PIN and try again.");
    if (error == QLatin1String("invalid_pin"))
        message = tr("That PIN was rejected — check it against the hub's screen.");
    else if (error == QLatin1String("too_many_attempts"))
        message = tooManyAttemptsText(o);
    showBox(this, QMessageBox::Critical, message);
    endAttempt(false);
}

// The last step of an attempt that sent a request; input turned down earlier emits no signal. Pair
// is enabled before the signal, so a receiver can start the next attempt straight away.
void TerminalPairingDialog::endAttempt(bool paired)
{
    pairButton->setEnabled(true);
    emit pairingAttemptFinished(paired);
}

void TerminalPairingDialog::onUnpairClicked()
{
    QMessageBox box(QMessageBox::Question, kTitle,
                    tr("Go back to a standalone till? This till will stop syncing sales to the hub (the hub itself "
                       "is unaffected)."),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Closing the box in any way other than Yes keeps the pairing.
    if (box.exec() != QMessageBox::Yes)
        return;
    // clear() wipes the object before it saves, so it works on a copy; after a failed save
    // `config` still describes the pairing that the message says remains.
    TerminalConfig standalone = config;
    QString why;
    if (!standalone.clear(&why)) {
        showBox(this, QMessageBox::Critical, tr("This till could not save the change, so it stays paired.\n\n%1").arg(why));
        return;
    }
    config = standalone;
    refreshStatus();
}
