#pragma once

#include <QString>

#include <exception>
#include <string>

// An error raised by a platform call: a domain and a code in the forms the application compares
// ("NSPOSIXErrorDomain" with errno values as Linux numbers them, "NSCocoaErrorDomain" with the file
// error codes), a readable description, the path involved, and the POSIX error beneath it.
class SystemError : public std::exception
{
public:
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");

    // The file error codes the application tests.
    enum CocoaCode : int {
        FileNoSuchFile = 4,
        FileLocking = 255,
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadInvalidFileName = 258,
        FileReadCorruptFile = 259,
        FileReadNoSuchFile = 260,
        FileReadTooLarge = 263,
        FileWriteUnknown = 512,
        FileWriteNoPermission = 513,
        FileWriteInvalidFileName = 514,
        FileWriteFileExists = 516,
        FileWriteOutOfSpace = 640,
        FileWriteVolumeReadOnly = 642,
        UserCancelled = 3072,
        // The volume cannot do it (no Trash there).
        FeatureUnsupported = 3328,
    };

    // What callers decide on, whatever the domain and code.
    enum class Kind {
        Other,
        Cancelled,
        Exists,
        NotFound,
        NoPermission,
        NoSpace,
        Unsupported,
        MissingAttribute
    };

    SystemError(QString domain, int code, QString description, QString path = {}, int posixCode = 0);

    // An errno value as it stands, for calls that are not file-manager operations.
    static SystemError posix(int errnoValue, const QString& operation, const QString& path = {});
    // An errno value mapped to the file error the file manager would give for reading or writing.
    static SystemError file(int errnoValue, const QString& path, bool writing);

    static int cocoaCodeForErrno(int errnoValue, bool writing);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& description() const { return m_description; }
    const QString& path() const { return m_path; }
    // The errno beneath the error, 0 when there is none.
    int posixCode() const { return m_posixCode; }
    Kind kind() const;
    static Kind kindForErrno(int errnoValue);

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    QString m_path;
    int m_posixCode;
    std::string m_what;
};
