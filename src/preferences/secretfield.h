#pragma once

#include "preferences/preferencesform.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

// The field of a stored secret: it never holds the saved value. Its
// placeholder says whether one is saved; typing gives a replacement, and
// Remove clears the stored one on save.
class SecretField : public QWidget
{
    Q_OBJECT

public:
    explicit SecretField(const QString& placeholder, QWidget* parent = nullptr);

    void setEntry(const SecretEntry& entry);
    SecretEntry entry() const;
    QLineEdit* edit() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }

private:
    void refreshPlaceholder();

    QLineEdit* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QString m_placeholder;
    bool m_saved = false;
};
