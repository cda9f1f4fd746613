#include "app/dialogkit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

BaseDialog::BaseDialog(const QString& title, QWidget* parent, QSize initialSize, QSize minimumSize)
    : QDialog(parent)
{
    dismissButton = nullptr;
    setWindowTitle(title);
    // Application-modal even when shown without a local event loop.
    setModal(true);
    if (minimumSize.isValid())
        setMinimumSize(minimumSize);
    if (initialSize.isValid())
        resize(initialSize);
}

QPushButton* BaseDialog::addFooter(QBoxLayout* layout, const QString& primaryText, Dismiss dismiss,
                                   const QList<QWidget*>& extras)
{
    auto* row = new QHBoxLayout;
    for (QWidget* extra : extras)
        row->addWidget(extra);
    row->addStretch(0);

    dismissButton = new QPushButton(dismiss == Close ? tr("Close") : tr("Cancel"), this);
    // A pointer to the virtual reject() dispatches to a subclass override.
    connect(dismissButton, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(dismissButton);

    QPushButton* primary = nullptr;
    if (!primaryText.isEmpty()) {
        primary = new QPushButton(primaryText, this);
        primary->setProperty("kind", QStringLiteral("primary"));
        primary->setDefault(true);
        row->addWidget(primary);
    } else {
        dismissButton->setDefault(true);
    }

    if (layout)
        layout->addLayout(row, 0);
    else
        delete row;
    return primary;
}

namespace {
bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}

BusyScope::BusyScope()
{
    if (haveGuiApplication())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyScope::~BusyScope()
{
    if (haveGuiApplication())
        QGuiApplication::restoreOverrideCursor();
}
