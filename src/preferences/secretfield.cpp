/*
 * Shows a password-style input beside a checkable Remove button and converts between the two and a
 * SecretEntry. setEntry() puts an entry into the widgets and entry() reads one back. Checking
 * Remove clears and disables the input, and the placeholder follows each change of state.
 */
#include "preferences/secretfield.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

SecretField::SecretField(const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setCheckable(true);
    m_remove->setToolTip(QStringLiteral("Clear the saved value when the settings are saved"));
    row->addWidget(m_edit, 1);
    row->addWidget(m_remove);
    connect(m_remove, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            m_edit->clear();
        m_edit->setEnabled(!on);
        refreshPlaceholder();
    });
    refreshPlaceholder();
}

void SecretField::setEntry(const SecretEntry& entry)
{
    m_saved = entry.saved;
    m_edit->setText(entry.replacement);
    m_remove->setChecked(entry.remove);
    // With nothing saved there is nothing to remove.
    m_remove->setEnabled(m_saved);
    // Called directly because setChecked() emits toggled only on a change, while m_saved may have
    // changed on its own.
    refreshPlaceholder();
}

SecretEntry SecretField::entry() const
{
    return {m_saved, m_edit->text(), m_remove->isChecked()};
}

void SecretField::refreshPlaceholder()
{
    if (m_remove->isChecked())
        m_edit->setPlaceholderText(QStringLiteral("Removed when you save"));
    else if (m_saved)
        m_edit->setPlaceholderText(QStringLiteral("A value is saved (type to replace it)"));
    else
        m_edit->setPlaceholderText(m_placeholder);
}
