#pragma once

#include <QString>

#include <exception>
#include <string>

// The application's own error: a finished, localised message shown to the user as it stands.
// Throwers build the message; these classes never change it.
class MyError : public std::exception
{
public:
    explicit MyError(QString text);

    // The code and domain the error reports where errors are compared or bridged.
    virtual int code() const { return 10000; }
    virtual QString domain() const { return QStringLiteral("Arvenzo_Pro.MyError"); }

    const QString& text() const { return m_text; }
    // What the user sees: the text itself.
    QString errorDescription() const { return m_text; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// An item that does not exist.
class MyNoFileError : public MyError
{
public:
    using MyError::MyError;
    int code() const override { return 261; }
    QString domain() const override { return QStringLiteral("Arvenzo_Pro.MyNoFileError"); }
};

// An operation refused for lack of permission. Deliberately not a "permission error" in the sense
// of isPermissionError: it carries the thrower's own text.
class MyForbiddenError : public MyError
{
public:
    using MyError::MyError;
    int code() const override { return 257; }
    QString domain() const override { return QStringLiteral("Arvenzo_Pro.MyForbiddenError"); }
};
