#pragma once

#include <QDateTime>
#include <QString>
#include <ostream>

// GoogleTest prints these as their text instead of their bytes. Found by argument-dependent
// lookup, so they live in Qt's (the global) namespace.

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDateTime& time, std::ostream* out)
{
    *out << time.toString(Qt::ISODateWithMs).toStdString();
}
