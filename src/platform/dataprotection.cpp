/*
 * Seals bytes for the current operating-system user and opens them again, with the implementation
 * chosen at compile time. The Windows branch hands the bytes to the system's data protection calls
 * and copies the results out. The other branch starts libsodium, loads a key from a per-user file
 * and runs authenticated encryption over the bytes; only sealing may create that key. There a blob
 * is nonce, then ciphertext with its tag, so protect and unprotect must keep the same layout and
 * associated data. Failure is reported as false, with the reason in the optional error string.
 */
#include "platform/dataprotection.h"

#include "data/privatefiles.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <windows.h>
#include <wincrypt.h>

namespace DataProtection {

namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
}

bool protect(const QByteArray& plain, QByteArray* blob, QString* error)
{
    // DATA_BLOB holds a non-const pointer even for input, hence the const_cast; the call only
    // reads these bytes.
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB out{0, nullptr};
    // With UI forbidden the call fails instead of showing a prompt.
    if (!CryptProtectData(&in, L"QuorvanePOS secret", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
        setError(error, QStringLiteral("CryptProtectData failed (%1)").arg(GetLastError()));
        return false;
    }
    *blob = QByteArray(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    // The system allocated this buffer, so it is released here, after its bytes were copied into
    // the QByteArray.
    LocalFree(out.pbData);
    return true;
}

bool unprotect(const QByteArray& blob, QByteArray* plain, QString* error)
{
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.constData()))};
    DATA_BLOB out{0, nullptr};
    // An empty blob is refused before the system call is tried, and reports the same error as a
    // failed one.
    if (blob.isEmpty()
        || !CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setError(error, QStringLiteral("CryptUnprotectData failed"));
        return false;
    }
    *plain = QByteArray(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return true;
}

} // namespace DataProtection

#else

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DataProtection {

namespace {

// With libsodium's sizes of 32, 24 and 16 bytes for key, nonce and tag, a blob is 40 bytes longer
// than its plain text.
constexpr int kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Bound into every blob so that bytes sealed for another purpose never open here.
const QByteArray kAssociatedData = QByteArrayLiteral("QuorvanePOS secret");

void setError(QString* error, const QString& text)
{
    // The warning is logged even when the caller passed no error string.
    qWarning().noquote() << "[DataProtection]" << text;
    if (error)
        *error = text;
}

// Takes the error number as an argument because later calls may overwrite errno.
QString systemError(const QString& what, int err)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
}

bool sodiumReady(QString* error)
{
    // The static runs sodium_init once per process, even with several threads, and keeps the
    // outcome. A return of 1 means already started, so only negative values count as failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        setError(error, QStringLiteral("the crypto library could not start"));
    return ready;
}

// Reads the key, refusing a file that others could read or that is not ours.
bool readKey(const QString& path, QByteArray* key, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A missing file returns false without a message, because loadKey may go on to create it.
        if (err != ENOENT)
            setError(error, systemError(QStringLiteral("cannot open the key file"), err));
        return false;
    }
    struct stat st {};
    // The checks use the open descriptor, not the path, so the file examined is the very one that
    // is read.
    bool ok = ::fstat(fd, &st) == 0;
    // The mask 077 covers the group and other bits: mode 0600 leaves 0 and passes, 0640 leaves 040
    // and is refused.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        setError(error, QStringLiteral("the key file %1 must be a file of this user with mode 0600").arg(path));
        ok = false;
    }
    if (ok && st.st_size != kKeyBytes) {
        setError(error, QStringLiteral("the key file %1 has the wrong size").arg(path));
        ok = false;
    }
    if (ok) {
        key->resize(kKeyBytes);
        // A short read counts as failure, so a partly filled key is never reported as loaded.
        ok = ::read(fd, key->data(), kKeyBytes) == kKeyBytes;
        if (!ok)
            setError(error, QStringLiteral("cannot read the key file %1").arg(path));
    }
    ::close(fd);
    return ok;
}

