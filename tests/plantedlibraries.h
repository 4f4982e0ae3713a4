// SPDX-License-Identifier: MIT
// DLLs planted beside a Windows program, for the tests under Wine that show
// that Korvath and its installer load none of them: what an exe imports, as
// Windows reads its import tables (exeinfo.exe), which of those DLLs Windows
// would look for in the exe's own folder, and a planted DLL (plant.dll) under
// each of their names there, which leaves a marker once it is loaded.
#pragma once

#include "desktopsession.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace planted {

struct Imports {
    QStringList statically; // loaded by Windows before the program runs
    QStringList delayed;    // loaded by the program at the first call
};

inline Imports imports(const session::WineSession &desktop, const QString &exe)
{
    Imports found;
    const session::Result read =
        desktop.windowsTool(QStringLiteral(KORVATH_EXEINFO), {QDir::toNativeSeparators(exe)});
    for (const QByteArray &line : read.out.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("import=")))
            found.statically << text.section(QLatin1Char('='), 1);
        else if (text.startsWith(QLatin1String("delayImport=")))
            found.delayed << text.section(QLatin1Char('='), 1);
    }
    return found;
}

// Windows takes these from System32 whatever lies beside the program: its
// known DLLs (the list the build delay-loads by) and the API sets.
inline bool comesFromSystem32(const QString &dll)
{
    static const QSet<QString> known = [] {
        QSet<QString> names;
        QFile list(QStringLiteral(KORVATH_KNOWN_DLLS));
        if (list.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QByteArray &line : list.readAll().split('\n'))
                if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                    names << QString::fromUtf8(line.trimmed()).toLower();
        return names;
    }();
    const QString name = dll.toLower();
    return known.contains(name) || name.startsWith(QLatin1String("api-ms-win-")) ||
           name.startsWith(QLatin1String("ext-ms-win-"));
}

// The DLLs of `dlls` that Windows would look for beside the program.
inline QStringList fromProgramsFolder(const QStringList &dlls)
{
    QStringList names;
    for (const QString &dll : dlls)
        if (!comesFromSystem32(dll) && !names.contains(dll, Qt::CaseInsensitive))
            names << dll;
    return names;
}

// plant.dll under each name, in `folder`; false if a copy failed.
inline bool plant(const QString &folder, const QStringList &names)
{
    for (const QString &name : names)
        if (!QFile::copy(QStringLiteral(KORVATH_PLANT), QDir(folder).filePath(name)))
            return false;
    return true;
}

// The planted DLLs in `folder` that were loaded.
inline QStringList loaded(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.loaded")}, QDir::Files);
}

} // namespace planted
