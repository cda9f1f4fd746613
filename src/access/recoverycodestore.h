#pragma once

#include <QString>

// The owner's recovery code: made once per till, shown once, and afterwards
// only checked. Only the code's SHA-256 digest is kept, in the per-till
// settings store under "License/RecoveryCodeHash"; the code itself is
// stored nowhere.
class RecoveryCodeStore
{
public:
    static RecoveryCodeStore* instance();

    // A store with its own run state; the program uses instance(). Separate
    // objects stand for separate starts of the till.
    RecoveryCodeStore() = default;

    // Makes and stores a new code when no digest is stored; otherwise does nothing.
    void ensureRecoveryCode();

    // The code made in this run, empty when none was made.
    QString recoveryCode() const { return m_code; }
    bool recoveryCodeGenerated() const { return m_generated; }
    // True when a code was made but could not be stored (nothing is shown then).
    bool recoveryCodeSaveFailed() const { return m_saveFailed; }

    QString readStoredRecoveryHash() const;
    // Only surrounding blanks are forgiven: case and hyphens must match.
    bool verifyRecoveryCode(const QString& typed) const;
    // False when the settings file could not be written.
    bool writeRecoveryCode(const QString& code);

    // Builds the code text from what is mixed into it: 24 upper-case hex
    // digits of the digest, in six groups of four joined by "-".
    static QString makeCode(const QString& deviceId, const QString& localTime, quint64 randomNumber);

    // The vendor's support address shown in the recovery texts; a per-till
    // setting ("License/SupportContact") with the vendor's address as default.
    static QString supportContact();

private:
    QString m_code;
    bool m_generated = false;
    bool m_saveFailed = false;
};
