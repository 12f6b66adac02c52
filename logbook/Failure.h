#pragma once

#include <QString>

#include <stdexcept>

// A failure that ends the running action; its message is shown to the user as it stands.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A failure raised by the database engine layer, carrying the engine's own message.
class EngineError : public Failure
{
public:
    using Failure::Failure;
};

// A change that failed half way and could not be taken back at once: the store takes it back at
// the next opening of the logbook (its message says so). Until then the route is not as before.
class UnfinishedChange : public EngineError
{
public:
    using EngineError::EngineError;
};
