#pragma once

#include <QByteArray>
#include <QString>

// A temporary folder for one test, removed with everything in it when the object goes. It lies on
// a file system that keeps user extended attributes (a tmpfs /tmp may not).
class TempDir
{
public:
    TempDir();
    // A folder directly inside `parent` instead of the tests' usual temporary folder.
    explicit TempDir(const QString& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return m_path; }
    // Removes the folder now, as the object's end does: for a death test's child, which exits
    // without ending its objects.
    void remove() const;
    QString filePath(const QString& relative) const;

    // Each creates what it names (and missing parent folders) and returns its absolute path.
    QString mkdir(const QString& relative) const;
    QString write(const QString& relative, const QByteArray& contents = {}) const;
    QString symlink(const QString& target, const QString& relative) const;

    // The folder temporary folders are made in.
    static QString root();
    static bool supportsUserAttributes(const QString& folder);

private:
    QString m_path;
};