// Creates the key with O_EXCL so two processes racing here end up with one key.
bool createKey(const QString& path, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that is there keeps its mode, less what others may do.
    if (!PrivateFiles::makeFolder(folder)) {
        setError(error, QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    PrivateFiles::tighten(folder);

    const QByteArray native = QFile::encodeName(path);
    // Giving 0600 at creation means the file never exists with wider permissions; the umask can
    // only take bits away.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        // Another process made the file first. Returning true sends loadKey on to read that key
        // instead of replacing it.
        if (err == EEXIST)
            return true;
        setError(error, systemError(QStringLiteral("cannot create the key file"), err));
        return false;
    }
    unsigned char key[kKeyBytes];
    randombytes_buf(key, sizeof key);
    // Success needs the full key written and fsync to succeed before anything is sealed with it.
    const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    // Unlike a plain memset, sodium_memzero is not optimised away, so the key does not linger on
    // the stack.
    sodium_memzero(key, sizeof key);
    ::close(fd);
    // A partial file is removed, since readKey would refuse its size and loadKey would not replace
    // it.
    if (!written) {
        ::unlink(native.constData());
        setError(error, QStringLiteral("cannot write the key file %1").arg(path));
    }
    return written;
}

// Tries to read first, creates only when allowed, then reads back, so the key used is the one in
// the file even if another process created it.
bool loadKey(bool createIfMissing, QByteArray* key, QString* error)
{
    const QString path = keyFilePath();
    if (readKey(path, key, error))
        return true;
    // A file that exists but was refused is not replaced: a new key could not open blobs sealed
    // with the old one.
    if (QFileInfo::exists(path) || !createIfMissing) {
        if (error && error->isEmpty())
            *error = QStringLiteral("no key for this user");
        return false;
    }
    return createKey(path, error) && readKey(path, key, error);
}

} // namespace

// Qt builds this location from the application and organisation names, so changing either moves
// the path and leaves an existing key behind.
QString keyFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.local/share/QuorvanePOS");
    return folder + QStringLiteral("/keys/secretstore.key");
}

bool protect(const QByteArray& plain, QByteArray* blob, QString* error)
{
    QByteArray key;
    if (!sodiumReady(error) || !loadKey(true, &key, error))
        return false;
    // Ten plain bytes need 24 + 10 + 16 = 50 bytes.
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Each call draws a new random nonce, so sealing the same bytes twice gives different blobs.
    // The nonce is not secret and travels at the front.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceBytes, &sealedLength, reinterpret_cast<const unsigned char*>(plain.constData()),
        quint64(plain.size()), reinterpret_cast<const unsigned char*>(kAssociatedData.constData()),
        quint64(kAssociatedData.size()), nullptr, nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    *blob = out;
    return true;
}

bool unprotect(const QByteArray& blob, QByteArray* plain, QString* error)
{
    // Keeps the size computed below from going negative. A blob of exactly 40 bytes passes and can
    // open as empty plain text.
    if (blob.size() < kNonceBytes + kTagBytes) {
        if (error)
            *error = QStringLiteral("the protected value is damaged");
        return false;
    }
    QByteArray key;
    // Passes false so that opening never creates a key; a new one could not open an existing blob.
    if (!sodiumReady(error) || !loadKey(false, &key, error))
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray out(blob.size() - kNonceBytes - kTagBytes, Qt::Uninitialized);
    unsigned long long openedLength = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(out.data()), &openedLength, nullptr, nonce + kNonceBytes,
        quint64(blob.size() - kNonceBytes), reinterpret_cast<const unsigned char*>(kAssociatedData.constData()),
        quint64(kAssociatedData.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    // The key is wiped before the result is examined, so the failure path clears it too.
    sodium_memzero(key.data(), size_t(key.size()));
    // A wrong key, changed bytes or different associated data all end here, and the caller's plain
    // is left untouched.
    if (rc != 0) {
        if (error)
            *error = QStringLiteral("the protected value was not made by this user or is damaged");
        return false;
    }
    out.resize(qsizetype(openedLength));
    *plain = out;
    return true;
}

} // namespace DataProtection

#endif
